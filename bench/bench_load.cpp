// Loading a cartridge: the demo (a whole 40 KiB image) and a 4-byte file
// whose header, cut after the unit counts, declares 255 units of each kind
// (6 MiB read as 0xFF past its end).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "memory/cartridge.h"

namespace {

void BM_LoadImage(benchmark::State& state) {
    std::string path = std::string(VOP_CARTRIDGE_DIR) + "/vopdemo.nes";
    if (state.range(0) == 1) {
        path = "/tmp/vop-bench-short.nes";
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite("NES\x1a", 1, 4, file) != 4) {
            state.SkipWithError("cannot write the short image");
            return;
        }
        std::fclose(file);
    }
    for (auto _ : state)
        if (!loadImage(path.c_str())) state.SkipWithError("not loaded");
    releaseImage();
    if (state.range(0) == 1) std::remove(path.c_str());
}
BENCHMARK(BM_LoadImage)->ArgName("short")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
