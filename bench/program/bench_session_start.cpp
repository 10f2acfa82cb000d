// A session start on SDL's dummy drivers, as Run does it, up to the first
// frame shown: the sequence (load, CPU reset, display, PPU, both ports, the
// sound device), one frame and the present. Then Esc, outside the timing.
// The first start of a program and the ones after it are timed apart: the
// sound device is made at the first and held from then on. SDL's dummy
// drivers unless others are named (SDL_AUDIODRIVER=alsa on a machine
// without sound hardware shows the failed probe).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/driver.h"
#include "driver/log.h"
#include "driver/loop.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "platform/layer_window.h"
#include "platform/layer_window_sdl.h"
#include "shell/window.h"
#include "sound/sound_device_setup.h"

namespace {

// The program started in a fresh folder holding the demo, idle, in
// "Windowed x1"; false if it could not start.
bool startProgram(const std::filesystem::path& folder) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::filesystem::copy_file(std::string(VOP_CARTRIDGE_DIR) + "/vopdemo.nes", "vopdemo.nes",
                               std::filesystem::copy_options::overwrite_existing);
    if (!startUp(SW_SHOWNORMAL)) return false;
    settings.videoMode = 2;
    settings.windowScale = 1;
    return true;
}

void stopProgram(const std::filesystem::path& home, const std::filesystem::path& folder) {
    escapeSession();
    soundRelease();
    platformDestroyWindow(mainWindow);
    closeLog();
    layerShutdown();
    std::filesystem::current_path(home);
    std::filesystem::remove_all(folder);
}

bool startToFirstFrame() {
    startSession();
    if (!isRunning) return false;
    emulateFrame();
    platformPresent();
    return true;
}

// The first start of a program run: a fresh program for every iteration.
void BM_FirstSessionStart(benchmark::State& state) {
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vop_bench_session_start";
    for (auto _ : state) {
        state.PauseTiming();
        const bool started = startProgram(folder);
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("the program did not start");
            return;
        }
        const bool running = startToFirstFrame();
        state.PauseTiming();
        stopProgram(home, folder);
        state.ResumeTiming();
        if (!running) {
            state.SkipWithError("the demo did not start");
            return;
        }
    }
}
// Closing a program joins SDL's audio thread (tens of milliseconds, untimed):
// a few iterations tell enough.
BENCHMARK(BM_FirstSessionStart)->Iterations(20)->Unit(benchmark::kMillisecond);

// Run after Esc, again and again in one program.
void BM_LaterSessionStart(benchmark::State& state) {
    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vop_bench_session_start";
    if (!startProgram(folder)) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        if (!startToFirstFrame()) {
            state.SkipWithError("the demo did not start");
            break;
        }
        state.PauseTiming();
        escapeSession();
        state.ResumeTiming();
    }
    stopProgram(home, folder);
}
BENCHMARK(BM_LaterSessionStart)->Unit(benchmark::kMillisecond);

}  // namespace
