#include "tools/debug/trace_compare.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/files.h"

namespace {

constexpr size_t kLinesBefore = 10;

struct TraceFields {
    unsigned pc = 0;
    unsigned length = 0;
    unsigned bytes[3] = {};
    unsigned a = 0, x = 0, y = 0, p = 0, s = 0;
    unsigned long long cycle = 0;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool hexAt(std::string_view line, size_t at, size_t digits, unsigned& out) {
    if (at + digits > line.size()) return false;
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const int d = hexDigit(line[at + i]);
        if (d < 0) return false;
        out = out << 4 | unsigned(d);
    }
    return true;
}

// "C000  4C F5 C5  JMP $C5F5   A:00 X:00 Y:00 P:24 SP:FD CYC:7".
bool readFields(std::string_view line, TraceFields& f) {
    if (!hexAt(line, 0, 4, f.pc) || line.substr(4, 2) != "  ") return false;
    for (f.length = 0; f.length < 3; ++f.length) {
        const size_t at = 6 + 3 * f.length;
        if (!hexAt(line, at, 2, f.bytes[f.length]) || (at + 2 < line.size() && line[at + 2] != ' ')) break;
    }
    const size_t registers = line.find("A:", 6 + 3 * f.length);
    if (f.length == 0 || registers == std::string_view::npos) return false;
    const std::string rest(line.substr(registers, 40));
    return std::sscanf(rest.c_str(), "A:%2x X:%2x Y:%2x P:%2x SP:%2x CYC:%llu", &f.a, &f.x, &f.y, &f.p, &f.s,
                       &f.cycle) == 6;
}

bool sameFields(const TraceFields& run, const TraceFields& log) {
    if (run.pc != log.pc || run.length != log.length) return false;
    for (unsigned i = 0; i < run.length; ++i)
        if (run.bytes[i] != log.bytes[i]) return false;
    return run.a == log.a && run.x == log.x && run.y == log.y && run.p == log.p && run.s == log.s;
}

// The log's next line without its end; false at its end.
bool logLine(TraceCompare& c, std::string& out) {
    char* text = nullptr;
    size_t size = 0;
    const ssize_t n = ::getline(&text, &size, c.log);
    out.assign(text ? text : "", n > 0 ? size_t(n) : 0);
    std::free(text);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return n > 0;
}

void differ(TraceCompare& c, const std::string& heading, std::string_view logText, std::string_view runText) {
    c.differs = true;
    c.message = heading;
    if (!c.before.empty()) c.message += "\n  the " + std::to_string(c.before.size()) + " lines before, alike in both:";
    for (const std::string& line : c.before) c.message += "\n    " + line;
    if (!logText.empty()) c.message += "\n  log: " + std::string(logText);
    if (!runText.empty()) c.message += "\n  run: " + std::string(runText);
}

}  // namespace

bool traceCompareOpen(TraceCompare& c, const std::string& path, std::string& error) {
    int openError = 0;
    const int fd = fileOpenRegular(path.c_str(), O_RDONLY, &openError);
    if (fd < 0) {
        error = fileErrorText(openError);
        return false;
    }
    c.log = ::fdopen(fd, "r");
    if (!c.log) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    c.name = path;
    return true;
}

void traceCompareLine(TraceCompare& c, std::string_view line) {
    if (c.differs || !c.log) return;
    if (c.logEnded) return;
    std::string expected;
    if (!logLine(c, expected)) {
        c.logEnded = true;
        return;
    }
    ++c.line;
    const std::string where = "'" + c.name + "' line " + std::to_string(c.line);
    TraceFields run, log;
    if (!readFields(expected, log)) {
        differ(c, "the trace cannot be compared at " + where + ": it is not a trace line", expected, line);
        return;
    }
    if (!readFields(line, run) || !sameFields(run, log) ||
        (c.previous && run.cycle - c.runCycle != log.cycle - c.logCycle)) {
        differ(c, "the trace differs from " + where, expected, line);
        return;
    }
    c.previous = true;
    c.runCycle = run.cycle;
    c.logCycle = log.cycle;
    if (c.before.size() == kLinesBefore) c.before.pop_front();
    c.before.emplace_back(line);
}

bool traceCompareEnd(TraceCompare& c) {
    if (c.differs) return false;
    std::string expected;
    if (c.logEnded || !logLine(c, expected)) return true;
    differ(c, "the trace ends before '" + c.name + "' does, at its line " + std::to_string(c.line + 1), expected, "");
    return false;
}

void traceCompareClose(TraceCompare& c) {
    if (c.log) std::fclose(c.log);
    c.log = nullptr;
}
