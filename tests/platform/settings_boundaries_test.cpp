// Every word of "vop.ini" at its boundaries (0, 1, the last value the panels
// give, one past it, negative, huge), each through a real start-up, a session
// started with Run and the window closed: what the session did with the value,
// and that the file written at the close holds all 60 bytes as they were read
// (values are used without checks and never corrected, so a value the panels
// would not give survives the close too).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/log.h"
#include "driver/loop.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "input/input.h"
#include "input/input_device_setup.h"
#include "memory/cartridge.h"
#include "platform/layer_surfaces.h"
#include "platform/layer_window.h"
#include "shell/rom_finder.h"
#include "shell/window.h"
#include "test_support.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/program_state.h"
#include "tests/platform/support/layer_support.h"
#include "video/colour.h"
#include "video/video.h"
#include "video/window_display.h"

namespace {

enum Word { kPad1, kPad2, kFlipping, kHardwareFill, kVideoMode, kNoVsync, kWindowScale };
constexpr const char* kWordNames[] = {"pad1Device", "pad2Device", "flipping",   "hardwareFill",
                                      "videoMode",  "noVsync",    "windowScale"};

struct Boundary {
    Word word;
    uint32_t value;
    // What the session does with it, by word: the port reads a joystick (1)
    // or the keyboard (0); frames are flipped (1) or copied (0); the flips
    // wait for the vertical blank (1) or not (0); the backdrop is filled by
    // the display (1) or by the renderer (0); the display is a window (1) or
    // full screen (0); the window scale chosen.
    int32_t effect;
};

void PrintTo(const Boundary& b, std::ostream* os) {
    *os << kWordNames[b.word] << " = " << b.value << " (" << int32_t(b.value) << ")";
}

constexpr uint32_t kMinusOne = 0xFFFFFFFF;
constexpr uint32_t kMostNegative = 0x80000000;
constexpr uint32_t kHuge = 0x7FFFFFFF;

// Two joysticks are attached, so the list is "Joystick 1", "Joystick 2",
// "KeyBoard" and one empty entry; a port reads a joystick for an entry
// starting with J (its own slot's joystick), the keyboard for anything else,
// an index past the list included. The last index the Input panel gives is 3.
// The flags count as set whatever non-zero value they hold. A videoMode of 0
// or 1 is full screen, anything else a window. A window scale of 0 or less
// gives 1; past the largest that fits on the 1024 x 768 test desktop at
// (60, 60), which is 2 (the panel's largest too), it gives 2.
const Boundary kBoundaries[] = {
    {kPad1, 0, 1},
    {kPad1, 1, 1},
    {kPad1, 2, 0},
    {kPad1, 3, 0},
    {kPad1, 4, 0},
    {kPad1, kMinusOne, 0},
    {kPad1, kMostNegative, 0},
    {kPad1, kHuge, 0},
    {kPad2, 0, 1},
    {kPad2, 1, 1},
    {kPad2, 2, 0},
    {kPad2, 3, 0},
    {kPad2, 4, 0},
    {kPad2, kMinusOne, 0},
    {kPad2, kMostNegative, 0},
    {kPad2, kHuge, 0},
    {kFlipping, 0, 0},
    {kFlipping, 1, 1},
    {kFlipping, 2, 1},
    {kFlipping, kMinusOne, 1},
    {kFlipping, kMostNegative, 1},
    {kFlipping, kHuge, 1},
    {kHardwareFill, 0, 0},
    {kHardwareFill, 1, 1},
    {kHardwareFill, 2, 1},
    {kHardwareFill, kMinusOne, 1},
    {kHardwareFill, kMostNegative, 1},
    {kHardwareFill, kHuge, 1},
    {kVideoMode, 0, 0},
    {kVideoMode, 1, 0},
    {kVideoMode, 2, 1},
    {kVideoMode, 3, 1},
    {kVideoMode, 4, 1},
    {kVideoMode, kMinusOne, 1},
    {kVideoMode, kMostNegative, 1},
    {kVideoMode, kHuge, 1},
    {kNoVsync, 0, 1},
    {kNoVsync, 1, 0},
    {kNoVsync, 2, 0},
    {kNoVsync, kMinusOne, 0},
    {kNoVsync, kMostNegative, 0},
    {kNoVsync, kHuge, 0},
    {kWindowScale, 0, 1},
    {kWindowScale, 1, 1},
    {kWindowScale, 2, 2},
    {kWindowScale, 3, 2},
    {kWindowScale, kMinusOne, 1},
    {kWindowScale, kMostNegative, 1},
    {kWindowScale, kHuge, 2},
};

// The record the case starts from: the other words as a user who chose them
// on the panels would have them, with the word under test where its effect
// shows (the flipping words in full screen, the rest in a window), and
// reserved bytes that must come back as they were.
std::vector<uint8_t> recordFor(const Boundary& b) {
    uint32_t words[7] = {2, 2, 0, 0, 2, 1, 1};  // keyboard on both ports, "Windowed x1"
    if (b.word == kFlipping || b.word == kNoVsync) {
        words[kVideoMode] = 0;  // "FullScreen Vsync"
        words[kNoVsync] = 0;
        words[kWindowScale] = uint32_t(-1);
        words[kFlipping] = 1;
    }
    words[b.word] = b.value;
    std::vector<uint8_t> bytes(sizeof(Settings));
    std::memcpy(bytes.data(), words, sizeof words);
    for (size_t i = sizeof words; i < bytes.size(); ++i) bytes[i] = uint8_t(0x80 + i);
    return bytes;
}

class SettingsBoundaries : public ::testing::TestWithParam<Boundary> {
protected:
    void SetUp() override {
        std::filesystem::copy_file(cartridgePath("shell_counter.nes"), "counter.nes");
        platform_test::freshProgramState();
        // Attached before start-up, so that the device list holds them.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        for (int i = 0; i < 2; ++i)
            ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 10, 0), 0) << SDL_GetError();
    }
    void TearDown() override {
        platform_test::releaseProgram();
        platform_test::detachVirtualJoysticks();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // One pass without the loop's 8 ms pacing, which is not tested here.
    static bool pass() {
        lastPassTime = platformTicks() - kPassIntervalMs;
        int32_t code = 0;
        return mainLoopPass(&code);
    }

    ScratchDirectory dir;
};

TEST_P(SettingsBoundaries, SessionUsesTheValueAndTheCloseWritesEveryWordBack) {
    const Boundary& b = GetParam();
    const std::vector<uint8_t> record = recordFor(b);
    writeFile("vop.ini", record);
    ASSERT_TRUE(startUp(SW_SHOWNORMAL));
    ASSERT_EQ(std::memcmp(&settings, record.data(), record.size()), 0) << "start-up read the record as it is";
    const PlatformPoint desktop = surfacesDesktopSize();
    ASSERT_EQ(desktop.x, 1024);
    ASSERT_EQ(desktop.y, 768);
    ASSERT_EQ(std::string(inputDeviceNames[1]), "Joystick 2");

    surfacesClearRecords();
    platformPostMessage(mainWindow, WM_COMMAND, kCmdRun, 0);
    for (int i = 0; i < 10 && !isRunning; ++i) ASSERT_TRUE(pass());
    ASSERT_EQ(isRunning, 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pass());

    int flips = 0;
    int waitingFlips = 0;
    for (const DisplayRecord& r : surfacesRecords()) {
        if (r.call != SurfacesCall::flip) continue;
        ++flips;
        waitingFlips += r.a;
    }
    const PlatformRect window = platformGetWindowRect(mainWindow);
    switch (b.word) {
        case kPad1: EXPECT_EQ(controllerPorts[0].useJoystick, uint32_t(b.effect)); break;
        case kPad2: EXPECT_EQ(controllerPorts[1].useJoystick, uint32_t(b.effect)); break;
        case kFlipping: EXPECT_EQ(flips > 0, b.effect == 1) << flips << " flips"; break;
        case kNoVsync:
            ASSERT_GT(flips, 0);
            EXPECT_EQ(waitingFlips, b.effect ? flips : 0);
            break;
        case kHardwareFill: EXPECT_EQ(renderRoutines.fillBackdrop == fillBackdropBlit, b.effect == 1); break;
        case kVideoMode: EXPECT_EQ(coopLevel == DDSCL_NORMAL, b.effect == 1) << coopLevel; break;
        case kWindowScale:
            EXPECT_EQ(window.left, 60);
            EXPECT_EQ(window.top, 60);
            EXPECT_EQ(window.right - window.left, 255 * b.effect + 10);
            EXPECT_EQ(window.bottom - window.top, 240 * b.effect + 40);
            break;
    }
    // Whatever it did, the session changed no setting.
    EXPECT_EQ(std::memcmp(&settings, record.data(), record.size()), 0);

    // The close button, with the session running.
    platformPostMessage(mainWindow, WM_CLOSE, 0, 0);
    bool quit = false;
    for (int i = 0; i < 20 && !quit; ++i) quit = !pass();
    ASSERT_TRUE(quit) << "closing the window did not end the program";
    closeLog();
    layerShutdown();

    const std::vector<uint8_t> saved = readFile("vop.ini");
    ASSERT_EQ(saved.size(), record.size());
    for (int w = 0; w < 7; ++w) {
        uint32_t word = 0;
        std::memcpy(&word, saved.data() + 4 * w, 4);
        uint32_t expected = 0;
        std::memcpy(&expected, record.data() + 4 * w, 4);
        EXPECT_EQ(word, expected) << kWordNames[w];
    }
    EXPECT_EQ(std::memcmp(saved.data() + 28, record.data() + 28, 32), 0) << "the reserved bytes";
}

std::string caseName(const ::testing::TestParamInfo<Boundary>& info) {
    const uint32_t v = info.param.value;
    const std::string value = v == kMinusOne       ? "MinusOne"
                              : v == kMostNegative ? "MostNegative"
                              : v == kHuge         ? "Huge"
                                                   : std::to_string(v);
    return std::string(kWordNames[info.param.word]) + "_" + value;
}

INSTANTIATE_TEST_SUITE_P(EveryWord, SettingsBoundaries, ::testing::ValuesIn(kBoundaries), caseName);

}  // namespace
