// The program as a whole on the headless layer: start-up, the paced loop,
// the menu commands and keys, and the session sequences behind them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "driver/driver.h"
#include "driver/loop.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "input/input_device_setup.h"
#include "memory/cartridge.h"
#include "platform/layer_canvas.h"
#include "platform/layer_surfaces.h"
#include "platform/layer_window.h"
#include "shell/panels.h"
#include "shell/rom_finder.h"
#include "shell/window.h"
#include "test_support.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/program_state.h"
#include "tests/platform/support/layer_support.h"
#include "video/window_display.h"

namespace {

using platform_test::click;

class ShellProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(cartridgePath("shell_counter.nes"), "counter.nes");
        platform_test::freshProgramState();
    }
    void TearDown() override { platform_test::releaseProgram(); }

    void start(const std::vector<uint8_t>& ini = {2, 0, 0, 0}) {
        std::vector<uint8_t> bytes(60, 0);
        std::copy(ini.begin(), ini.end(), bytes.begin());
        bytes[16] = 2;  // "Windowed x1", so that nothing goes full screen
        bytes[24] = 1;
        writeFile("vop.ini", bytes);
        ASSERT_TRUE(startUp(SW_SHOWNORMAL));
    }
    // Passes until nothing but the paint message waits; false if the quit came.
    bool settle(int limit = 50) {
        int32_t code = 0;
        for (int i = 0; i < limit; ++i) {
            PlatformMessage m;
            if (platformPeekMessage(&m) && m.message == WM_PAINT) return true;
            if (!mainLoopPass(&code)) return false;
        }
        return true;
    }
    bool pass() {
        int32_t code = 0;
        return mainLoopPass(&code);
    }
    void command(uint16_t id) {
        platformPostMessage(mainWindow, WM_COMMAND, id, 0);
        settle();
    }
    void key(uint32_t vk) {
        platformPostMessage(mainWindow, WM_KEYDOWN, vk, 0);
        settle();
    }
    uint8_t frames() const { return cpuMemory[0x10]; }

    ScratchDirectory dir;
};

TEST_F(ShellProgram, StartUpReadsSettingsPreparesTheMachineAndOpensTheShell) {
    writeFile("Log.txt", {'o', 'l', 'd'});
    start({3, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(settings.pad1Device, 3u);
    EXPECT_EQ(settings.pad2Device, 1u);
    EXPECT_EQ(startContext.memory, cpuMemory);
    EXPECT_EQ(romListLast, 0);
    EXPECT_EQ(selectedRomName(), "counter.nes");
    EXPECT_EQ(romList[1][0], ' ');  // free slots are blanks
    EXPECT_TRUE(readFile("Log.txt").empty());
    const PlatformRect r = platformGetWindowRect(mainWindow);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 512);
    EXPECT_EQ(r.bottom - r.top, 412);
    EXPECT_EQ(isRunning, 0);
}

TEST_F(ShellProgram, OneMessagePerPass) {
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "g%02d.nes", i);
        writeFile(name, {});
    }
    start();
    ASSERT_EQ(romListLast, 20);
    for (int i = 0; i < 3; ++i) platformPostMessage(mainWindow, WM_KEYDOWN, VK_DOWN, 0);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(pass());
        EXPECT_EQ(romListTop, i);
    }
}

TEST_F(ShellProgram, FramesRunOnlyWhileASessionRuns) {
    start();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pass());
    EXPECT_EQ(frames(), 0);
    command(kCmdRun);
    ASSERT_EQ(isRunning, 1);
    const uint8_t before = frames();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pass());
    EXPECT_EQ(frames(), before + 5);
    key(VK_ESCAPE);
    EXPECT_EQ(isRunning, 0);
    const uint8_t stopped = frames();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pass());
    EXPECT_EQ(frames(), stopped);
}

TEST_F(ShellProgram, MenuCommandsAreIgnoredWhileRunningAndEscStops) {
    start();
    command(kCmdRun);
    ASSERT_EQ(isRunning, 1);
    for (uint16_t id : {kCmdStop, kCmdExit, kCmdRun, kCmdRomFinder, kCmdVideo}) {
        command(id);
        EXPECT_EQ(isRunning, 1) << id;
    }
    EXPECT_EQ(panelStack, nullptr);
    key(VK_ESCAPE);
    EXPECT_EQ(isRunning, 0);
    EXPECT_EQ(prgRom, nullptr);  // Esc lets the image go
    const PlatformRect r = platformGetWindowRect(mainWindow);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 512);
    EXPECT_EQ(r.bottom - r.top, 412);
}

TEST_F(ShellProgram, APanelChosenFromTheMenuShowsAtOnce) {
    start();
    ASSERT_NE(canvasGetPixel(windowDC, 1, 1), canvasRgb(200, 200, 200));  // the logo
    command(kCmdAbout);
    EXPECT_EQ(canvasGetPixel(windowDC, 1, 1), canvasRgb(200, 200, 200));  // the frame's light edge
    command(kCmdAbout);
    int panels = 0;
    for (PanelNode* n = panelStack; n; n = n->next) ++panels;
    EXPECT_EQ(panels, 2);
    panelInit();
}

TEST_F(ShellProgram, F1AndF5DoNothing) {
    start();
    key(VK_F1);
    key(VK_F5);
    EXPECT_EQ(isRunning, 0);
    EXPECT_EQ(prgRom, nullptr);
}

TEST_F(ShellProgram, WindowPlacementAfterStopEscAndDisplaySetUp) {
    start();
    struct Step {
        const char* what;
        uint16_t commandId;
        uint32_t keyCode;
        int32_t x, y, width, height;
    };
    const Step steps[] = {
        {"Stop with no session", kCmdStop, 0, 30, 30, 542, 412}, {"Esc while idle", 0, VK_ESCAPE, 30, 30, 512, 412},
        {"Run in Windowed x1", kCmdRun, 0, 60, 60, 265, 280},    {"Esc", 0, VK_ESCAPE, 30, 30, 512, 412},
        {"Reset after Esc", kCmdReset, 0, 60, 60, 265, 280},
    };
    for (const Step& s : steps) {
        if (s.commandId) command(s.commandId);
        if (s.keyCode) key(s.keyCode);
        const PlatformRect r = platformGetWindowRect(mainWindow);
        EXPECT_EQ(r.left, s.x) << s.what;
        EXPECT_EQ(r.top, s.y) << s.what;
        EXPECT_EQ(r.right - r.left, s.width) << s.what;
        EXPECT_EQ(r.bottom - r.top, s.height) << s.what;
    }
}

// After a windowed session and Esc, F2 gives full screen with nothing drawn
// into it: the shell (menu bar, logo, panels) is shown scaled over the
// display and takes clicks there. F2 again gives a window sized as a
// session's, with the shell at its client area's corner.
TEST_F(ShellProgram, F2WhileIdleShowsTheShellInEitherDisplay) {
    start();
    command(kCmdRomFinder);
    command(kCmdAbout);  // on top, 160 x 135 at (0, 0)
    command(kCmdRun);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pass());
    key(VK_ESCAPE);
    ASSERT_EQ(isRunning, 0);

    key(VK_F2);
    ASSERT_EQ(coopLevel, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    platformPresent();
    SDL_Window* sdl = SDL_GetWindowFromID(platformSdlWindowId());
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(SDL_GetRenderer(sdl), &outputWidth, &outputHeight);
    const PlatformPoint client = platformGetClientSize(mainWindow);
    const int32_t contentWidth = client.x;
    const int32_t contentHeight = client.y + kMenuBarHeight;
    // The content as large as the display allows, with its shape, centred.
    const int32_t shownWidth = std::min(outputWidth, outputHeight * contentWidth / contentHeight);
    const int32_t shownHeight = std::min(outputHeight, outputWidth * contentHeight / contentWidth);
    auto onDisplay = [&](int32_t x, int32_t y) {  // the centre of client pixel (x, y)
        return PlatformPoint{
            (outputWidth - shownWidth) / 2 + (2 * x + 1) * shownWidth / (2 * contentWidth),
            (outputHeight - shownHeight) / 2 + (2 * (y + kMenuBarHeight) + 1) * shownHeight / (2 * contentHeight)};
    };
    const PlatformPoint spots[] = {{300, 200}, {450, 40}, {80, 10}, {60, 300}, {20, 60}};
    for (PlatformPoint s : spots) {
        const PlatformPoint d = onDisplay(s.x, s.y);
        EXPECT_EQ(platformPresentedPixel(d.x, d.y), canvasGetPixel(composeTarget, s.x, s.y)) << s.x << "," << s.y;
    }
    EXPECT_EQ(canvasGetPixel(composeTarget, 300, 200), canvasGetPixel(logoDC, 300, 200));
    EXPECT_EQ(canvasGetPixel(composeTarget, 60, 300), canvasRgb(255, 255, 255));  // the ROM Finder's list
    const PlatformPoint bar = onDisplay(400, -10);
    EXPECT_EQ(platformPresentedPixel(bar.x, bar.y), canvasRgb(192, 192, 192));  // the menu bar
    // A click on About's close box, where the display shows it, closes it.
    const PlatformPoint closeBox = onDisplay(160 - 9, 7);
    click(closeBox.x, closeBox.y - kMenuBarHeight);
    settle();
    ASSERT_NE(panelStack, nullptr);
    EXPECT_EQ(panelStack->panel->paintContent, romFinderPaint);
    EXPECT_EQ(panelStack->next, nullptr);

    key(VK_F2);
    ASSERT_EQ(coopLevel, DDSCL_NORMAL);
    const PlatformRect r = platformGetWindowRect(mainWindow);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 265);
    EXPECT_EQ(r.bottom - r.top, 280);
    platformPresent();
    for (PlatformPoint s : {PlatformPoint{200, 100}, PlatformPoint{60, 200}, PlatformPoint{80, 10}})
        EXPECT_EQ(platformPresentedPixel(s.x, s.y + kMenuBarHeight), canvasGetPixel(composeTarget, s.x, s.y))
            << s.x << "," << s.y;
    click(136 - 9, 7);  // the ROM Finder's close box
    settle();
    EXPECT_EQ(panelStack, nullptr);
}

TEST_F(ShellProgram, SecondSessionStartsFromResetWithTheRamLeftBehind) {
    start();
    command(kCmdRun);
    for (int i = 0; i < 10; ++i) pass();
    ASSERT_GE(frames(), 10);
    key(VK_ESCAPE);
    cpuMemory[0x0300] = 0x5A;  // nothing clears RAM between sessions
    command(kCmdRun);
    ASSERT_EQ(isRunning, 1);
    EXPECT_EQ(cpuMemory[0x0300], 0x5A);
    pass();
    EXPECT_LE(frames(), 2);  // the program started again from its reset vector
}

TEST_F(ShellProgram, UnreadableSelectionStartsNothing) {
    start();
    std::filesystem::remove("counter.nes");
    command(kCmdRun);
    EXPECT_EQ(isRunning, 0);
    command(kCmdReset);
    EXPECT_EQ(isRunning, 0);
}

TEST_F(ShellProgram, ClosingTheWindowSavesTheSettingsAndExitDoesNot) {
    // Passes until the loop ends; false if it never does.
    auto runToQuit = [this](int32_t* code) {
        for (int i = 0; i < 100; ++i)
            if (!mainLoopPass(code)) return true;
        return false;
    };
    int32_t code = -1;
    start();
    settings.videoMode = 3;
    platformPostMessage(mainWindow, WM_COMMAND, kCmdExit, 0);
    ASSERT_TRUE(runToQuit(&code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile("vop.ini")[16], 2);  // Exit does not write it

    layerShutdown();
    start();
    settings.videoMode = 3;
    platformPostMessage(mainWindow, WM_CLOSE, 0, 0);  // the close button
    ASSERT_TRUE(runToQuit(&code));
    EXPECT_EQ(code, 0);
    const auto saved = readFile("vop.ini");
    ASSERT_EQ(saved.size(), 60u);
    EXPECT_EQ(saved[16], 3);
}

TEST_F(ShellProgram, NoFrameRunsOnceTheQuitMessageIsTaken) {
    start();
    command(kCmdRun);
    pass();
    const uint8_t before = frames();
    platformPostQuit(0);
    EXPECT_FALSE(pass());
    EXPECT_EQ(frames(), before);
}

}  // namespace
