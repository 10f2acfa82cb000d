/*
 * Exercises the display path from palette tables to presented frame, against a display held in
 * memory. The table tests call the builders and compare entries with masterPalette; the selection
 * tests check which routines a depth puts in renderRoutines. The display tests then open a
 * surface, lock it with frameLock, unlock it, present it, and read the result back as raw surface
 * bytes or as the colour shown. frameTarget, renderRoutines, the colour tables and ppu memory are
 * globals shared by the tests, so the fixture resets what its tests depend on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ppu/ppu.h"
#include "test_support.h"
#include "video/colour.h"
#include "video/memory_display.h"
#include "video/video.h"

namespace {

void setBackdrop(uint8_t v) { ppu.ppuMemory[0x3F00] = v; }

// Packs red, green and blue as 0xRRGGBB, so entry 0x16, with F8 38 00, gives 0xF83800.
uint32_t masterRgb(int n) {
    return uint32_t(masterPalette[n][0]) << 16 | uint32_t(masterPalette[n][1]) << 8 | masterPalette[n][2];
}

// The pixel value at (x, y) of the live surface, whatever its size.
uint32_t surfacePixel(int x, int y) {
    const int bytes = bytesPerPixel(frameTarget.depth);
    const uint8_t* p = memoryDisplaySurface() + y * memoryDisplayPitch() + x * bytes;
    // Starts at zero because memcpy fills just the bytes of one pixel; at 8 or 16 bits the rest
    // must stay zero for the comparison with a whole number.
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

// Copies 240 lines at full pitch, so a comparison of two copies also covers the bytes past the
// visible columns.
std::vector<uint8_t> surfaceCopy() {
    const uint8_t* s = memoryDisplaySurface();
    return std::vector<uint8_t>(s, s + 240 * memoryDisplayPitch());
}

const uint8_t kBlackEntries[] = {0x0D, 0x0E, 0x0F, 0x1D, 0x1E, 0x1F, 0x2E, 0x2F, 0x3E, 0x3F};

TEST(VideoColourTables, SixteenBitWorkedValues) {
    // The table is dirtied first, so the zeros expected below must have been written by the
    // builder and not left over.
    std::memset(colourTable16, 0xAB, sizeof colourTable16);
    buildColourTable16();
    // Worked for 0x16, which is F8 38 00: red F8 >> 3 = 1F, green 38 >> 2 = 0E, blue 0, so 1F <<
    // 11 | 0E << 5 = 0xF9C0.
    const struct {
        uint8_t index;
        uint16_t pixel;
    } cases[] = {{0x00, 0x7BEF}, {0x16, 0xF9C0}, {0x20, 0xFFDF}, {0x30, 0xFFFF}, {0x01, 0x001F}};
    for (const auto& c : cases) EXPECT_EQ(colourTable16[c.index], c.pixel) << int(c.index);
    for (uint8_t n : kBlackEntries) EXPECT_EQ(colourTable16[n], 0) << int(n);
    for (int n = 64; n < 256; ++n) EXPECT_EQ(colourTable16[n], 0) << n;
}

TEST(VideoColourTables, MasterPaletteSpotColours) {
    for (uint8_t n : kBlackEntries) EXPECT_EQ(masterRgb(n), 0u) << int(n);
    EXPECT_EQ(masterRgb(0x2D), 0x787878u);
    EXPECT_EQ(masterRgb(0x3D), 0xF8D8F8u);
    EXPECT_EQ(masterRgb(0x16), 0xF83800u);
    EXPECT_EQ(masterRgb(0x3C), 0x00FFFFu);
}

TEST(VideoColourTables, ThirtyTwoBitLayout) {
    // In memory: blue, green, red, then a zero byte.
    uint8_t bytes[4];
    std::memcpy(bytes, &colourTable32[0x16], 4);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x38);
    EXPECT_EQ(bytes[2], 0xF8);
    EXPECT_EQ(bytes[3], 0x00);
    // The four bytes above, read as one little-endian number, are 0x00RRGGBB, so an entry can be
    // compared directly with masterRgb.
    for (int n = 0; n < 64; ++n) EXPECT_EQ(colourTable32[n], masterRgb(n)) << n;
    for (int n = 64; n < 256; ++n) EXPECT_EQ(colourTable32[n], 0u) << n;
}

TEST(VideoColourTables, HardwarePalette) {
    // As with the 16-bit table, the 0x77 filling proves that the entries from 64 on are cleared by
    // the builder.
    std::memset(hardwarePalette, 0x77, sizeof hardwarePalette);
    buildHardwarePalette();
    for (int n = 0; n < 64; ++n) {
        const PaletteEntry& e = hardwarePalette[n];
        EXPECT_EQ(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue, masterRgb(n)) << n;
        EXPECT_EQ(e.peFlags, PC_NOCOLLAPSE) << n;
    }
    for (int n = 64; n < 256; ++n) {
        const PaletteEntry& e = hardwarePalette[n];
        EXPECT_EQ(e.peRed | e.peGreen | e.peBlue | e.peFlags, 0) << n;
    }
}

// Has an address that selection has no reason to store, so finding it in the slot afterwards shows
// that the slot was left alone.
void sentinelFill() {}

TEST(VideoRoutineSelection, ByDepth) {
    const struct {
        uint16_t depth;
        DrawSpriteRoutine sprite;
        DrawTileRoutine tile;
        FillBackdropRoutine fill;
    } cases[] = {
        {8, drawSprite8, drawTile8, fillBackdrop8},
        {16, drawSprite16, drawTile16, fillBackdrop16},
        {24, drawSprite32, drawTile32, fillBackdrop32},
        {32, drawSprite32, drawTile32, fillBackdrop32},
    };
    for (const auto& c : cases) {
        // Cleared for each depth, so a routine left by the previous case cannot make this one
        // pass.
        renderRoutines = {nullptr, nullptr, nullptr};
        selectRenderRoutines(c.depth, 0);
        EXPECT_EQ(renderRoutines.drawSprite, c.sprite) << c.depth;
        EXPECT_EQ(renderRoutines.drawTile, c.tile) << c.depth;
        EXPECT_EQ(renderRoutines.fillBackdrop, c.fill) << c.depth;
        // With 1 as the second argument the fill slot gets the blit whatever the depth, while the
        // tile routine still follows the depth.
        selectRenderRoutines(c.depth, 1);
        EXPECT_EQ(renderRoutines.drawTile, c.tile) << c.depth;
        EXPECT_EQ(renderRoutines.fillBackdrop, fillBackdropBlit) << c.depth;
    }
}

TEST(VideoRoutineSelection, UnknownDepthKeepsTheSlots) {
    for (uint16_t depth : {0, 15, 33}) {
        // The slots are a deliberate mix that no depth selects, so a write to one of them would
        // show.
        renderRoutines = {drawSprite16, drawTile8, sentinelFill};
        selectRenderRoutines(depth, 0);
        EXPECT_EQ(renderRoutines.drawSprite, drawSprite16);
        EXPECT_EQ(renderRoutines.drawTile, drawTile8);
        EXPECT_EQ(renderRoutines.fillBackdrop, sentinelFill);
    }
    EXPECT_FALSE(memoryDisplayOpen(15));
}

class VideoDisplay : public ::testing::Test {
protected:
    // Closes any display an earlier test left open and empties the slots, so the routines a test
    // finds come from its own memoryDisplayOpen or selection call.
    void SetUp() override {
        memoryDisplayClose();
        renderRoutines = {nullptr, nullptr, nullptr};
        buildColourTable16();
        setBackdrop(0);
    }
    void TearDown() override { memoryDisplayClose(); }
};

TEST_F(VideoDisplay, NoDisplayLocksNothing) {
    // A non-null pointer is planted so that the null expected after the failed lock must come from
    // frameLock itself.
    frameTarget.pixels = reinterpret_cast<uint8_t*>(&frameTarget);  // stale
    selectRenderRoutines(32, 0);
    EXPECT_EQ(frameLock(1), nullptr);
    EXPECT_EQ(frameTarget.pixels, nullptr);
    // These three calls must also be harmless with no display open.
    frameUnlock();
    framePresent();
    fillBackdropBlit();
    EXPECT_EQ(frameTarget.pixels, nullptr);
}

TEST_F(VideoDisplay, LockUnlockAndPresent) {
    ASSERT_TRUE(memoryDisplayOpen(16));
    EXPECT_EQ(memoryDisplayPresented(), nullptr);
    uint8_t* p = frameLock(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, memoryDisplaySurface());
    EXPECT_EQ(frameTarget.pitch, memoryDisplayPitch());
    // The pitch must exceed 256 two-byte pixels, which leaves room for guard bytes and catches
    // code that takes the width for the pitch.
    EXPECT_GT(frameTarget.pitch, 256 * 2);
    EXPECT_EQ(frameLock(0), nullptr) << "a locked surface cannot be locked again";
    frameUnlock();
    EXPECT_EQ(frameTarget.pixels, nullptr);

    p = frameLock(0);
    ASSERT_NE(p, nullptr);
    const uint16_t red = colourTable16[0x16];
    // Pixel (5, 7) lies seven whole lines and ten bytes into the surface, two bytes to a pixel.
    std::memcpy(p + 7 * frameTarget.pitch + 5 * 2, &red, 2);
    framePresent();  // busy: not shown
    EXPECT_EQ(memoryDisplayPresentCount(), 0u);
    frameUnlock();
    framePresent();
    EXPECT_EQ(memoryDisplayPresentCount(), 1u);
    ASSERT_NE(memoryDisplayPresented(), nullptr);
    EXPECT_EQ(memoryDisplayRgb(5, 7), 0xFF3800u);  // 5-6-5 widened back to 8 bits
    // Backdrop entry 0 is grey (0x7BEF), so black beside the red pixel also shows that
    // frameLock(0) did not fill the surface.
    EXPECT_EQ(memoryDisplayRgb(6, 7), 0u);
    EXPECT_TRUE(memoryDisplayGuardsIntact());
}

TEST_F(VideoDisplay, EmptyFillSlotIsNotCalled) {
    ASSERT_TRUE(memoryDisplayOpen(32));
    // Emptied after the open, because opening selects the routines and would fill the slot again.
    renderRoutines.fillBackdrop = nullptr;
    EXPECT_NE(frameLock(1), nullptr);
    frameUnlock();
}

TEST_F(VideoDisplay, TwentyFourBitsUseAThirtyTwoBitSurface) {
    ASSERT_TRUE(memoryDisplayOpen(24));
    EXPECT_EQ(frameTarget.depth, 24);
    EXPECT_EQ(renderRoutines.fillBackdrop, fillBackdrop32);
    EXPECT_GE(memoryDisplayPitch(), 256 * 4);
    setBackdrop(0x16);
    frameLock(1);
    frameUnlock();
    framePresent();
    // The last and the first pixel of the 256 by 240 frame; a fill that stepped three bytes a
    // pixel would not reach the far corner.
    EXPECT_EQ(memoryDisplayRgb(255, 239), 0xF83800u);
    EXPECT_EQ(memoryDisplayRgb(0, 0), 0xF83800u);
    EXPECT_TRUE(memoryDisplayGuardsIntact());
}

class VideoFill : public VideoDisplay, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(VideoFill, SoftwareFillCoversTheFrame) {
    const uint16_t depth = GetParam();
    ASSERT_TRUE(memoryDisplayOpen(depth));
    setBackdrop(0x16);
    EXPECT_EQ(frameLock(1), memoryDisplaySurface());
    frameUnlock();
    EXPECT_FALSE(memoryDisplayLocked());
    // An 8-bit surface holds the palette index itself; the deeper ones hold the colour already
    // looked up.
    const uint32_t expected = depth == 8 ? 0x16u : depth == 16 ? colourTable16[0x16] : colourTable32[0x16];
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(surfacePixel(x, y), expected) << x << "," << y;
    // At 8 bits every byte up to the pitch is cleared; at 16 and 32 bits the
    // bytes past column 255 are guarded and must be as they were.
    if (depth == 8) {
        for (int y = 0; y < 240; ++y)
            for (int x = 256; x < memoryDisplayPitch(); ++x) ASSERT_EQ(surfacePixel(x, y), 0x16u);
    }
    EXPECT_TRUE(memoryDisplayGuardsIntact());
    framePresent();
    // 5-6-5 keeps five bits of red: F8 comes back as full intensity.
    EXPECT_EQ(memoryDisplayRgb(128, 120), depth == 16 ? 0xFF3800u : 0xF83800u);
}

TEST_P(VideoFill, HighBackdropBytesShowBlack) {
    const uint16_t depth = GetParam();
    ASSERT_TRUE(memoryDisplayOpen(depth));
    // 0x40 is the first index past the 64 master colours. At 8 bits the index is stored unchanged
    // and its hardware palette entry is black; at the other depths the table entry is already 0.
    setBackdrop(0x40);
    frameLock(1);
    frameUnlock();
    EXPECT_EQ(surfacePixel(3, 3), depth == 8 ? 0x40u : 0u);
    framePresent();
    EXPECT_EQ(memoryDisplayRgb(3, 3), 0u);
}

TEST_P(VideoFill, BlitFillGivesTheSoftwarePixel) {
    const uint16_t depth = GetParam();
    ASSERT_TRUE(memoryDisplayOpen(depth, 0));
    setBackdrop(0x2D);
    frameLock(1);
    frameUnlock();
    // Copied before the second open, which sets up the display anew.
    const std::vector<uint8_t> software = surfaceCopy();

    ASSERT_TRUE(memoryDisplayOpen(depth, 1));
    EXPECT_EQ(renderRoutines.fillBackdrop, fillBackdropBlit);
    frameLock(1);
    frameUnlock();
    const std::vector<uint8_t> blit = surfaceCopy();
    const int bytes = bytesPerPixel(depth);
    // Both copies are indexed with the current pitch, so the two opens must give the same one.
    // Only the 256 visible columns are compared, since the 8-bit software fill also writes beyond
    // them.
    for (int y = 0; y < 240; ++y)
        ASSERT_EQ(std::memcmp(&software[y * memoryDisplayPitch()], &blit[y * memoryDisplayPitch()], 256 * bytes), 0)
            << "line " << y;
    EXPECT_TRUE(memoryDisplayGuardsIntact());
}

TEST_P(VideoFill, FailedLockWritesNothing) {
    const uint16_t depth = GetParam();
    ASSERT_TRUE(memoryDisplayOpen(depth));
    const std::vector<uint8_t> before = surfaceCopy();
    // The backdrop is set to a visible colour, so a fill that ran despite the failed lock would
    // change the surface.
    setBackdrop(0x16);
    memoryDisplayFailLocks(true);
    EXPECT_EQ(frameLock(1), nullptr);
    EXPECT_EQ(frameTarget.pixels, nullptr);
    frameUnlock();
    EXPECT_EQ(surfaceCopy(), before);
    EXPECT_TRUE(memoryDisplayGuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(VideoDepths, VideoFill, ::testing::Values(8, 16, 24, 32), depthName);

}  // namespace
