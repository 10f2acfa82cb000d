// Whole frames through the real frame sequence on the busy cartridge: CPU,
// background, 64 sprites, one split, backdrop fill, into the memory display.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "input/input.h"
#include "memory/cartridge.h"
#include "ppu/ppu.h"
#include "video/memory_display.h"

namespace {

bool startBusyCartridge(uint16_t depth) {
    prepareMachine();
    if (!loadImage((std::string(VOP_CARTRIDGE_DIR) + "/bench_busy.nes").c_str())) return false;
    cpuSetContext(&startContext);
    cpuReset();
    if (!memoryDisplayOpen(depth)) return false;
    ppuReset();
    std::memset(controllerPorts, 0, sizeof controllerPorts);
    std::memset(keyState, 0, sizeof keyState);
    // Past start-up, into frames that all look alike, with the split log
    // kept to see that the scroll changes mid-frame.
    logFile = std::tmpfile();
    if (!logFile) return false;
    for (int i = 0; i < 10; ++i) emulateFrame();
    std::rewind(logFile);
    bool midFrameSplit = false;
    for (int row, value; std::fscanf(logFile, "%d %d", &row, &value) == 2;)
        if (row >= 10 && row < 30) midFrameSplit = true;
    closeLog();
    return midFrameSplit;
}

void BM_Frame(benchmark::State& state) {
    const uint16_t depth = uint16_t(state.range(0));
    if (!startBusyCartridge(depth)) {
        state.SkipWithError("bench_busy.nes did not start, or made no mid-frame split");
        return;
    }
    const uint32_t presentedBefore = memoryDisplayPresentCount();
    for (auto _ : state) emulateFrame();
    if (memoryDisplayPresentCount() - presentedBefore != state.iterations())
        state.SkipWithError("not every frame was presented");
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    memoryDisplayClose();
    releaseImage();
}
BENCHMARK(BM_Frame)->ArgName("depth")->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
