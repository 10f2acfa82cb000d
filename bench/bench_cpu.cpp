// Emulated CPU speed through the real address maps, frame by frame as the
// driver runs it: the visible part, the NMI, the vertical-blank part.
#include <benchmark/benchmark.h>

#include <string>

#include "cpu/console_cpu.h"
#include "cpu/cpu.h"
#include "cpu/opcodes.h"
#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/machine.h"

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

// The console machine's CPU on the same load, through its own maps and PPU
// registers: the same two parts of a frame with the NMI between them, its
// cycles counted by the core (a part may end past its budget).
uint64_t runConsoleFrame() {
    const uint64_t before = consoleCpuCycleCount();
    consoleCpuExec(kVisibleCycles);
    consoleCpuNmi();
    consoleCpuExec(kVblankCycles);
    return consoleCpuCycleCount() - before;
}

void countStep(const CpuTraceStep&, void* user) { ++*static_cast<uint64_t*>(user); }

// The console's core counts the instructions its traced loop reports.
double consoleCyclesPerInstruction() {
    if (!startBenchCartridge()) return 0;
    uint64_t instructions = 0, cycles = 0;
    for (int frame = 0; frame < 20; ++frame) {
        const uint64_t before = consoleCpuCycleCount();
        consoleCpuExecTraced(kVisibleCycles, countStep, &instructions);
        consoleCpuNmi();
        consoleCpuExecTraced(kVblankCycles, countStep, &instructions);
        cycles += consoleCpuCycleCount() - before;
    }
    headlessStop();
    return instructions ? double(cycles) / double(instructions) : 0;
}

// The machine as the argument: 0 VopNES's (its own calls, as before the
// console's machine), 1 the console's.
void BM_CpuGameLoop(benchmark::State& state) {
    const bool console = state.range(0) == 1;
    machineChoose(console ? kConsoleMachine : kVopMachine);
    const double perInstruction = console ? consoleCyclesPerInstruction() : cyclesPerInstruction();
    if (perInstruction == 0 || !startBenchCartridge()) {
        state.SkipWithError("cpu_bench.nes did not load");
        machineChoose(kVopMachine);
        return;
    }
    uint64_t cycles = 0;
    if (console)
        for (auto _ : state) cycles += runConsoleFrame();
    else
        for (auto _ : state) cycles += runFrame();
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["instr/s"] = benchmark::Counter(double(cycles) / perInstruction, benchmark::Counter::kIsRate);
    state.counters["cyc/instr"] = perInstruction;
    headlessStop();
    machineChoose(kVopMachine);
}
BENCHMARK(BM_CpuGameLoop)->ArgName("machine")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
