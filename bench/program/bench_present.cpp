// One frame shown: the frame surface copied (and at x2 stretched) into the
// window's picture and handed to SDL's software renderer, through the
// headless layer (SDL's dummy video driver and software renderer unless
// others are named), as the window display does it once a frame. Full screen: the 320 x 240 x 8 screen scaled to the
// display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "driver/settings.h"
#include "platform/layer_window.h"
#include "platform/layer_window_sdl.h"
#include "shell/window.h"
#include "video/video.h"
#include "video/window_display.h"

namespace {

bool renderDriverSet = false;  // by this file, and taken back when done

intptr_t quietProc(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// The display of a session in the mode; false when the layer cannot start.
bool openSession(uint32_t videoMode) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!std::getenv("SDL_RENDER_DRIVER")) {
        setenv("SDL_RENDER_DRIVER", "software", 1);
        renderDriverSet = true;
    }
    if (!layerInit()) return false;
    int32_t show = SW_SHOWNORMAL;
    WindowDesc desc = {kWindowTitle, quietProc, shellMenu,   kShellMenuPopups,
                       kShellX,      kShellY,   kShellWidth, kShellHeight,
                       nullptr,      0,         0,           &show};
    mainWindow = platformCreateWindow(desc);
    if (!mainWindow) return false;
    platformShowWindow(mainWindow, SW_SHOWNORMAL);
    settings = Settings{};
    settings.videoMode = videoMode;
    settings.windowScale = videoMode == 3 ? 2 : 1;
    videoInit();
    // A picture in every pixel, as a game's frame would be.
    uint8_t* pixels = frameLock(0);
    if (!pixels) return false;
    const int32_t bytes = frameTarget.depth == 8 ? 1 : frameTarget.depth == 16 ? 2 : 4;
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 256 * bytes; ++x) pixels[y * frameTarget.pitch + x] = uint8_t(x * 7 + y * 3);
    frameUnlock();
    platformPresent();
    return true;
}

void BM_Present(benchmark::State& state) {
    if (!openSession(uint32_t(state.range(0)))) {
        state.SkipWithError("no headless window or display");
        layerShutdown();
        if (renderDriverSet) unsetenv("SDL_RENDER_DRIVER");
        renderDriverSet = false;
        return;
    }
    for (auto _ : state) {
        framePresent();
        platformPresent();
    }
    state.counters["presents/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    videoShutdown();
    mainWindow = nullptr;
    layerShutdown();
    if (renderDriverSet) unsetenv("SDL_RENDER_DRIVER");
    renderDriverSet = false;
}
// videoMode 2 "Windowed x1", 3 "Windowed x2", 1 "FullScreen Non-Vsync".
BENCHMARK(BM_Present)->ArgName("videoMode")->Arg(2)->Arg(3)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
