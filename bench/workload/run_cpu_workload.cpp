// Runs the CPU workload cartridge on our core through the real address maps
// until it halts, and reports its checksum, the cycles charged and the time
// the run took. bench/cpu_vs_sim65.sh runs it beside sim65.
//
//   vop_cpu_workload IMAGE [--count]
//
// --count also counts the instructions, in a second, traced run (not timed).
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/headless_start.h"

namespace {

// A session start as the program's, with a display nothing draws into.
bool start(const char* image) { return headlessLoad(image) && headlessStart(32); }

// The frame's visible budget over and over, with no interrupt in between:
// the instructions run are the program's alone, as in sim65.
uint32_t runToHalt(uint64_t* cycles) {
    uint32_t stop = kCpuBudgetSpent;
    *cycles = 0;
    while (stop == kCpuBudgetSpent) {
        stop = cpuExec(kVisibleCycles);
        *cycles += cpuCyclesRun;
    }
    return stop;
}

// The traced loop with a hook that only counts.
uint64_t countInstructions() {
    uint64_t instructions = 0;
    const CpuTraceHook count = [](const CpuTraceStep&, void* user) { ++*static_cast<uint64_t*>(user); };
    while (cpuExecTraced(kVisibleCycles, count, &instructions) == kCpuBudgetSpent) {}
    return instructions;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--count") != 0) || argc > 3) {
        std::fprintf(stderr, "usage: %s IMAGE [--count]\n", argv[0]);
        return 2;
    }
    if (!start(argv[1])) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    uint64_t cycles = 0;
    const auto begin = std::chrono::steady_clock::now();
    const uint32_t stop = runToHalt(&cycles);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - begin;

    CpuContext c;
    cpuGetContext(&c);
    std::printf("checksum %02X%02X\ncycles %llu\nseconds %.6f\n", c.x, c.a, static_cast<unsigned long long>(cycles),
                seconds.count());
    if (argc == 3) {
        start(argv[1]);
        std::printf("instructions %llu\n", static_cast<unsigned long long>(countInstructions()));
    }
    headlessStop();
    if (stop > 0xFFFF || c.memory[stop] != 0x02) {
        std::fprintf(stderr, "%s: the workload did not reach its halt\n", argv[0]);
        return 1;
    }
    return 0;
}
