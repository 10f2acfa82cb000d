// --trace-compare: the run's trace line by line against a log in the
// trace's own layout (an earlier run's --trace). A line matches when its
// address, its bytes and its registers are the log's and it took as many
// cycles after the line before as the log's did: the disassembly, the
// operands' values and the label columns are left out, and so is where the
// cycles count from.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

struct TraceCompare {
    std::string name;  // the log, as given
    std::FILE* log = nullptr;
    uint64_t line = 0;  // the lines compared
    bool differs = false;
    bool logEnded = false;
    std::string message;             // the difference, in lines, once there is one
    std::deque<std::string> before;  // the run's last ten lines
    bool previous = false;
    uint64_t runCycle = 0, logCycle = 0;  // the previous line's
};

// Opens the log (a regular file, never waiting). False with the reason.
bool traceCompareOpen(TraceCompare& compare, const std::string& path, std::string& error);
// The run's next line, without its line end; nothing once one differs.
void traceCompareLine(TraceCompare& compare, std::string_view line);
// After the run's last line: a log with lines the run never reached
// differs too (lines not compared are no pass). True when all matched.
bool traceCompareEnd(TraceCompare& compare);
void traceCompareClose(TraceCompare& compare);
