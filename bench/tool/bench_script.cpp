// Test scripts: calls of a short routine a second (vop.call of the labels
// cartridge's player::hit, 24 cycles), and frames run by vop.frames (with
// and without a stub standing) beside the same frames run plainly, on the
// demo.
#include <benchmark/benchmark.h>

#include <string>

#include "script_machine.h"
#include "tools/debug/debug_file.h"

namespace {

std::string cartridge(const char* name) { return std::string(VOP_CARTRIDGE_DIR) + "/" + name; }

constexpr int kCalls = 10000;

void BM_ScriptCalls(benchmark::State& state) {
    scriptMachineImage = cartridge("labels.nes");
    DebugInfo debug;
    std::string error;
    if (!debugFileRead(cartridge("labels.dbg"), debug, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    ScriptOptions options;
    options.debug = &debug;
    const ScriptMachine machine = scriptHeadlessMachine();
    const std::string text = "test('calls', function() local hit = vop.label('player::hit')\n"
                             "  for i = 1, " + std::to_string(kCalls) + " do vop.write(0, 5); vop.call(hit) end end)";
    for (auto _ : state) {
        ScriptReport report;
        scriptRunText(text, "bench.lua", machine, options, report);
        if (scriptExitCode(report) != 0) state.SkipWithError("the script failed");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    headlessStop();
}
BENCHMARK(BM_ScriptCalls)->Unit(benchmark::kMillisecond);

constexpr int kFrames = 300;

// The same frames of the demo, through a script's vop.frames (script 1),
// through it with a stub standing, so that every frame runs with the stop
// hook (script 2; at an address the demo never reaches), and plainly
// (script 0); each from power-on.
void BM_ScriptFrames(benchmark::State& state) {
    scriptMachineImage = cartridge("vopdemo.nes");
    const ScriptMachine machine = scriptHeadlessMachine();
    std::string text = "test('frames', function() ";
    if (state.range(0) == 2) text += "vop.stub(0x5FF0, {}) ";
    text += "vop.frames(";
    text += std::to_string(kFrames);
    text += ") end)";
    const ScriptOptions options;
    for (auto _ : state) {
        if (state.range(0)) {
            ScriptReport report;
            scriptRunText(text, "bench.lua", machine, options, report);
            if (scriptExitCode(report) != 0) state.SkipWithError("the script failed");
        } else {
            std::string error;
            scriptMachinePowerOn(nullptr, error);
            for (int i = 0; i < kFrames; ++i) emulateFrame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    headlessStop();
}
BENCHMARK(BM_ScriptFrames)->ArgName("script")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
