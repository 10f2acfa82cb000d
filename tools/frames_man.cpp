#include "tools/frames_man.h"

#include <string_view>

#include "tools/vopframes_options.h"

namespace {

// Text of --help as roff reads it: backslashes escaped, the dashes of an
// option (a word that starts with one) minus signs, so that it can be
// copied and searched for and is never broken, and no line taken for a
// request.
std::string roff(const char* text) {
    std::string out;
    bool lineStart = true;
    bool option = false;
    char before = ' ';
    for (const char* c = text; *c; before = *c++) {
        if (lineStart && (*c == '.' || *c == '\'')) out += "\\&";
        const bool wordStart = before == ' ' || before == '\n' || before == '(' || before == '\'' || before == '"';
        if (wordStart) option = *c == '-';
        if (*c == '\\')
            out += "\\e";
        else if (*c == '-' && option)
            out += "\\-";
        else
            out += *c;
        lineStart = *c == '\n';
    }
    return out;
}

// The row's tag, its help, and the rules its columns hold.
std::string optionEntry(const FramesOptionRow& row) {
    std::string entry = ".TP\n\\fB";
    entry += roff(row.name);
    entry += "\\fR";
    if (row.value) {
        entry += " \\fI";
        entry += roff(row.value);
        entry += "\\fR";
    }
    entry += '\n';
    // --help's own words point at the text it prints; here that is the page.
    entry += row.field == FramesField{&FrameOptions::help}
                 ? "print the options and the exit statuses (this page, shorter) and exit"
                 : roff(row.help);
    entry += '\n';
    // The rules of the row's columns, as a sentence of their own.
    std::string rules;
    if (row.needs) rules = "Goes with \\fB" + roff(row.needs) + "\\fR";
    const char* joint = rules.empty() ? "Does not go with " : "; does not go with ";
    for (const FramesConflict& conflict : row.conflicts) {
        if (!conflict.other) continue;
        rules += joint;
        rules += "\\fB";
        rules += roff(conflict.other);
        rules += "\\fR";
        joint = " or ";
    }
    if (!rules.empty()) entry += ".br\n" + rules + ".\n";
    return entry;
}

}  // namespace

std::string framesManPage(const std::string& version) {
    std::string page = ".TH VOPFRAMES 1 \"\" \"VopNES " + roff(version.c_str()) + "\" \"User Commands\"\n";
    page += ".SH NAME\nvopframes \\- run an NES image without a window, for its pictures and its tests\n";
    page += ".SH SYNOPSIS\n.B vopframes\n.I IMAGE\n.RI [ options ]\n";
    page += ".SH DESCRIPTION\n" + roff(kFramesSummary);
    page += ".PP\n" + roff(kFramesOutputNote) + ".PP\n" + roff(kFramesSignalNote);
    page += ".SH OPTIONS\n";
    bool testing = false;
    for (size_t i = 0; i < kFramesOptionCount; ++i) {
        const FramesOptionRow& row = kFramesOptions[i];
        if (row.testing && !testing) {
            testing = true;
            page += ".SS Testing\nEach of these options makes a test run. In their values, ";
            page += roff(kFramesTestingNote) + ".\n";
        }
        page += optionEntry(row);
    }
    // The table is as wide as a terminal: it starts at the margin.
    page += ".SS \"The two machines\"\n.nf\n.in 0\n" + roff(kFramesMachineTable) + ".in\n.fi\n.PP\n" +
            roff(kFramesMachineNote);
    page += ".SH EXIT STATUS\n";
    for (size_t i = 0; i < kFramesExitCount; ++i)
        page += ".TP\n.B " + std::string(kFramesExits[i].code) + "\n" + roff(kFramesExits[i].text) + "\n";
    page +=
        ".SH FILES\n.TP\n.I IMAGE.dbg\nld65's debug file of the image, read when there is one and no "
        "\\fB\\-\\-dbg\\fR names another.\n"
        ".TP\n.I Log.txt\nthe scroll-split log, in the current directory, written only with "
        "\\fB\\-\\-log\\fR.\n";
    page += ".SH SEE ALSO\n.BR vopnes (1)\n";
    return page;
}
