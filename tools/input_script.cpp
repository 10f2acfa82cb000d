/*
 * Turns button text into masks and tells which buttons a port holds in a frame. A script is read
 * whole and cut into lines, and each line is parsed by itself; the line parser knows no file, so
 * the loader puts the path and line number before its reason. The ranges stay in the order read
 * and are not merged: each lookup goes through the whole list and joins the masks, which is why
 * overlaps need no care while parsing.
 */
#include "tools/input_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>

#include "driver/files.h"
#include "tools/files/message_text.h"

namespace {

// A script is a few lines a frame at the very most; anything near this is
// not a script.
constexpr size_t kScriptLimit = 16 << 20;

// For an unsigned type from_chars takes no sign, skips no blanks and reports overflow. With the
// check that it stopped at the end, only digits that fit 32 bits pass: "12" gives 12, while "12x",
// "+1" and "4294967296" fail.
bool parseCount(std::string_view text, uint32_t& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The carriage return counts as blank so that lines ended by CR LF parse like those ended by LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next whitespace-separated word, taken off the front of text.
std::string_view nextWord(std::string_view& text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && !isBlank(text[end])) ++end;
    // An empty word means nothing but blanks was left, which the callers take as the end of the
    // line.
    const std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

}  // namespace

bool inputParseFrames(std::string_view text, uint32_t& first, uint32_t& last) {
    const size_t dash = text.find('-');
    // A lone number is copied to last only once it has parsed, so "7" means 7 to 7. "5-" and "-5"
    // fail because one half is empty, "1-2-3" because its second half is not a number. On false
    // the outputs may be partly set.
    const bool ok = dash == std::string_view::npos
                        ? parseCount(text, first) && (last = first, true)
                        : parseCount(text.substr(0, dash), first) && parseCount(text.substr(dash + 1), last);
    return ok && first != 0 && last >= first;
}

bool inputParseButtons(std::string_view text, uint8_t& mask, std::string& error) {
    mask = 0;
    while (true) {
        const size_t comma = text.find(',');
        // Without a comma this takes all that is left. The name after a trailing comma is empty,
        // matches no button and is refused.
        const std::string_view name = text.substr(0, comma);
        int found = -1;
        for (int button = 0; button < 8; ++button)
            if (name == kInputButtonNames[button]) found = button;
        if (found < 0) {
            error = "unknown button " + messageQuoted(name) + " (a, b, select, start, up, down, left, right)";
            return false;
        }
        // "right,a" sets bit 7 and then bit 0, giving 0x81; a name given twice changes nothing.
        mask = static_cast<uint8_t>(mask | 1u << found);
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

bool inputScriptParseLine(std::string_view line, InputRange& range, bool& hasRange, std::string& error) {
    range = InputRange{};
    hasRange = false;
    line = line.substr(0, line.find('#'));
    const std::string_view frames = nextWord(line);
    if (frames.empty()) return true;
    if (!inputParseFrames(frames, range.first, range.last)) {
        error = "bad frame range " + messageQuoted(frames) + " (N or FIRST-LAST, frames count from 1)";
        return false;
    }
    bool given[2] = {false, false};
    for (std::string_view word = nextWord(line); !word.empty(); word = nextWord(line)) {
        // '1' and '2' give 0 and 1. A word of another shape gives -1, so one test below refuses
        // both a bad shape and a bad port.
        const int port = word.size() >= 2 && word[1] == ':' ? word[0] - '1' : -1;
        if (port != 0 && port != 1) {
            error = messageQuoted(word) + " is not PORT:BUTTONS with PORT 1 or 2, as in 1:right,a";
            return false;
        }
        // Refused because inputParseButtons clears the mask first: a second entry would replace
        // the buttons of the first, not add to them.
        if (given[port]) {
            error = "port " + std::to_string(port + 1) + " given twice";
            return false;
        }
        given[port] = true;
        if (word.size() == 2) {
            error = "no buttons after " + messageQuoted(word);
            return false;
        }
        if (!inputParseButtons(word.substr(2), range.buttons[port], error)) return false;
    }
    if (!given[0] && !given[1]) {
        // The range as read: its text may be a long run of leading zeros.
        error = (range.first == range.last ? "frame " + std::to_string(range.first)
                                           : "frames " + std::to_string(range.first) + "-" + std::to_string(range.last)) +
                " without any PORT:BUTTONS";
        return false;
    }
    hasRange = true;
    return true;
}

bool inputScriptLoad(const std::string& path, InputScript& script, std::string& error, bool& unreadable) {
    script.clear();
    // Stays true until the whole text is in memory; from then on a failure is the fault of a line.
    unreadable = true;
    std::string text;
    int readError = 0;
    if (!fileReadWhole(path.c_str(), kScriptLimit, text, &readError)) {
        error = readError == kFileTooLarge ? "input script '" + path + "' is larger than 16 MiB"
                                           : "cannot read input script '" + path + "': " + fileErrorText(readError);
        return false;
    }
    unreadable = false;

    std::string_view rest = text;
    for (uint32_t number = 1; !rest.empty(); ++number) {
        const size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        // A last line without a newline must take the rest explicitly: npos + 1 wraps to 0,
        // nothing would be removed and the loop would not end.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (line.find('\0') != std::string_view::npos) {
            error = path + ":" + std::to_string(number) + ": not a text line (a zero byte)";
            return false;
        }
        InputRange range;
        bool hasRange = false;
        std::string reason;
        if (!inputScriptParseLine(line, range, hasRange, reason)) {
            error = path + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        if (hasRange) script.push_back(range);
    }
    return true;
}

uint8_t inputScriptButtons(const InputScript& script, int port, uint32_t frame) {
    uint8_t mask = 0;
    // With "1-10 1:a" and "5 1:right", frame 5 gives 0x81 for port 0, frame 6 gives 0x01 and frame
    // 11 gives 0.
    for (const InputRange& r : script)
        if (frame >= r.first && frame <= r.last) mask |= r.buttons[port];
    return mask;
}
