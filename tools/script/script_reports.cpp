/*
 * Turns a finished ScriptReport into what the tool hands back: an exit code, lines for the
 * terminal, a TAP stream and a JUnit XML document. Each public function reads the same report
 * without changing it, so they can be called in any order and keep no state between calls. Text
 * taken from the script goes through an escaper before it is joined to the output: messageEscaped
 * for terminal lines and TAP diagnostics, tapDescription for TAP names and skip reasons,
 * xmlEscaped for JUnit. The escapers differ because each format gives other characters a meaning.
 */
#include "tools/script/script_reports.h"

#include <cstdint>
#include <cstdio>

#include "tools/files/message_text.h"

int scriptExitCode(const ScriptReport& report) {
    // Tested first because a limit leaves other marks too: reached inside a test it also fails
    // that test, and reached while the script loads it also fills scriptError. Checked later,
    // those runs would return 1 or 2 instead of 3.
    if (report.limitReached) return 3;
    if (!report.scriptError.empty() || report.pictureRefused) return 2;
    for (const ScriptTest& t : report.tests)
        if (!t.passed && !t.skipped) return 1;
    return 0;
}

// The script's words reach a terminal here: escaped as the tool's messages
// escape text from outside.
std::vector<std::string> scriptReportLines(const ScriptReport& report) {
    std::vector<std::string> lines;
    size_t passed = 0;
    size_t skipped = 0;
    size_t ran = 0;  // the tests run, the last of which a limit may have ended
    for (size_t i = 0; i < report.tests.size(); ++i) {
        const ScriptTest& t = report.tests[i];
        passed += t.passed;
        skipped += t.skipped;
        // Skipped tests do not move this, so it stays the 1-based number of the last test that
        // ran, or 0 when none did.
        if (!t.skipped) ran = i + 1;
        std::string line = (t.passed    ? "ok "
                            : t.skipped ? "SKIP "
                                        : "FAIL ") +
                           std::to_string(i + 1) + " " + messageEscaped(t.name);
        if (!t.passed) line += ": " + messageEscaped(t.message + (t.where.empty() ? "" : " at " + t.where));
        lines.push_back(line);
    }
    if (!report.scriptError.empty()) lines.push_back("script error: " + messageEscaped(report.scriptError));
    if (report.limitReached) {
        // Said with the test it ended, when it ended one.
        std::string line = report.limit.empty() ? "the run reached its limit" : report.limit;
        // The limit ended that test only if the test failed with the limit's own text. A limit
        // reached outside a test, or a last test that failed for another reason, adds no test
        // number. Testing ran first keeps ran - 1 from wrapping below zero.
        const bool inTest = ran && !report.tests[ran - 1].passed && report.tests[ran - 1].message == report.limit;
        if (inTest) line += ", in test " + std::to_string(ran);
        if (!report.limitWhere.empty()) line += " at " + report.limitWhere;
        lines.push_back(messageEscaped(line));
    }
    // Failures are what is left after the other two counts, which relies on no test being both
    // passed and skipped: 5 tests with 3 passed and 1 skipped give 1 failed.
    lines.push_back(std::to_string(report.tests.size()) + (report.tests.size() == 1 ? " test, " : " tests, ") +
                    std::to_string(passed) + " passed, " + std::to_string(report.tests.size() - passed - skipped) +
                    " failed" + (skipped ? ", " + std::to_string(skipped) + " skipped" : ""));
    return lines;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (no overlong
// form, no surrogate, nothing past U+10FFFF) with its code point, or 0.
size_t utf8Sequence(const std::string& text, size_t at, uint32_t& code) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t lowest = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only code points past
    // U+10FFFF, so they fall through to 0 along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts at 0x2, becomes 0x82, then 0x20AC.
        code = code << 6 | (c & 0x3F);
    }
    // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, below the lowest 0x800
    // for three bytes, and ED A0 80 to the surrogate 0xD800.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Text of any bytes as XML 1.0 takes it: a byte that is not part of
// well-formed UTF-8, and the two non-characters XML refuses, become U+FFFD;
// a control byte XML has no place for is written out as \xHH.
std::string xmlEscaped(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            uint32_t code = 0;
            const size_t length = utf8Sequence(text, i, code);
            if (length == 0 || code == 0xFFFE || code == 0xFFFF)
                out += kReplacement;
            else
                out.append(text, i, length);
            // A malformed sequence advances one byte only, so that valid text right after it is
            // kept: E2 82 followed by "(" gives two U+FFFD and then "(".
            i += length ? length : 1;
            continue;
        }
        ++i;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // XML 1.0 has no control characters but these three.
            default:
                // The byte 0x1B comes out as the four characters \x1b. A character reference would
                // not help, since XML 1.0 refuses these characters in that form too.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02x", c);
                    out += code;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

// Used for message attributes, where a parser would turn line breaks into spaces anyway.
// Replacement is one for one, so "\r\n" becomes two spaces.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A TAP description: a '#' in it would start a directive (a test named
// "x # TODO" would count as a TODO) and '\' escapes one, so both are escaped
// as TAP says; the rest as the tool's messages are.
std::string tapDescription(const std::string& text) {
    std::string out;
    for (char c : messageEscaped(text)) {
        if (c == '#') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string scriptTap(const ScriptReport& report) {
    const bool error = !report.scriptError.empty();
    // The plan must equal the number of result lines below. A script error takes one extra entry,
    // so 3 tests and an error give 1..4.
    std::string text = "TAP version 13\n1.." + std::to_string(report.tests.size() + (error ? 1 : 0)) + "\n";
    size_t n = 0;
    for (const ScriptTest& t : report.tests) {
        if (t.skipped) {
            // The '#' of "# SKIP" stays outside tapDescription, since here it has to be read as a
            // directive.
            text += "ok " + std::to_string(++n) + " - " + tapDescription(t.name) + " # SKIP " +
                    tapDescription(t.message) + "\n";
            continue;
        }
        text += std::string(t.passed ? "ok " : "not ok ") + std::to_string(++n) + " - " + tapDescription(t.name) + "\n";
        if (!t.passed) text += "# " + messageEscaped(t.message + (t.where.empty() ? "" : " at " + t.where)) + "\n";
    }
    if (error)
        text += "not ok " + std::to_string(++n) + " - the script\n# " + messageEscaped(report.scriptError) + "\n";
    if (report.limitReached) text += "Bail out! the run reached its limit\n";
    return text;
}

std::string scriptJunit(const ScriptReport& report, const std::string& suite) {
    size_t failures = 0;
    size_t skipped = 0;
    double seconds = 0;
    for (const ScriptTest& t : report.tests) {
        // A skipped test has passed == false as well, so it is excluded here to keep it out of
        // both counts.
        failures += !t.passed && !t.skipped;
        skipped += t.skipped;
        seconds += t.seconds;
    }
    const bool error = !report.scriptError.empty();
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    // The script error counts as one more test and as the suite's only error, matching the extra
    // testcase written at the end.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"" +
                      xmlEscaped(suite) + "\" tests=\"" + std::to_string(report.tests.size() + error) +
                      "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(error) +
                      "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + time + "\">\n";
    for (const ScriptTest& t : report.tests) {
        // The buffer that held the suite's total is reused; that total has already been copied
        // into xml.
        std::snprintf(time, sizeof time, "%.6f", t.seconds);
        xml += "    <testcase name=\"" + xmlEscaped(t.name) + "\" classname=\"" + xmlEscaped(suite) + "\" time=\"" +
               time + "\"";
        if (t.passed) {
            xml += "/>\n";
            continue;
        }
        if (t.skipped) {
            xml += ">\n      <skipped message=\"" + xmlEscaped(oneLine(t.message)) + "\"/>\n    </testcase>\n";
            continue;
        }
        const std::string message = t.message + (t.where.empty() ? "" : " at " + t.where);
        // The attribute carries the message on one line, while the element's body keeps its line
        // breaks.
        xml += ">\n      <failure message=\"" + xmlEscaped(oneLine(message)) + "\">" + xmlEscaped(message) +
               "</failure>\n    </testcase>\n";
    }
    if (error)
        xml += "    <testcase name=\"the script\" classname=\"" + xmlEscaped(suite) + "\">\n      <error message=\"" +
               xmlEscaped(oneLine(report.scriptError)) + "\">" + xmlEscaped(report.scriptError) +
               "</error>\n    </testcase>\n";
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}
