// Fuzz target: any bytes as "vop.ini", then the program as a user runs it,
// at each step that reads the settings. Start-up reads the file and opens
// the window; F2 sets a display up before any game (placed by the window
// scale); the Video and Input panels show what the file says; Run, or Reset
// when bit 0 of byte 60 is set (a byte the program never reads), starts the
// cartridge the ROM Finder lists, taking the display of F2 down first and
// setting up its own from the settings; F2 goes to the other display (from
// full screen, a window placed by the scale); and the window's close button
// ends the program with the session running, which writes the settings back:
// the 60 bytes as they were read. On SDL's dummy video driver and
// no audio driver. Nothing may crash or hang. Each word's boundaries are
// checked one by one in tests/platform/settings_boundaries_test.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "driver/driver.h"
#include "driver/log.h"
#include "driver/loop.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "memory/cartridge.h"
#include "platform/layer_window.h"
#include "platform/layer_window_sdl.h"
#include "shell/rom_finder.h"
#include "shell/window.h"
#include "tests/platform/program_state.h"
#include "video/window_display.h"

namespace {

// The program works in the current directory; each input runs in a scratch
// directory of its own and the fuzzer's (where its corpus paths and crash
// files are relative to) comes back after it.
std::filesystem::path scratch;
int fuzzerDirectory = -1;

void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz_settings: %s\n", what);
    std::abort();
}

// One pass of the main loop. The loop's 8 ms pacing is not what is tested
// here, so each pass may start at once.
bool pass() {
    lastPassTime = platformTicks() - kPassIntervalMs;
    int32_t code = 0;
    return mainLoopPass(&code);
}

// Passes until only the paint message waits (every posted message taken).
void settle() {
    for (int i = 0; i < 20; ++i) {
        PlatformMessage m;
        if (platformPeekMessage(&m) && m.message == WM_PAINT) return;
        if (!pass()) fail("the program quit in the middle of a session");
    }
    fail("messages still waiting after 20 passes");
}

void post(uint32_t message, uintptr_t wParam) {
    platformPostMessage(mainWindow, message, wParam, 0);
    settle();
}

void frames(int count) {
    for (int i = 0; i < count; ++i)
        if (!pass()) fail("the program quit while a game ran");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Never a real window or sound card, whatever the environment says. No
    // audio driver at all: the program then takes the silent output it has
    // for machines without sound, and no audio thread is started and joined
    // with every input (that cost more than the rest of an input together).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "none", 1);
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/vop-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) fail("no scratch directory");
    scratch = pattern;
    std::error_code ec;
    std::filesystem::copy_file(VOP_FUZZ_CARTRIDGE, scratch / "game.nes", ec);
    if (ec) fail("cannot copy the cartridge " VOP_FUZZ_CARTRIDGE);
    fuzzerDirectory = open(".", O_RDONLY | O_DIRECTORY);
    if (fuzzerDirectory < 0) fail("cannot keep the current directory");
    std::atexit(removeScratch);
    return 0;
}

namespace {

void runSession(const uint8_t* data, size_t size) {
    FILE* ini = std::fopen(kSettingsFile, "wb");
    if (!ini) fail("cannot write vop.ini");
    if (size && std::fwrite(data, 1, size, ini) != size) fail("cannot write vop.ini");
    std::fclose(ini);

    platform_test::freshProgramState();
    if (!startUp(SW_SHOWNORMAL)) {
        closeLog();
        layerShutdown();
        return;
    }
    if (selectedRomName() != "game.nes") fail("the ROM Finder does not list the cartridge");
    post(WM_KEYDOWN, VK_F2);  // before any session: a window display, no game
    post(WM_COMMAND, kCmdVideo);
    post(WM_COMMAND, kCmdInput);
    const bool reset = size > sizeof(Settings) && (data[sizeof(Settings)] & 1);
    post(WM_COMMAND, reset ? kCmdReset : kCmdRun);
    if (!isRunning) fail(reset ? "Reset started no session" : "Run started no session");
    frames(2);
    post(WM_KEYDOWN, VK_F2);
    frames(1);

    platformPostMessage(mainWindow, WM_CLOSE, 0, 0);
    bool quit = false;
    for (int i = 0; i < 20 && !quit; ++i) quit = !pass();
    if (!quit) fail("closing the window did not end the program");
    closeLog();
    layerShutdown();

    // Nothing above changes a setting (the panels were only shown), so the
    // record went back whole as it was read: the seven words and the
    // reserved bytes, a short file's missing bytes as zeros.
    uint8_t saved[sizeof(Settings) + 1];
    FILE* back = std::fopen(kSettingsFile, "rb");
    if (!back) fail("closing the window wrote no vop.ini");
    const size_t got = std::fread(saved, 1, sizeof saved, back);
    std::fclose(back);
    if (got != sizeof(Settings)) fail("vop.ini is not 60 bytes after closing the window");
    static const char* const kWords[] = {"pad1Device", "pad2Device", "flipping",   "hardwareFill",
                                         "videoMode",  "noVsync",    "windowScale"};
    for (size_t i = 0; i < sizeof(Settings); ++i) {
        if (saved[i] == (i < size ? data[i] : 0)) continue;
        std::fprintf(stderr, "fuzz_settings: byte %zu of vop.ini (%s) is %02X after the close, %02X before\n", i,
                     i < offsetof(Settings, reserved) ? kWords[i / 4] : "reserved", saved[i], i < size ? data[i] : 0);
        fail("vop.ini changed between start-up and the close");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (chdir(scratch.c_str()) != 0) fail("cannot enter the scratch directory");
    runSession(data, size);
    if (fchdir(fuzzerDirectory) != 0) fail("cannot go back to the fuzzer's directory");
    return 0;
}
