// The display modes on the headless layer: window placement and the picture
// in the client area at x1 and x2, full screen with and without flipping, F2
// both ways, the display-mode changes on leaving, the routine sets by depth
// and the hardware fill.
#include "video/window_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "driver/settings.h"
#include "platform/layer_surfaces.h"
#include "ppu/ppu.h"
#include "shell/window.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/support/layer_support.h"
#include "video/colour.h"
#include "video/video.h"

using namespace platform_test;

namespace {

constexpr uint16_t kFullScreenLevel = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
constexpr uint32_t kWhite = 0xFFFFFF;

// Non-black master colours; neighbouring pixels always differ.
constexpr uint8_t kColours[] = {0x01, 0x16, 0x2A, 0x30, 0x04, 0x19, 0x27, 0x11, 0x2D};
uint8_t colourAt(int32_t x, int32_t y) { return kColours[(x + 2 * y) % std::size(kColours)]; }

uint32_t widen(uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

// What a palette-RAM byte looks like on the screen when drawn at a depth.
uint32_t shownRgb(uint8_t v, uint16_t depth) {
    if (depth == 16) {
        uint32_t p = colourTable16[v];
        return widen(p >> 11, 5) << 16 | widen((p >> 5) & 0x3F, 6) << 8 | widen(p & 0x1F, 5);
    }
    return canvasRgb(masterPalette[v][0], masterPalette[v][1], masterPalette[v][2]);
}

uint32_t pixelValue(uint8_t v, uint16_t depth) {
    if (depth == 8) return v;
    if (depth == 16) return colourTable16[v];
    return colourTable32[v];
}

uint32_t readPixel(const uint8_t* pixels, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, pixels + y * frameTarget.pitch + x * bytesPerPixel(frameTarget.depth),
                bytesPerPixel(frameTarget.depth));
    return value;
}

// Draws the test picture through the frame target and shows it.
void drawPicture() {
    uint8_t* pixels = frameLock(0);
    ASSERT_NE(pixels, nullptr);
    ASSERT_TRUE(frameTargetFits());
    const int32_t bytes = bytesPerPixel(frameTarget.depth);
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            uint32_t value = pixelValue(colourAt(x, y), frameTarget.depth);
            std::memcpy(pixels + y * frameTarget.pitch + x * bytes, &value, bytes);
        }
    frameUnlock();
    framePresent();
    platformPresent();
}

RenderRoutines setFor(uint16_t depth) {
    switch (depth) {
        case 8: return {drawSprite8, drawTile8, fillBackdrop8};
        case 16: return {drawSprite16, drawTile16, fillBackdrop16};
        default: return {drawSprite32, drawTile32, fillBackdrop32};
    }
}

void expectRoutines(uint16_t depth) {
    RenderRoutines want = setFor(depth);
    EXPECT_EQ(renderRoutines.drawSprite, want.drawSprite);
    EXPECT_EQ(renderRoutines.drawTile, want.drawTile);
    EXPECT_EQ(renderRoutines.fillBackdrop, want.fillBackdrop);
}

std::vector<DisplayRecord> records(std::initializer_list<DisplayRecord> list) { return list; }

constexpr DisplayRecord kOpen{SurfacesCall::open, 0, 0, 0};
constexpr DisplayRecord kClose{SurfacesCall::close, 0, 0, 0};
constexpr DisplayRecord kWindowLevel{SurfacesCall::fullScreen, 0, 0, 0};
constexpr DisplayRecord kFullLevel{SurfacesCall::fullScreen, 1, 0, 0};
constexpr DisplayRecord kMode8{SurfacesCall::setMode, 320, 240, 8};
constexpr DisplayRecord kMode32{SurfacesCall::setMode, 1024, 768, 32};

class VideoWindowDisplay : public PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        settings = {};
        coopLevel = 0;
        frameTarget = {};
        renderRoutines = {};
        mainWindow = window;
        surfacesSetDesktopDepthForTests(32);
        std::memset(ppu.ppuMemory + 0x3F00, 0, 32);
        buildColourTable16();
    }
    void TearDown() override {
        videoShutdown();
        mainWindow = nullptr;
        PlatformFixture::TearDown();
    }

    void paintClient(uint32_t colour) {
        CanvasTarget client = canvasWindowTarget(window);
        canvasSetPen(client, colour);
        canvasSetBrush(client, colour);
        PlatformPoint size = platformGetClientSize(window);
        canvasRectangle(client, 0, 0, size.x, size.y);
        canvasDeleteTarget(client);
    }

    // In a window: outer size from the scale at (60, 60); frame pixel (x, y)
    // covers client pixels (x, y) * scale up to the client's edge; what lies
    // right of or below the picture keeps the white painted before.
    void expectWindowed(int32_t scale) {
        EXPECT_EQ(coopLevel, DDSCL_NORMAL);
        PlatformRect rect = platformGetWindowRect(window);
        EXPECT_EQ(rect.left, 60);
        EXPECT_EQ(rect.top, 60);
        EXPECT_EQ(rect.right - rect.left, 255 * scale + 10);
        EXPECT_EQ(rect.bottom - rect.top, 240 * scale + 40);
        paintClient(kWhite);
        drawPicture();
        PlatformPoint client = platformGetClientSize(window);
        CanvasTarget screen = canvasWindowTarget(window);
        const int32_t xs[] = {0, 1, 2, 127, 255, (client.x - 1) / scale};
        const int32_t ys[] = {0, 1, 100, 239, (client.y - 1) / scale};
        for (int32_t fy : ys)
            for (int32_t fx : xs)
                for (int32_t dy = 0; dy < scale; ++dy)
                    for (int32_t dx = 0; dx < scale; ++dx) {
                        int32_t x = fx * scale + dx;
                        int32_t y = fy * scale + dy;
                        if (x >= client.x || y >= client.y) continue;
                        uint32_t want = fx < 256 && fy < 240 ? shownRgb(colourAt(fx, fy), frameTarget.depth) : kWhite;
                        ASSERT_EQ(canvasGetPixel(screen, x, y), want) << x << "," << y << " scale " << scale;
                    }
        canvasDeleteTarget(screen);
    }

    // A pixel of the 320 x 240 full screen as presented, scaled to the display.
    uint32_t screenPixel(int32_t x, int32_t y) {
        int width = 0;
        int height = 0;
        SDL_GetRendererOutputSize(SDL_GetRenderer(SDL_GetWindowFromID(platformSdlWindowId())), &width, &height);
        int32_t shownWidth = std::min(width, height * 4 / 3);
        int32_t shownHeight = shownWidth * 3 / 4;
        return platformPresentedPixel((width - shownWidth) / 2 + (2 * x + 1) * shownWidth / 640,
                                      (height - shownHeight) / 2 + (2 * y + 1) * shownHeight / 480);
    }

    // Full screen 320 x 240 x 8: the picture at (0, 0)-(256, 240); the
    // columns right of it are never drawn and show palette entry 0.
    void expectFullScreen() {
        EXPECT_EQ(coopLevel, kFullScreenLevel);
        EXPECT_EQ(displayWidth, 320);
        EXPECT_EQ(displayHeight, 240);
        EXPECT_EQ(frameTarget.depth, 8);
        expectRoutines(8);
        drawPicture();
        const int32_t xs[] = {0, 1, 2, 127, 255};
        const int32_t ys[] = {0, 1, 100, 239};
        for (int32_t y : ys) {
            for (int32_t x : xs) ASSERT_EQ(screenPixel(x, y), shownRgb(colourAt(x, y), 8)) << x << "," << y;
            for (int32_t x : {256, 300, 319}) ASSERT_EQ(screenPixel(x, y), shownRgb(0, 8)) << x << "," << y;
        }
    }
};

TEST_F(VideoWindowDisplay, WindowedModesPlaceTheWindowAndStretchThePicture) {
    struct Case {
        uint32_t videoMode;
        int32_t windowScale;
        uint16_t desktop;
        uint32_t flipping;  // no effect in a window
        uint16_t depth;     // of the frame target
    };
    const Case cases[] = {
        {3, 2, 32, 0, 32}, {2, 1, 24, 0, 24}, {2, 1, 16, 0, 16}, {2, 1, 8, 0, 8},
        {3, 2, 16, 1, 16}, {2, 1, 32, 1, 32}, {9, 2, 32, 0, 32},  // above 3 counts as windowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.videoMode << " desktop " << c.desktop);
        settings.videoMode = c.videoMode;
        settings.windowScale = c.windowScale;
        settings.flipping = c.flipping;
        surfacesSetDesktopDepthForTests(c.desktop);
        videoInit();
        EXPECT_EQ(frameTarget.depth, c.depth);
        expectRoutines(c.depth);
        uint32_t menuBar = platformPresentedPixel(300, kMenuBarHeight - 1);
        expectWindowed(c.windowScale);
        // The copy lands in the client area only: the menu bar above stays.
        EXPECT_EQ(platformPresentedPixel(300, kMenuBarHeight - 1), menuBar);
        EXPECT_EQ(platformPresentedPixel(0, kMenuBarHeight), shownRgb(colourAt(0, 0), c.depth));
        EXPECT_EQ(surfacesRecords(), records({kOpen, kWindowLevel}));  // no mode change, no flip
        videoShutdown();
        surfacesClearRecords();
    }
}

TEST_F(VideoWindowDisplay, FullScreenRunsAt320x240x8WithOrWithoutFlipping) {
    struct Case {
        uint32_t videoMode;
        uint32_t noVsync;
        uint32_t flipping;
        uint16_t desktop;  // never matters in full screen
        int32_t pitch;     // the frame surface: the 320-pixel back buffer when flipping
        int32_t waits;     // the flip's record; -1 for a copy
    };
    const Case cases[] = {
        {0, 0, 0, 32, 256, -1},
        {1, 1, 0, 16, 256, -1},
        {0, 0, 1, 24, 320, 1},
        {1, 1, 1, 32, 320, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.videoMode << " flipping " << c.flipping);
        settings.videoMode = c.videoMode;
        settings.noVsync = c.noVsync;
        settings.flipping = c.flipping;
        settings.windowScale = int32_t(c.videoMode) - 1;
        surfacesSetDesktopDepthForTests(c.desktop);
        PlatformRect before = platformGetWindowRect(window);
        videoInit();
        ASSERT_NE(frameLock(0), nullptr);
        EXPECT_EQ(frameTarget.pitch, c.pitch);
        frameUnlock();
        expectFullScreen();
        std::vector<DisplayRecord> want = records({kOpen, kFullLevel, kMode8});
        if (c.waits >= 0) want.push_back({SurfacesCall::flip, c.waits, 0, 0});
        EXPECT_EQ(surfacesRecords(), want);
        PlatformRect after = platformGetWindowRect(window);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);  // full screen leaves the window alone
        videoShutdown();
        surfacesClearRecords();
    }
}

TEST_F(VideoWindowDisplay, F2SwitchesToTheOtherKindWithoutTouchingTheSettings) {
    struct Case {
        uint32_t videoMode;
        int32_t windowScale;
        int32_t windowedScale;  // what the window gets from it
    };
    const Case cases[] = {
        {3, 2, 2},  {2, 1, 1}, {7, 2, 2},  // start in a window
        {0, -1, 1}, {1, 0, 1}, {0, 2, 2},  // start in full screen; -1 and 0 give scale 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.videoMode << " scale " << c.windowScale);
        settings.videoMode = c.videoMode;
        settings.windowScale = c.windowScale;
        settings.noVsync = 1;
        const Settings kept = settings;
        videoInit();
        const bool startWindowed = c.videoMode > 1;
        for (int toggle = 0; toggle < 2; ++toggle) {
            const bool windowedNow = startWindowed != (toggle == 1);
            surfacesClearRecords();
            videoToggle();
            if (windowedNow) {
                EXPECT_EQ(surfacesRecords(), records({kMode8, kClose, kOpen, kFullLevel, kMode8}));
                expectFullScreen();
            } else {
                EXPECT_EQ(surfacesRecords(), records({kMode32, kClose, kOpen, kWindowLevel}));
                expectWindowed(c.windowedScale);
            }
            EXPECT_EQ(std::memcmp(&settings, &kept, sizeof kept), 0);
        }
        videoShutdown();
    }
}

TEST_F(VideoWindowDisplay, LeavingSetsTheModeOnceAndReleasesEverything) {
    videoShutdown();  // nothing held: not even a mode change
    EXPECT_TRUE(surfacesRecords().empty());
    EXPECT_EQ(frameDisplay, nullptr);

    struct Case {
        uint32_t videoMode;
        uint32_t flipping;
        DisplayRecord mode;
    };
    const Case cases[] = {{3, 0, kMode8}, {2, 1, kMode8}, {0, 0, kMode32}, {1, 1, kMode32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.videoMode << " flipping " << c.flipping);
        settings.videoMode = c.videoMode;
        settings.flipping = c.flipping;
        settings.windowScale = 1;
        videoInit();
        const uint16_t level = coopLevel;
        ASSERT_NE(frameDisplay, nullptr);
        surfacesClearRecords();
        videoShutdown();
        videoShutdown();
        EXPECT_EQ(surfacesRecords(), records({c.mode, kClose}));
        EXPECT_EQ(coopLevel, level);
        EXPECT_EQ(frameDisplay, nullptr);  // nothing draws into released surfaces
        EXPECT_EQ(frameLock(0), nullptr);
        surfacesClearRecords();
    }
}

TEST_F(VideoWindowDisplay, HardwareFillGivesTheSoftwareFillsPixel) {
    struct Case {
        uint32_t videoMode;
        uint32_t flipping;
        uint16_t desktop;
    };
    const Case cases[] = {{0, 0, 32}, {0, 1, 32}, {2, 0, 16}, {2, 0, 24}, {3, 0, 32}};
    ppu.ppuMemory[0x3F00] = 0x16;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.videoMode << " desktop " << c.desktop);
        settings.videoMode = c.videoMode;
        settings.flipping = c.flipping;
        settings.windowScale = int32_t(c.videoMode) - 1;
        surfacesSetDesktopDepthForTests(c.desktop);
        uint32_t software[2] = {};
        for (uint32_t hardware = 0; hardware < 2; ++hardware) {
            settings.hardwareFill = hardware;
            videoInit();
            EXPECT_EQ(renderRoutines.fillBackdrop == fillBackdropBlit, hardware == 1);
            const uint8_t* pixels = frameLock(1);
            ASSERT_NE(pixels, nullptr);
            const uint32_t corners[2] = {readPixel(pixels, 0, 0), readPixel(pixels, 255, 239)};
            frameUnlock();
            if (!hardware) {
                EXPECT_EQ(corners[0], pixelValue(0x16, frameTarget.depth));
                std::copy_n(corners, 2, software);
            } else {
                EXPECT_EQ(corners[0], software[0]);
                EXPECT_EQ(corners[1], software[1]);
            }
            videoShutdown();
        }
    }
}

TEST_F(VideoWindowDisplay, AbsurdWindowScaleGivesAWindowThatFitsTheScreen) {
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    // The dummy driver's desktop, on which x3 at (60, 60) would reach past the bottom.
    ASSERT_EQ(desktop.w, 1024);
    ASSERT_EQ(desktop.h, 768);
    struct Case {
        int32_t windowScale;
        int32_t used;
    };
    const Case cases[] = {{-1, 1}, {0, 1}, {INT_MIN, 1}, {1, 1}, {2, 2}, {3, 2}, {1000, 2}, {INT_MAX, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "windowScale " << c.windowScale);
        settings.videoMode = 3;
        settings.windowScale = c.windowScale;
        videoInit();
        expectWindowed(c.used);
        EXPECT_EQ(settings.windowScale, c.windowScale);  // the choice is not written back
        videoShutdown();
    }
}

TEST_F(VideoWindowDisplay, DesktopDepthWithoutARoutineSetDrawsThirtyTwoBits) {
    ppu.ppuMemory[0x3F00] = 0x2A;
    for (uint16_t desktop : {12, 30}) {
        SCOPED_TRACE(testing::Message() << "desktop " << desktop);
        surfacesSetDesktopDepthForTests(desktop);
        settings.videoMode = 2;
        settings.windowScale = 1;
        videoInit();
        EXPECT_EQ(frameTarget.depth, 32);
        expectRoutines(32);
        const uint8_t* pixels = frameLock(1);
        ASSERT_NE(pixels, nullptr);
        EXPECT_TRUE(frameTargetFits());
        EXPECT_EQ(readPixel(pixels, 255, 239), colourTable32[0x2A]);
        frameUnlock();
        framePresent();
        videoShutdown();
    }
}

// F2 while no session runs leaves a display behind; the next start must
// still build its own and show its frames.
TEST_F(VideoWindowDisplay, StartAfterF2WhileIdleBuildsAWorkingDisplay) {
    settings.videoMode = 0;
    settings.windowScale = -1;
    videoToggle();  // no display was ever set up: it becomes the window
    EXPECT_EQ(coopLevel, DDSCL_NORMAL);
    EXPECT_EQ(surfacesRecords(), records({kOpen, kWindowLevel}));
    surfacesClearRecords();
    videoInit();
    EXPECT_EQ(surfacesRecords(), records({kMode8, kClose, kOpen, kFullLevel, kMode8}));
    expectFullScreen();
}

}  // namespace
