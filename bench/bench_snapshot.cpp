// Machine snapshots of the demo as it plays: restored (what a test script
// does before each test that starts from one) and taken, at 8 and 32 bits,
// where the display's two pictures are a quarter and a whole of their
// largest. The bytes a restore copies are its counter.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/snapshot.h"

namespace {

bool startDemo(benchmark::State& state, MachineSnapshot& snapshot) {
    const std::string path = std::string(VOP_CARTRIDGE_DIR) + "/vopdemo.nes";
    if (headlessLoad(path.c_str()) && headlessStart(uint16_t(state.range(0)))) {
        for (int i = 0; i < 30; ++i) emulateFrame();
        if (snapshotTake(snapshot)) return true;
    }
    state.SkipWithError("the demo did not start");
    headlessStop();
    return false;
}

void BM_SnapshotRestore(benchmark::State& state) {
    auto snapshot = std::make_unique<MachineSnapshot>();
    if (!startDemo(state, *snapshot)) return;
    // A frame between restores would be most of the time measured.
    emulateFrame();
    for (auto _ : state)
        if (!snapshotRestore(*snapshot)) state.SkipWithError("refused");
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(snapshotBytes(*snapshot));
    headlessStop();
}
BENCHMARK(BM_SnapshotRestore)->ArgName("depth")->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_SnapshotTake(benchmark::State& state) {
    auto snapshot = std::make_unique<MachineSnapshot>();
    if (!startDemo(state, *snapshot)) return;
    for (auto _ : state) {
        snapshotTake(*snapshot);
        benchmark::DoNotOptimize(snapshot->memory[0]);
    }
    headlessStop();
}
BENCHMARK(BM_SnapshotTake)->ArgName("depth")->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
