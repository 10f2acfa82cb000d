// The player page's side in wasm: one game on the machine library alone,
// on the machine the page chose, started as the frame tool starts it (the
// program's session start with the memory display for a window), stepped a
// frame at a time by the page.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/machine.h"
#include "driver/snapshot.h"
#include "input/input.h"
#include "sound/console_apu.h"
#include "tools/files/state_file.h"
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

// The image as the page handed it over: a state file names its CRC and size.
std::vector<uint8_t> image;
std::string imageName;
std::vector<uint8_t> stateBytes;  // the last state saved, for the page to copy out
std::string stateError;

bool readImage(const char* path) {
    image.clear();
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) image.insert(image.end(), chunk, chunk + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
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
    if (!headlessLoad(path) || !readImage(path)) return 0;
    return headlessStart(32) ? 1 : 0;
}

// The name a state file gives its image in messages (the page's own name
// for the game).
EMSCRIPTEN_KEEPALIVE void playerImageName(const char* name) { imageName = name; }

// The machine now as a state file, as vopframes --save-state writes it,
// saved after `frame` frames: its size (the bytes at playerStateBytes), 0
// when there is no game.
EMSCRIPTEN_KEEPALIVE uint32_t playerSaveState(uint32_t frame) {
    stateBytes.clear();
    auto snapshot = std::make_unique<MachineSnapshot>();
    if (image.empty() || !snapshotTake(*snapshot)) return 0;
    stateBytes = stateFileEncode(*snapshot, frame, StateImage{&imageName, image.data(), image.size()});
    return uint32_t(stateBytes.size());
}

EMSCRIPTEN_KEEPALIVE uint8_t* playerStateBytes(uint32_t size) {
    stateBytes.resize(size);
    return stateBytes.data();
}

// The state file the page put at playerStateBytes, checked as vopframes
// --load-state checks it (this image, the player's depth 32) and restored:
// the frame it was saved after, or -1 with the reason at playerStateError.
EMSCRIPTEN_KEEPALIVE int32_t playerLoadState(const char* name) {
    auto snapshot = std::make_unique<MachineSnapshot>();
    uint32_t frame = 0;
    stateError.clear();
    const StateImage of{&imageName, image.data(), image.size()};
    if (!stateFileDecode(stateBytes.data(), stateBytes.size(), name, of, *snapshot, frame, stateError)) return -1;
    if (snapshot->display.depth != 32) {
        stateError = std::string("state file '") + name + "' was saved at depth " +
                     std::to_string(snapshot->display.depth) + "; the player draws at depth 32";
        return -1;
    }
    if (!snapshotRestore(*snapshot)) {
        stateError = std::string("the machine refused state file '") + name + "'";
        return -1;
    }
    return int32_t(frame & 0x7FFFFFFF);
}

EMSCRIPTEN_KEEPALIVE const char* playerStateError() { return stateError.c_str(); }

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
