// The state of one script's run, which every part of the library reaches:
// the script's functions as their upvalue, Lua's count hook through the
// Lua state's extra space (a hook has no upvalues).
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/script/frames_script.h"

// A script's memory is bounded like its steps: past the bound an
// allocation fails, which Lua raises as "not enough memory". What the tool
// holds for the script outside Lua (snapshots, the report's texts) is
// charged to the same count.
//
// Lua raises that error with longjmp, which inside a vop function would
// skip its C++ destructors (the stop bytes of stubs put back, strings
// freed). So a vop function starts within the bound, and its own
// allocations may go past it by a reserve larger than any of them makes;
// larger texts are asked for first (scriptFits).
constexpr size_t kVopReserve = size_t(4) << 20;
struct ScriptMemory {
    size_t used = 0;
    size_t limit = 0;
    bool inVop = false;  // a vop function's own code runs (not Lua it calls)
};

inline bool scriptFits(const ScriptMemory& memory, size_t bytes) {
    return bytes <= memory.limit && memory.used <= memory.limit - bytes;
}

inline bool scriptCharge(ScriptMemory& memory, size_t bytes) {
    if (!scriptFits(memory, bytes)) return false;
    memory.used += bytes;
    return true;
}

// A picture's file as the run met it: its folder and name, and the file
// itself once there is one. Two are the same when either matches, so that
// a name not made yet is the file it will be, and a link or a second name
// is the file it names.
struct ScriptPictureFile {
    std::string path;
    struct stat folder {};
    bool folderKnown = false;
    std::string name;
    struct stat file {};
    bool fileKnown = false;
};

struct ScriptRunner {
    const ScriptMachine* machine;
    const ScriptOptions* options;
    ScriptReport* report;
    ScriptMemory memory;
    std::string folder;
    uint64_t runCycles = 0;  // the whole run's, frames and calls: what frameLimit bounds
    uint32_t frame = 0;      // the test's
    uint64_t cycles = 0;     // the test's, frames and calls
    uint64_t steps = 0;
    bool timed = false;
    std::chrono::steady_clock::time_point deadline;
    bool limited = false;  // a limit was reached: nothing of the script runs on
    // The running test's own bounds: its cycles and steps since it started
    // (a restore does not give them back), and once one is reached, what
    // and where; nothing of that test runs on.
    bool inTest = false;
    uint64_t testRunCycles = 0;
    // The tests before the running one that --filter left out: where a
    // snapshot the running test restores would have been taken.
    std::vector<std::string> leftOut;
    bool testLimited = false;
    std::string testLimit;
    std::string testLimitWhere;
    int busy = 0;          // vop functions that run or take the machine, running
    bool inStub = false;   // a stub's function runs: the machine is mid-run
    bool ended = false;    // the tests are over; finalizers may still run
    // Of the whole run: a picture written is never a reference, nor the
    // other way round, or a test would compare the frame with itself.
    std::vector<ScriptPictureFile> saved;
    std::vector<ScriptPictureFile> references;
};
