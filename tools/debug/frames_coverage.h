// Line coverage of the game's sources (--coverage): the CPU's hook counts
// the instructions begun at each address, and at the end the counts are
// put on the source lines of ld65's debug file and written as LCOV
// (TN, SF, DA, LF, LH, end_of_record), which lcov and genhtml read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DebugInfo;
struct FramesRun;

// 64 Ki counters, one per CPU address: 64-bit, as a tight loop of a long
// run begins more than 2^32 instructions at one address.
struct CoverageCounts {
    std::vector<uint64_t> begun;
};

// Zeroed counters, ready for the hook.
void coverageStart(CoverageCounts& counts);
// The hook's part: once per instruction, so only an increment.
inline void coverageCount(CoverageCounts& counts, uint16_t pc) { ++counts.begun[pc]; }

// The LCOV text: for each source file that has code (files in the debug
// file's order), each line of code with the instructions executed on it,
// lines ascending; data lines are left out. testName goes after TN: (may
// be empty).
std::string coverageLcov(const DebugInfo& info, const CoverageCounts& counts, std::string_view testName);

// At the run's end: the --coverage file written through the output helper
// and listed among the files written; a file that cannot be written is said
// and turns a run that passed into a failure.
void framesCoverageEnd(FramesRun& run, const CoverageCounts& counts);
