// Emulated CPU speed through the real address maps, frame by frame as the
// driver runs it: the visible part, the NMI, the vertical-blank part.
#include <benchmark/benchmark.h>

#include <string>

#include "cpu/cpu.h"
#include "cpu/opcodes.h"
#include "driver/driver.h"
#include "driver/headless_start.h"

namespace {

// The frames here are the CPU's part alone: the display is set up as in any
// start but nothing draws into it.
bool startBenchCartridge() {
    return headlessLoad((std::string(VOP_CARTRIDGE_DIR) + "/cpu_bench.nes").c_str()) && headlessStart(32);
}

uint64_t runFrame() {
    cpuExec(kVisibleCycles);
    uint64_t cycles = cpuCyclesRun;
    cpuNmi();
    cpuExec(kVblankCycles);
    return cycles + cpuCyclesRun;
}

// cpuExec does not count instructions, so the cycles per instruction of this
// load are measured once by stepping: a budget equal to the cost of the
// instruction at PC runs exactly that one. The load is periodic, so the
// ratio holds for the timed frames too.
double cyclesPerInstruction() {
    if (!startBenchCartridge()) return 0;
    uint64_t instructions = 0, cycles = 0;
    for (int frame = 0; frame < 20; ++frame) {
        for (uint32_t part : {kVisibleCycles, kVblankCycles}) {
            uint32_t spent = 0;
            for (;;) {
                CpuContext c;
                cpuGetContext(&c);
                const uint8_t cost = opcodeTable[c.memory[c.pc]].cost;
                if (cost == 0 || spent + cost > part) break;
                cpuExec(cost);
                spent += cost;
                ++instructions;
            }
            cycles += spent;
            if (part == kVisibleCycles) cpuNmi();
        }
    }
    return instructions ? double(cycles) / double(instructions) : 0;
}

void BM_CpuGameLoop(benchmark::State& state) {
    static const double perInstruction = cyclesPerInstruction();
    if (perInstruction == 0 || !startBenchCartridge()) {
        state.SkipWithError("cpu_bench.nes did not load");
        return;
    }
    uint64_t cycles = 0;
    for (auto _ : state) cycles += runFrame();
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["instr/s"] = benchmark::Counter(double(cycles) / perInstruction, benchmark::Counter::kIsRate);
    state.counters["cyc/instr"] = perInstruction;
    headlessStop();
}
BENCHMARK(BM_CpuGameLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
