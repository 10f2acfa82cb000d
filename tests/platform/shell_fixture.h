// A headless window with the shell's drawing targets set up as the main
// window's creation makes them, and the shell's state put back afterwards.
#pragma once
#include <cstring>

#include "driver/session.h"
#include "driver/settings.h"
#include "input/input.h"
#include "input/input_device_setup.h"
#include "memory/cartridge.h"
#include "platform/layer_canvas.h"
#include "resources/resources.h"
#include "shell/panels.h"
#include "shell/rom_finder.h"
#include "shell/window.h"
#include "sound/sound_device_setup.h"
#include "tests/platform/platform_fixture.h"
#include "video/window_display.h"

namespace platform_test {

inline CanvasTarget pictureTarget(const char* name) {
    const ResourcePicture* picture = resourcePicture(name);
    if (!picture) return nullptr;
    return canvasCreatePicture(picture->width, picture->height, picture->pixels.data());
}

class ShellFixture : public PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        if (HasFatalFailure()) return;
        panelInit();
        mainWindow = window;
        windowDC = canvasWindowTarget(window);
        composeTarget = canvasCreateTarget(kComposeWidth, kComposeHeight);
        canvasSetBrush(composeTarget, kPanelGrey);
        logoDC = pictureTarget("logo");
        fileDC = pictureTarget("FILE");
        ASSERT_NE(logoDC, nullptr);
        ASSERT_NE(fileDC, nullptr);
        isRunning = 0;
        resetRomFinder();
        std::strcpy(imageName, "untouched");
    }
    void TearDown() override {
        // What a started session holds; each does nothing when nothing is held.
        videoShutdown();
        releaseImage();
        inputRelease();
        soundRelease();
        settings = Settings{};
        panelInit();
        isRunning = 0;
        resetRomFinder();  // the program's start state, for whatever runs next in this process
        mainWindow = nullptr;
        windowDC = logoDC = fileDC = composeTarget = nullptr;
        PlatformFixture::TearDown();
    }

private:
    static void resetRomFinder() {
        clearRomList();
        romListLast = romListTop = romSelected = 0;
        scrollUpHeld = scrollDownHeld = 0;
    }
};

}  // namespace platform_test
