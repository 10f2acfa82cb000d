// The backdrop fill that ends every frame, alone, at each depth: the software
// fills of the routine sets and the display's own colour fill ("Hardware
// fill"), into the memory display.
#include <benchmark/benchmark.h>

#include "ppu/ppu.h"
#include "video/memory_display.h"
#include "video/video.h"

namespace {

void BM_BackdropFill(benchmark::State& state) {
    const uint16_t depth = uint16_t(state.range(0));
    const uint32_t hardwareFill = uint32_t(state.range(1));
    if (!memoryDisplayOpen(depth, hardwareFill)) {
        state.SkipWithError("no memory display at this depth");
        return;
    }
    uint8_t backdrop = 0;
    for (auto _ : state) {
        // A new colour each time, so that no fill is the same as the last.
        ppu.ppuMemory[0x3F00] = ++backdrop & 0x3F;
        if (frameLock(1)) frameUnlock();
        benchmark::DoNotOptimize(memoryDisplaySurface()[1000]);
    }
    if (!memoryDisplayGuardsIntact()) state.SkipWithError("the fill wrote outside the picture");
    state.counters["fills/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    memoryDisplayClose();
}
BENCHMARK(BM_BackdropFill)
    ->ArgNames({"depth", "hardware"})
    ->ArgsProduct({{8, 16, 32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
