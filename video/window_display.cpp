// The window display: the display modes on the platform's display surfaces.
// In a window the desktop keeps its mode and depth and each frame is copied,
// stretched by the window scale, into the client area; in full screen the
// display runs at 320 x 240 x 8 and the frame is copied into the top-left
// corner or, with flipping, drawn into the back buffer and flipped.
#include "video/window_display.h"

#include <algorithm>
#include <cstdint>

#include "driver/settings.h"
#include "platform/layer_calls.h"
#include "platform/layer_surfaces.h"
#include "platform/layer_window.h"
#include "shell/window.h"
#include "video/colour.h"
#include "video/video.h"

// 0 until the first set-up. F2 takes any level but DDSCL_NORMAL for full
// screen, so an F2 before the first session switches to a window.
uint16_t coopLevel = 0;
uint16_t displayWidth = 0;
uint16_t displayHeight = 0;

namespace {

constexpr int32_t kWindowX = 60;
constexpr int32_t kWindowY = 60;
constexpr uint16_t kFullScreenLevel = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;
// The largest scale the Video Config panel offers; the limit when the
// screen's size cannot be learnt.
constexpr int32_t kPanelLargestScale = 2;

bool displayHeld = false;
Surface primarySurface = nullptr;
Surface frameSurface = nullptr;
// Both fixed at set-up, so that a frame is always shown the way its surfaces
// were made, whatever the panels change meanwhile.
int32_t presentScale = 1;
bool presentByFlip = false;
bool firstPresent = false;  // for the start-up timing

bool windowed() { return coopLevel == DDSCL_NORMAL; }

bool screenSize(int32_t* width, int32_t* height) {
    const PlatformPoint size = surfacesDesktopSize();
    *width = size.x;
    *height = size.y;
    return size.x > 0 && size.y > 0;
}

// The window is 255 x scale + 10 by 240 x scale + 40 (outer). A scale of
// zero or less (what F2 from full screen finds after choosing a full-screen
// mode, or a hand-edited "vop.ini") gives no usable window: scale 1 then. A
// scale whose window would not fit on the screen at (60, 60) is cut to the
// largest that fits, and never below 1.
int32_t chooseWindowScale() {
    int32_t scale = settings.windowScale;
    if (scale <= 0) return 1;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t largest = kPanelLargestScale;
    if (screenSize(&screenWidth, &screenHeight))
        largest = std::min((screenWidth - kWindowX - 10) / 255, (screenHeight - kWindowY - 40) / 240);
    return std::clamp(scale, 1, std::max(largest, 1));
}

void placeWindow() {
    presentScale = chooseWindowScale();
    platformSetWindowPos(mainWindow, kWindowX, kWindowY, 255 * presentScale + 10, 240 * presentScale + 40);
}

// Windowed: the client area's picture sits on the screen at the client's
// corner; the layer clips the copy to the client area.
void createSurfaces() {
    presentByFlip = false;
    if (windowed()) {
        placeWindow();
        primarySurface = surfacesCreatePrimary(0);
        frameSurface = surfacesCreate(kFrameWidth, kFrameHeight, frameTarget.depth);
        return;
    }
    layerCalls.surfacesSetMode(displayWidth, displayHeight, frameTarget.depth);
    if (settings.flipping) {
        // The back buffer is 320 x 240; the renderers use its top-left 256 x 240.
        primarySurface = surfacesCreatePrimary(1);
        frameSurface = surfacesBackBuffer(primarySurface);
        presentByFlip = frameSurface != nullptr;
    } else {
        primarySurface = surfacesCreatePrimary(0);
        frameSurface = surfacesCreate(kFrameWidth, kFrameHeight, frameTarget.depth);
    }
}

bool lock(uint8_t** pixels, int32_t* pitch) {
    uint8_t* p = surfacesLock(frameSurface, pitch);
    if (!p) return false;
    *pixels = p;
    return true;
}

void unlock() { surfacesUnlock(frameSurface); }

// Neither the copy nor the flip waits for the hardware; a refused one just
// leaves that frame unshown.
void present() {
    if (firstPresent) {
        firstPresent = false;
        platformTimeMarkAtPresent("first frame shown");
    }
    if (windowed()) {
        PlatformPoint corner = platformClientToScreen(mainWindow, {0, 0});
        PlatformRect to = {corner.x, corner.y, corner.x + kFrameWidth * presentScale,
                           corner.y + kFrameHeight * presentScale};
        surfacesBlit(primarySurface, &to, frameSurface, nullptr);
    } else if (presentByFlip) {
        // Waiting for the vertical blank is the only difference between the
        // two full-screen modes.
        layerCalls.surfacesFlip(primarySurface, settings.noVsync == 0);
    } else {
        // The 64 columns right of the picture are never drawn.
        PlatformRect to = {0, 0, kFrameWidth, kFrameHeight};
        surfacesBlit(primarySurface, &to, frameSurface, nullptr);
    }
}

void colourFill(uint32_t pixel) { surfacesColourFill(frameSurface, pixel); }

const DisplayOps kWindowDisplayOps = {lock, unlock, present, colourFill};

// The rest of a set-up, once the cooperative level is chosen.
void setUp() {
    displayWidth = 320;
    displayHeight = 240;
    uint16_t depth = windowed() ? surfacesDesktopDepth() : 8;
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        // No routine set exists for such a desktop (a 30-bit one, say): the
        // frame is drawn 32 bits a pixel and the copy into the window converts.
        depth = 32;
    }
    frameTarget.depth = depth;
    frameTarget.pixels = nullptr;
    selectRenderRoutines(depth, settings.hardwareFill);
    layerCalls.setFullScreen(!windowed());
    createSurfaces();
    loadHardwarePalette();
    frameDisplay = &kWindowDisplayOps;
    firstPresent = true;
}

void openDisplay() {
    layerCalls.surfacesOpen();
    displayHeld = true;
}

}  // namespace

void videoInit() {
    // A display still held (F2 while no session ran, then Run) is left first,
    // so its surfaces are not lost and the new primary can be made.
    videoShutdown();
    openDisplay();
    coopLevel = settings.videoMode <= 1 ? kFullScreenLevel : DDSCL_NORMAL;
    setUp();
}

void videoShutdown() {
    if (!displayHeld) return;
    if (frameDisplay == &kWindowDisplayOps) {
        // Nothing may draw into or show the released surfaces.
        frameDisplay = nullptr;
        frameTarget.pixels = nullptr;
    }
    if (windowed())
        layerCalls.surfacesSetMode(320, 240, 8);
    else
        layerCalls.surfacesSetMode(1024, 768, 32);
    surfacesRelease(primarySurface);
    // In full screen the frame surface goes with the primary (the back
    // buffer) or with the display object (the off-screen one).
    if (windowed()) surfacesRelease(frameSurface);
    layerCalls.surfacesClose();
    primarySurface = nullptr;
    frameSurface = nullptr;
    displayHeld = false;
}

void videoToggle() {
    const bool wasWindowed = windowed();
    videoShutdown();
    openDisplay();
    if (wasWindowed) {
        coopLevel = kFullScreenLevel;
    } else {
        placeWindow();
        coopLevel = DDSCL_NORMAL;
    }
    setUp();
}

void loadHardwarePalette() {
    if (frameTarget.depth != 8) return;
    buildHardwarePalette();
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = paletteEntryRgb(hardwarePalette[i]);
    surfacesSetPalette(primarySurface, colours);
}
