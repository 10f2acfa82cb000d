// Whole frames through the real frame sequence into the memory display, on
// two loads: the busy cartridge (CPU, background, 64 sprites, one split,
// backdrop fill) and the demo game as it plays (a still bar over a scrolling
// city, a few sprites, a CPU mostly waiting for its split line).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/log.h"
#include "driver/machine.h"
#include "sound/console_apu.h"
#include "video/memory_display.h"

namespace {

struct FrameLoad {
    const char* image;
    // Where its scroll split lands: the tile rows of the log line it writes.
    int firstSplitRow;
    int lastSplitRow;
};
constexpr FrameLoad kBusy = {"bench_busy.nes", 10, 29};
constexpr FrameLoad kDemo = {"vopdemo.nes", 4, 29};  // below the status bar
constexpr FrameLoad kSound = {"bench_sound.nes", 0, 0};  // all five channels, for the sound

// The benchmarks' first argument: 0 VopNES's machine, 1 the console's.
const Machine& machineOf(benchmark::State& state) { return state.range(0) ? kConsoleMachine : kVopMachine; }

bool startLoad(const FrameLoad& load, const Machine& machine, uint16_t depth) {
    machineChoose(machine);
    if (!headlessLoad((std::string(VOP_CARTRIDGE_DIR) + "/" + load.image).c_str())) return false;
    if (!headlessStart(depth)) return false;
    // The console's PPU logs no splits: its frames are only run in.
    if (&machine != &kVopMachine) {
        for (int i = 0; i < 20; ++i) machine.frame(nullptr, nullptr, nullptr, nullptr);
        return true;
    }
    // Past start-up, into frames that all look alike, with the split log
    // kept to see that the scroll changes mid-frame.
    logFile = std::tmpfile();
    if (!logFile) return false;
    for (int i = 0; i < 20; ++i) emulateFrame();
    logFlush();
    std::rewind(logFile);
    bool midFrameSplit = false;
    for (int row, value; std::fscanf(logFile, "%d %d", &row, &value) == 2;)
        if (row >= load.firstSplitRow && row <= load.lastSplitRow) midFrameSplit = true;
    closeLog();
    return midFrameSplit;
}

// The load started at the benchmark's depth; a run that cannot start it is
// skipped.
bool startOrSkip(benchmark::State& state, const FrameLoad& load) {
    if (startLoad(load, machineOf(state), uint16_t(state.range(1)))) return true;
    state.SkipWithError((std::string(load.image) + " did not start, or made no mid-frame split").c_str());
    headlessStop();
    machineChoose(kVopMachine);
    return false;
}

// VopNES's frames as the program runs them (the machine's own call, no
// table), the console's through its record.
void runFrames(benchmark::State& state) {
    if (state.range(0) == 0) {
        for (auto _ : state) emulateFrame();
        return;
    }
    for (auto _ : state) emulateConsoleFrame(nullptr, nullptr, nullptr, nullptr);
}

void BM_Frame(benchmark::State& state, const FrameLoad& load) {
    if (!startOrSkip(state, load)) return;
    const uint32_t presentedBefore = memoryDisplayPresentCount();
    runFrames(state);
    if (memoryDisplayPresentCount() - presentedBefore != state.iterations())
        state.SkipWithError("not every frame was presented");
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    headlessStop();
    machineChoose(kVopMachine);
}
// The same frames through the CPU's traced loop with the cheapest hook, one
// that counts: what a trace costs before any line is written, beside BM_Frame.
void countStep(const CpuTraceStep&, void* user) { ++*static_cast<uint64_t*>(user); }

void BM_FrameTraced(benchmark::State& state, const FrameLoad& load) {
    if (!startOrSkip(state, load)) return;
    uint64_t steps = 0;
    const Machine& machine = machineOf(state);
    for (auto _ : state) machine.frame(countStep, &steps, nullptr, nullptr);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["instructions/frame"] = double(steps) / double(state.iterations());
    headlessStop();
    machineChoose(kVopMachine);
}

// The console machine's frames with its samples made and taken each frame
// (sound:1) beside the same frames with sampling off (sound:0): the APU runs
// either way, the synthesis and the output stage only with it.
void BM_FrameSound(benchmark::State& state, const FrameLoad& load) {
    consoleApuSetSampling(state.range(2) != 0);
    if (!startOrSkip(state, load)) return;
    int16_t taken[4096];
    size_t samples = 0;
    for (auto _ : state) {
        emulateConsoleFrame(nullptr, nullptr, nullptr, nullptr);
        samples += consoleApuTakeSamples(taken, sizeof taken / sizeof taken[0]);
    }
    consoleApuSetSampling(false);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["samples/frame"] = double(samples) / double(state.iterations());
    headlessStop();
    machineChoose(kVopMachine);
}

// Both machines side by side in one run, the machine first.
BENCHMARK_CAPTURE(BM_Frame, busy, kBusy)
    ->ArgNames({"machine", "depth"})
    ->ArgsProduct({{0, 1}, {8, 16, 32}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, demo, kDemo)
    ->ArgNames({"machine", "depth"})
    ->ArgsProduct({{0, 1}, {8, 16, 32}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameSound, busy, kBusy)
    ->ArgNames({"machine", "depth", "sound"})
    ->ArgsProduct({{1}, {32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameSound, demo, kDemo)
    ->ArgNames({"machine", "depth", "sound"})
    ->ArgsProduct({{1}, {32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameSound, loud, kSound)
    ->ArgNames({"machine", "depth", "sound"})
    ->ArgsProduct({{1}, {32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameTraced, busy, kBusy)
    ->ArgNames({"machine", "depth"})
    ->ArgsProduct({{0, 1}, {32}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FrameTraced, demo, kDemo)
    ->ArgNames({"machine", "depth"})
    ->ArgsProduct({{0, 1}, {32}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
