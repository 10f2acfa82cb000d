// The player page's side in wasm: one game on the machine library alone,
// on the machine the page chose, started as the frame tool starts it (the
// program's session start with the memory display for a window), stepped a
// frame at a time by the page.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/machine.h"
#include "input/input.h"
#include "sound/console_apu.h"
#include "video/memory_display.h"

namespace {

std::vector<uint32_t> pixels;
std::vector<uint8_t> rgba;   // 256 x 240 x 4, what the canvas takes
std::vector<int16_t> heard;  // the samples of the last take

// The console machine's samples since the last take into heard.
uint32_t takeSamples() {
    size_t count = 0;
    if (currentMachine != &kConsoleMachine || !consoleApuSamples(&count)) count = 0;
    heard.resize(count);
    if (count) consoleApuTakeSamples(heard.data(), count);
    return uint32_t(count);
}

}  // namespace

extern "C" {

// The image at `path` (in the module's file system) from power-on on the
// machine of that name ("vop" or "nes"), at the program's 32-bit depth. The
// machine is chosen before the load, as the frame tool chooses it: the load
// takes character RAM on the console's. False for a name no machine has
// (nothing is stopped then) or an image that could not be loaded.
EMSCRIPTEN_KEEPALIVE int playerStart(const char* path, const char* machine) {
    const Machine* chosen = machineNamed(machine);
    if (!chosen) return 0;
    headlessStop();
    machineChoose(*chosen);
    if (!headlessLoad(path)) return 0;
    return headlessStart(32) ? 1 : 0;
}

// One frame with the buttons of `mask` held (bit 0 A .. bit 7 Right, the
// ports' read order), through the keys both ports read, as the program's
// keyboard device holds them.
EMSCRIPTEN_KEEPALIVE void playerFrame(uint32_t mask) {
    for (int button = 0; button < 8; ++button) keyState[kButtonKeys[button]] = (mask >> button & 1) ? 0x80 : 0;
    currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
}

// Frames as fast as they go, for the bench page: the buttons all up; the
// samples, when sampling is on, taken after each and dropped.
EMSCRIPTEN_KEEPALIVE void playerRun(uint32_t frames) {
    std::memset(keyState, 0, sizeof keyState);
    for (uint32_t i = 0; i < frames; ++i) {
        currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
        takeSamples();
    }
}

// The last presented frame as RGBA bytes, rows from the top; null before
// the first frame.
EMSCRIPTEN_KEEPALIVE const uint8_t* playerPicture() {
    memoryDisplayPresentedRgb(&pixels);
    if (pixels.empty()) return nullptr;
    rgba.resize(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgba[i * 4] = uint8_t(pixels[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(pixels[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(pixels[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
    return rgba.data();
}

// ---- the sound: the console machine's samples for the page's audio
// (VopNES's machine has none: nothing is sampled there).

// The samples the frames gave since the last take, 48000 a second, into
// the buffer of playerSoundSamples: their count.
EMSCRIPTEN_KEEPALIVE uint32_t playerSoundTake() { return takeSamples(); }

// Sampling on or off; off drops what was not taken.
EMSCRIPTEN_KEEPALIVE void playerSound(int on) {
    if (currentMachine != &kConsoleMachine) return;
    consoleApuSetSampling(on != 0);
    if (!on) takeSamples();
}

EMSCRIPTEN_KEEPALIVE const int16_t* playerSoundSamples() { return heard.data(); }

}  // extern "C"
