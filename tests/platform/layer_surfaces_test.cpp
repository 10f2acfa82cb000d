// Display surfaces: lock and pitch, copies into the window at x1 and x2,
// full screen with and without flipping, fills, and the recorded calls.
#include "platform/layer_surfaces.h"
#include "platform/layer_calls.h"
#include "tests/platform/support/layer_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/platform/platform_fixture.h"

using namespace platform_test;

namespace {

// Surfaces are filled through a lock or a colour fill, copied or flipped to the primary surface,
// and read back through a lock, the window's canvas target or the presented output. The fixture
// adds an open display to the base fixture's window and empties the call records, so a test that
// compares records sees just its own calls. Tests start in a window; those for full screen switch
// first, then set the mode, then create the primary, because size and depth come from the mode. In
// a window the primary cannot be locked and is checked through the canvas, while in full screen it
// can be locked and read directly.
class PlatformSurfaces : public PlatformFixture {
protected:
    // The base has to run first, since it starts the layer and makes the window. Records are
    // cleared last to drop anything noted on the way up.
    void SetUp() override {
        PlatformFixture::SetUp();
        ASSERT_TRUE(layerCalls.surfacesOpen());
        surfacesClearRecords();
    }

    // A 256 x 240 frame surface whose pixel (x, y) is value(x, y).
    template <typename Pixel, typename Value>
    Surface frame(int32_t depth, Value value) {
        // Pixel has to match the depth the surface is stored with, such as uint16_t for 16. For
        // depth 0 that is the depth of the current mode or desktop.
        Surface surface = surfacesCreate(256, 240, depth);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a surface.
        EXPECT_NE(surface, nullptr);
        int32_t pitch = 0;
        uint8_t* pixels = surfacesLock(surface, &pitch);
        EXPECT_NE(pixels, nullptr);
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                Pixel p = static_cast<Pixel>(value(x, y));
                // Rows are stepped by pitch, which may be larger than the width in bytes. The copy
                // through memcpy writes a pixel of any size without a cast of the byte pointer.
                std::memcpy(pixels + y * pitch + x * static_cast<int32_t>(sizeof(Pixel)), &p, sizeof(Pixel));
            }
        surfacesUnlock(surface);
        return surface;
    }

    // The destination on the primary is given in screen coordinates, so the client area's corner
    // is translated first. At scale 2 the rectangle is 512 x 480 from that corner.
    PlatformRect pictureAt(int32_t scale) {
        PlatformPoint corner = platformClientToScreen(window, {0, 0});
        return {corner.x, corner.y, corner.x + 256 * scale, corner.y + 240 * scale};
    }
};

// The depth requested and the depth the surface then reports; 24 is kept as 32.
struct DepthCase {
    int32_t asked;
    int32_t stored;
};

TEST_F(PlatformSurfaces, LockGivesThePixelsAndThePitch) {
    const DepthCase depths[] = {{8, 8}, {16, 16}, {24, 32}, {32, 32}};
    for (const DepthCase& d : depths) {
        Surface surface = surfacesCreate(256, 240, d.asked);
        ASSERT_NE(surface, nullptr);
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 0;
        surfacesSize(surface, &width, &height, &depth);
        EXPECT_EQ(width, 256);
        EXPECT_EQ(height, 240);
        EXPECT_EQ(depth, d.stored);
        int32_t pitch = 0;
        uint8_t* pixels = surfacesLock(surface, &pitch);
        ASSERT_NE(pixels, nullptr);
        // A line needs at least its pixels' bytes, 256 * 32 / 8 = 1024 at 32 bits, and is padded
        // to a multiple of 4.
        EXPECT_GE(pitch, 256 * d.stored / 8);
        EXPECT_EQ(pitch % 4, 0);
        pixels[239 * pitch + 256 * d.stored / 8 - 1] = 0xAB;  // the last byte of the last pixel
        int32_t again = 0;
        EXPECT_EQ(surfacesLock(surface, &again), nullptr);  // locked already
        surfacesUnlock(surface);
        // After the unlock the same memory comes back, so what was written stays at its address.
        EXPECT_EQ(surfacesLock(surface, &again), pixels);
        surfacesUnlock(surface);
        surfacesRelease(surface);
    }
    EXPECT_EQ(surfacesCreate(256, 240, 12), nullptr);
}

TEST_F(PlatformSurfaces, DepthZeroTakesTheDisplaysDepth) {
    // A 24 bit desktop is still reported as 24, though surfaces made for it are stored with 32.
    const DepthCase desktops[] = {{16, 16}, {24, 32}, {32, 32}};
    for (const DepthCase& d : desktops) {
        surfacesSetDesktopDepthForTests(static_cast<uint16_t>(d.asked));
        EXPECT_EQ(surfacesDesktopDepth(), d.asked);
        int32_t depth = 0;
        surfacesSize(surfacesCreate(256, 240, 0), nullptr, nullptr, &depth);
        EXPECT_EQ(depth, d.stored);
    }
    // In full screen the mode decides: the desktop was last set to 32, yet depth 0 now gives 8.
    layerCalls.setFullScreen(true);
    layerCalls.surfacesSetMode(320, 240, 8);
    int32_t depth = 0;
    surfacesSize(surfacesCreate(256, 240, 0), nullptr, nullptr, &depth);
    EXPECT_EQ(depth, 8);
}

TEST_F(PlatformSurfaces, SixteenBitFrameAtScaleOneIsClippedToTheClientArea) {
    surfacesSetDesktopDepthForTests(16);
    // The client area is one column wider than the 256 x 240 picture and 6 rows shorter, so one
    // copy shows both an untouched edge and a cut one.
    platformSetWindowPos(window, 60, 60, 265, 280);  // client 257 x 234
    Surface primary = surfacesCreatePrimary(0);
    ASSERT_NE(primary, nullptr);
    int32_t pitch = 0;
    EXPECT_EQ(surfacesLock(primary, &pitch), nullptr);  // the screen is not ours
    const uint16_t colours[3] = {0xF9C0, 0x7BEF, 0x001F};
    // Colours run along diagonals, so a shift of one pixel in either direction changes the colour
    // found.
    Surface picture = frame<uint16_t>(16, [&](int32_t x, int32_t y) { return colours[(x + y) % 3]; });
    PlatformRect at = pictureAt(1);
    ASSERT_TRUE(surfacesBlit(primary, &at, picture, nullptr));
    CanvasTarget screen = canvasWindowTarget(window);
    // Each field is stretched to the full range, not merely shifted: 0xF9C0 has red 31 and green
    // 14, which become 255 and 56. In 0x7BEF the fields 15, 31, 15 become 123, 125, 123.
    const uint32_t shown[3] = {0xFF3800, 0x7B7D7B, 0x0000FF};  // 5-6-5 widened
    const PlatformPoint spots[] = {{0, 0}, {1, 0}, {2, 0}, {255, 233}, {100, 57}};
    for (PlatformPoint p : spots) EXPECT_EQ(canvasGetPixel(screen, p.x, p.y), shown[(p.x + p.y) % 3]);
    EXPECT_EQ(canvasGetPixel(screen, 256, 10), 0u);  // right of the picture: untouched black
    EXPECT_EQ(canvasGetPixel(screen, 10, 234), kCanvasInvalid);
    // Placed a little up and left of the client area, the picture is cut there.
    PlatformRect early = {at.left - 10, at.top - 10, at.right - 10, at.bottom - 10};
    ASSERT_TRUE(surfacesBlit(primary, &early, picture, nullptr));
    // Client (0,0) now shows picture pixel (10,10), hence the sum 20. Client (245,0) shows
    // (255,10), the picture's last column.
    EXPECT_EQ(canvasGetPixel(screen, 0, 0), shown[20 % 3]);
    EXPECT_EQ(canvasGetPixel(screen, 245, 0), shown[(255 + 10) % 3]);
    canvasDeleteTarget(screen);
}

TEST_F(PlatformSurfaces, EightBitFrameStretchedTwiceThroughThePalette) {
    platformSetWindowPos(window, 60, 60, 520, 520);  // client 512 x 474
    Surface primary = surfacesCreatePrimary(0);
    ASSERT_NE(primary, nullptr);
    uint32_t palette[256] = {};
    // The 64 entries used all differ, so a wrong index shows as a wrong colour.
    for (int i = 0; i < 64; ++i) palette[i] = canvasRgb(uint8_t(i * 4), uint8_t(255 - i), uint8_t(i));
    // The palette is set on the primary; the 8 bit picture holds bare indices and is given none of
    // its own.
    surfacesSetPalette(primary, palette);
    auto index = [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 64; };
    Surface picture = frame<uint8_t>(8, index);
    PlatformRect at = pictureAt(2);
    ASSERT_TRUE(surfacesBlit(primary, &at, picture, nullptr));
    CanvasTarget screen = canvasWindowTarget(window);
    auto rgb = [&](int32_t i) { return palette[i]; };
    // The client's 474 rows show 237 picture rows at scale 2, so row 236 is the last visible one.
    // Pixel (17,100) has index (119 + 300) % 64 = 35 and fills columns 34 and 35 of rows 200 and
    // 201.
    const PlatformPoint sources[] = {{0, 0}, {1, 0}, {255, 0}, {17, 100}, {255, 236}};
    for (PlatformPoint s : sources)
        for (int32_t dy = 0; dy < 2; ++dy)
            for (int32_t dx = 0; dx < 2; ++dx)
                EXPECT_EQ(canvasGetPixel(screen, 2 * s.x + dx, 2 * s.y + dy), rgb(index(s.x, s.y)))
                    << s.x << "," << s.y;
    EXPECT_EQ(canvasGetPixel(screen, 0, 474), kCanvasInvalid);  // rows 474 to 479 fall outside
    platformPresent();
    EXPECT_EQ(platformPresentedPixel(2 * 17, 2 * 100 + kMenuBarHeight), rgb(index(17, 100)));
    canvasDeleteTarget(screen);
}

TEST_F(PlatformSurfaces, RefusedRequests) {
    // The refusal must not take up the place of the primary, since the next request has to
    // succeed.
    EXPECT_EQ(surfacesCreatePrimary(1), nullptr);  // no flipping in a window
    Surface primary = surfacesCreatePrimary(0);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(surfacesCreatePrimary(0), nullptr);  // one primary at a time
    Surface small = surfacesCreate(16, 16, 16);
    Surface indexed = surfacesCreate(16, 16, 8);
    EXPECT_FALSE(surfacesBlit(indexed, nullptr, small, nullptr));  // 8 bits take 8 bits only
    // Right is 17 on a surface 16 wide, so the source rectangle sticks out by one column; it is
    // refused, not clipped.
    PlatformRect outside{8, 8, 17, 16};
    EXPECT_FALSE(surfacesBlit(small, nullptr, small, &outside));
    int32_t pitch = 0;
    // While locked, a surface can be neither the source of a copy nor filled. It is unlocked
    // before the next copy so that the refusal there is due to the primary.
    surfacesLock(small, &pitch);
    EXPECT_FALSE(surfacesBlit(primary, nullptr, small, nullptr));
    EXPECT_FALSE(surfacesColourFill(small, 0));
    surfacesUnlock(small);
    EXPECT_FALSE(surfacesBlit(small, nullptr, primary, nullptr));  // the screen cannot be read
    EXPECT_FALSE(surfacesColourFill(primary, 0));                  // nor filled
    // This primary was created without a back buffer, so there is nothing to flip.
    EXPECT_FALSE(layerCalls.surfacesFlip(primary, false));
}

TEST_F(PlatformSurfaces, ColourFillWritesEveryPixelInTheSurfacesFormat) {
    Surface wide = surfacesCreate(256, 240, 16);
    ASSERT_TRUE(surfacesColourFill(wide, 0xF9C0));
    Surface narrow = surfacesCreate(250, 2, 8);  // its pitch is wider than a line
    ASSERT_TRUE(surfacesColourFill(narrow, 0x0F));
    int32_t pitch = 0;
    const uint8_t* pixels = surfacesLock(wide, &pitch);
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            uint16_t p;
            std::memcpy(&p, pixels + y * pitch + 2 * x, 2);
            ASSERT_EQ(p, 0xF9C0);
        }
    surfacesUnlock(wide);
    pixels = surfacesLock(narrow, &pitch);
    ASSERT_GT(pitch, 250);
    EXPECT_EQ(pixels[0], 0x0F);
    // The last pixel of the second line, found through the pitch.
    EXPECT_EQ(pixels[pitch + 249], 0x0F);
    // The byte after the line's 250 pixels is padding, which the fill leaves at 0.
    EXPECT_EQ(pixels[250], 0);
    surfacesUnlock(narrow);
}

TEST_F(PlatformSurfaces, FullScreenFlipShowsTheBackBufferScaledToTheDisplay) {
    layerCalls.setFullScreen(true);
    // Set before the primary is created: the back buffer takes its 320 x 240 size and 8 bit depth
    // from here.
    layerCalls.surfacesSetMode(320, 240, 8);
    Surface primary = surfacesCreatePrimary(1);
    ASSERT_NE(primary, nullptr);
    Surface back = surfacesBackBuffer(primary);
    ASSERT_NE(back, nullptr);
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    surfacesSize(back, &width, &height, &depth);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(depth, 8);
    uint32_t palette[256] = {};
    palette[5] = 0xFF0000;
    palette[9] = 0x00FF00;
    surfacesSetPalette(primary, palette);
    int32_t pitch = 0;
    uint8_t* pixels = surfacesLock(back, &pitch);
    ASSERT_NE(pixels, nullptr);
    // Left half 5 and right half 9, shown as red and green through the palette, so a mirrored or
    // shifted picture is noticed.
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) pixels[y * pitch + x] = x < 160 ? 5 : 9;
    surfacesUnlock(back);
    // Each flip swaps two buffers, so the drawn one goes to the front, to the back and to the
    // front again. After an odd number of flips the back surface holds the other buffer, still 0.
    // The flag differs once so that the records can show it.
    ASSERT_TRUE(layerCalls.surfacesFlip(primary, false));
    ASSERT_TRUE(layerCalls.surfacesFlip(primary, true));
    ASSERT_TRUE(layerCalls.surfacesFlip(primary, false));  // three flips: the drawn picture is in front
    const uint8_t* front = surfacesLock(primary, &pitch);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front[0], 5);
    EXPECT_EQ(front[239 * pitch + 319], 9);
    surfacesUnlock(primary);
    pixels = surfacesLock(back, &pitch);
    EXPECT_EQ(pixels[0], 0);
    surfacesUnlock(back);

    platformPresent();
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(SDL_GetRenderer(SDL_GetWindowFromID(platformSdlWindowId())), &outputWidth, &outputHeight);
    // The 4:3 picture as large as the output allows, centred.
    int32_t shownWidth = std::min(outputWidth, outputHeight * 4 / 3);
    int32_t shownHeight = shownWidth * 3 / 4;
    int32_t left = (outputWidth - shownWidth) / 2;
    int32_t top = (outputHeight - shownHeight) / 2;
    EXPECT_EQ(platformPresentedPixel(left + 1, top + 1), 0xFF0000u);
    EXPECT_EQ(platformPresentedPixel(left + shownWidth / 2 - 2, top + shownHeight - 2), 0xFF0000u);
    EXPECT_EQ(platformPresentedPixel(left + shownWidth / 2 + 2, top + 1), 0x00FF00u);
    EXPECT_EQ(platformPresentedPixel(left + shownWidth - 2, top + shownHeight - 2), 0x00FF00u);
    // Bars exist on at most one pair of sides, and on none when the output is 4:3 itself, so each
    // is checked just where there is one.
    if (top > 0) {
        EXPECT_EQ(platformPresentedPixel(outputWidth / 2, top - 1), 0u);
    }
    if (left > 0) {
        EXPECT_EQ(platformPresentedPixel(left - 1, outputHeight / 2), 0u);
    }
    EXPECT_NE(SDL_GetWindowFlags(SDL_GetWindowFromID(platformSdlWindowId())) & SDL_WINDOW_FULLSCREEN, 0u);

    // Creating, locking, setting the palette and presenting leave no record; a flip notes its flag
    // as the first number.
    const DisplayRecord expected[] = {{SurfacesCall::fullScreen, 1, 0, 0},
                                      {SurfacesCall::setMode, 320, 240, 8},
                                      {SurfacesCall::flip, 0, 0, 0},
                                      {SurfacesCall::flip, 1, 0, 0},
                                      {SurfacesCall::flip, 0, 0, 0}};
    EXPECT_EQ(surfacesRecords(), std::vector<DisplayRecord>(std::begin(expected), std::end(expected)));
}

TEST_F(PlatformSurfaces, FullScreenWithoutFlippingCopiesIntoTheTopLeftCorner) {
    layerCalls.setFullScreen(true);
    layerCalls.surfacesSetMode(320, 240, 8);
    Surface primary = surfacesCreatePrimary(0);
    // Depth 0 takes the mode's 8 bits, which is why uint8_t fits. The values start at 1, so a 0 on
    // the screen means that nothing was copied there.
    Surface picture = frame<uint8_t>(0, [](int32_t x, int32_t y) { return 1 + (x + y) % 200; });
    PlatformRect corner{0, 0, 256, 240};
    ASSERT_TRUE(surfacesBlit(primary, &corner, picture, nullptr));
    int32_t pitch = 0;
    const uint8_t* screen = surfacesLock(primary, &pitch);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen[0], 1);
    // The last picture pixel arrives unscaled: 1 + 494 % 200 = 95. Columns 256 to 319 lie right of
    // the picture and stay 0.
    EXPECT_EQ(screen[239 * pitch + 255], 1 + (255 + 239) % 200);
    for (int32_t x = 256; x < 320; ++x) ASSERT_EQ(screen[100 * pitch + x], 0);
    surfacesUnlock(primary);
}

TEST_F(PlatformSurfaces, CloseLeavesFullScreenAndTheWindowShowsBlack) {
    CanvasTarget screen = canvasWindowTarget(window);
    canvasSetPen(screen, 0xFFFFFF);
    canvasSetBrush(screen, 0xFFFFFF);
    // Paints the whole client area white, so that the black found after the close cannot be left
    // over from the start.
    canvasRectangle(screen, 0, 0, 504, 366);
    layerCalls.setFullScreen(true);
    layerCalls.surfacesSetMode(320, 240, 8);
    Surface primary = surfacesCreatePrimary(1);
    surfacesCreate(256, 240, 0);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(canvasGetPixel(screen, 200, 150), 0xFFFFFFu);  // hidden, not lost, while in full screen
    // The mode changes while the primary and another surface still exist, and the close has to
    // cope with that.
    layerCalls.surfacesSetMode(1024, 768, 32);
    layerCalls.surfacesClose();
    layerCalls.surfacesClose();  // nothing held: nothing happens
    EXPECT_EQ(SDL_GetWindowFlags(SDL_GetWindowFromID(platformSdlWindowId())) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(canvasGetPixel(screen, 200, 150), 0u);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(platformSdlWindowId()), &width, &height);
    // The window has its size from before full screen again, with the menu bar on top of the 366
    // client rows.
    EXPECT_EQ(width, 504);
    EXPECT_EQ(height, 366 + kMenuBarHeight);
    // One close record for two calls, since the second found nothing to close.
    const DisplayRecord expected[] = {{SurfacesCall::fullScreen, 1, 0, 0},
                                      {SurfacesCall::setMode, 320, 240, 8},
                                      {SurfacesCall::setMode, 1024, 768, 32},
                                      {SurfacesCall::close, 0, 0, 0}};
    EXPECT_EQ(surfacesRecords(), std::vector<DisplayRecord>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(surfacesCreatePrimary(0), nullptr);  // closed
    ASSERT_TRUE(layerCalls.surfacesOpen());
    // The 16 bits set here do not count outside full screen: depth 0 follows the desktop's 32,
    // although the call still appears as the last record.
    layerCalls.surfacesSetMode(320, 240, 16);  // in a window: recorded only
    surfacesSetDesktopDepthForTests(32);
    int32_t depth = 0;
    surfacesSize(surfacesCreate(16, 16, 0), nullptr, nullptr, &depth);
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(surfacesRecords().back(), (DisplayRecord{SurfacesCall::setMode, 320, 240, 16}));
    canvasDeleteTarget(screen);
}

}  // namespace
