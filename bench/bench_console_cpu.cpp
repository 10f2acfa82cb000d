// The console's CPU core on the same load as BM_CpuGameLoop, frame by frame
// as VopNES's driver runs it: what the cycle-by-cycle core costs beside
// VopNES's own. map:0 runs VopNES's address maps as they are, where every
// opcode and operand fetch from $8000 up calls the program ROM's handler
// (VopNES's core fetches from the image and never does); map:1 the same maps
// without that row, the image's copy of the ROM answering those reads, as a
// console map can have it.
#include <benchmark/benchmark.h>

#include <string>

#include "cpu/console_cpu.h"
#include "driver/driver.h"
#include "driver/headless_start.h"
#include "memory/cartridge.h"
#include "memory/memory_map.h"

namespace {

void BM_ConsoleCpuGameLoop(benchmark::State& state) {
    if (!headlessLoad((std::string(VOP_CARTRIDGE_DIR) + "/cpu_bench.nes").c_str()) || !headlessStart(32)) {
        state.SkipWithError("cpu_bench.nes did not load");
        return;
    }
    static ReadRange withoutRom[16];
    if (state.range(0) == 1) {
        size_t n = 0;
        for (const ReadRange* row = cpuReadMap; (row->low & 0xFFFF) != 0xFFFF; ++row)
            if (row->handler != prgRead) withoutRom[n++] = *row;
        withoutRom[n] = {kMapEnd, kMapEnd, nullptr, 0};
        CpuContext c;
        cpuGetContext(&c);
        c.readMap = withoutRom;
        cpuSetContext(&c);
    }
    consoleCpuPowerOn();
    uint64_t cycles = 0;
    for (auto _ : state) {
        kConsoleCpu.exec(kVisibleCycles);
        kConsoleCpu.nmi();
        kConsoleCpu.exec(kVblankCycles);
        cycles += kVisibleCycles + kVblankCycles;
    }
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    headlessStop();
}
BENCHMARK(BM_ConsoleCpuGameLoop)->ArgName("map")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
