// The renderers called directly: the pattern cache, the row ranges and edge
// cases of the background, the composition order of a frame, and the rule
// that nothing is ever written outside the frame surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "memory/cartridge.h"
#include "ppu/ppu.h"
#include "test_support.h"
#include "video/colour.h"
#include "video/memory_display.h"
#include "video/video.h"

namespace {

constexpr uint8_t kBackdrop = 0x2D;
constexpr uint8_t kColour1 = 0x16;  // background colour 1 of group 0
constexpr uint8_t kColour3 = 0x12;  // background colour 3 of group 0
constexpr uint8_t kSprite1 = 0x14;  // sprite colour 1 of group 0

// Mask values: each layer shown with its left-most columns.
constexpr uint8_t kShowBackground = kMaskBackground | kMaskBackgroundLeft;
constexpr uint8_t kShowSprites = kMaskSprites | kMaskSpritesLeft;
constexpr uint8_t kShowAll = kShowBackground | kShowSprites;

void resetPpu() {
    std::memset(&ppu, 0, sizeof ppu);
    std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
    inFrame = 0;
    ppu.mirroring = 1;
    ppu.ppuMemory[0x3F00] = kBackdrop;
    ppu.ppuMemory[0x3F01] = kColour1;
    ppu.ppuMemory[0x3F03] = kColour3;
    ppu.ppuMemory[0x3F11] = kSprite1;
    buildColourTable16();
}

// Tiles for the cache: 0 blank, 1 solid 1, 2 solid 3.
void solidTiles() {
    std::memset(patternCache, 0, sizeof patternCache);
    for (int p = 0; p < 2; ++p) {
        std::memset(patternCache[p] + 64, 1, 64);
        std::memset(patternCache[p] + 128, 3, 64);
    }
    ppu.patternDirty = 0;
}

// The 8-bit surface, backdrop filled.
class PpuRender : public testing::Test {
protected:
    void SetUp() override {
        resetPpu();
        solidTiles();
        ASSERT_TRUE(memoryDisplayOpen(8));
        clear();
    }
    void TearDown() override {
        memoryDisplayClose();
        releaseImage();
    }
    static void clear() {
        if (frameLock(1)) frameUnlock();
    }
    static uint8_t at(int x, int y) { return memoryDisplaySurface()[y * memoryDisplayPitch() + x]; }
    static void background(int32_t start, int32_t end) {
        ASSERT_NE(frameLock(0), nullptr);
        renderBackgroundLines(start, end);
        frameUnlock();
    }
    // Rows of table 0 full of tile 1; the other storage table of tile 2.
    static void twoTables() {
        std::memset(ppu.ppuMemory + 0x2000, 1, 960);
        std::memset(ppu.ppuMemory + 0x2400, 2, 960);
    }
};

TEST_F(PpuRender, PatternCacheDecodesBothPlanesColumnByColumn) {
    prepareMachine();
    ASSERT_EQ(loadImage(cartridgePath("ppu_background.nes").c_str()), 1);
    ppu.patternDirty = 1;
    rebuildPatternCache();
    EXPECT_EQ(ppu.patternDirty, 0);
    // tile 1 of table 0: top row 3, left column 1, the rest 2; byte c * 8 + r
    const uint8_t* marker = patternCache[0] + 1 * 64;
    EXPECT_EQ(marker[0 * 8 + 0], 3);
    EXPECT_EQ(marker[7 * 8 + 0], 3);
    EXPECT_EQ(marker[0 * 8 + 1], 1);
    EXPECT_EQ(marker[0 * 8 + 7], 1);
    EXPECT_EQ(marker[1 * 8 + 1], 2);
    EXPECT_EQ(marker[7 * 8 + 7], 2);
    // tile 5: left half 1, right half blank; tile $12 of table 1: left column 2
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r) {
            EXPECT_EQ(patternCache[0][5 * 64 + c * 8 + r], c < 4 ? 1 : 0) << c << "," << r;
            EXPECT_EQ(patternCache[1][0x12 * 64 + c * 8 + r], c == 0 ? 2 : 0) << c << "," << r;
        }
}

TEST_F(PpuRender, FrameRebuildsTheCacheOnlyWhenPatternsChanged) {
    prepareMachine();
    ASSERT_EQ(loadImage(cartridgePath("ppu_background.nes").c_str()), 1);
    chrMem[0] = 0x80;  // tile 0, top-left pixel 1
    renderFrame();
    EXPECT_EQ(patternCache[0][0], 0) << "rebuilt without a pattern write";
    ppu.vramAddress = 0x0008;
    ppuWriteRegister(0x2007, 0x80);  // and its second plane: 3
    renderFrame();
    EXPECT_EQ(patternCache[0][0], 3);
    EXPECT_EQ(ppu.patternDirty, 0);
}

struct RowRangeCase {
    int32_t start;
    int32_t end;
    int first;
    int last;  // -1: nothing
};
void PrintTo(const RowRangeCase& c, std::ostream* os) {
    *os << "lines " << c.start << " to " << c.end << " draw ";
    if (c.last < 0)
        *os << "no row";
    else
        *os << "rows " << c.first << " to " << c.last;
}

TEST_F(PpuRender, RowRanges) {
    std::memset(ppu.ppuMemory + 0x2000, 1, 960);
    ppu.ppuRegs[1] = kShowBackground;
    const RowRangeCase cases[] = {{0, 240, 0, 29}, {8, 240, 1, 29},  {240, 240, 0, -1}, {11, 9, 0, -1},
                                  {15, 17, 1, 1},  {-8, 240, 0, -1}, {0, 100000, 0, 29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        clear();
        background(c.start, c.end);
        for (int row = 0; row < 30; ++row)
            EXPECT_EQ(at(100, row * 8) == kColour1, row >= c.first && row <= c.last) << "row " << row;
    }
}

TEST_F(PpuRender, BackgroundNeedsMaskBit3) {
    std::memset(ppu.ppuMemory + 0x2000, 1, 960);
    ppu.ppuRegs[1] = kShowSprites | kMaskBackgroundLeft;  // everything but the background
    background(0, 240);
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 256; x += 5) ASSERT_EQ(at(x, y), kBackdrop) << x << "," << y;
}

struct PlacementCase {
    uint8_t control;
    uint8_t mask;
    uint8_t mirroring;
    uint8_t scrollX;
    uint8_t scrollY;
    int x;
    int y;
    uint8_t colour;
};
void PrintTo(const PlacementCase& c, std::ostream* os) {
    *os << "control $" << std::hex << int(c.control) << ", mask $" << int(c.mask) << std::dec << ", mirroring "
        << int(c.mirroring) << ", scroll (" << int(c.scrollX) << ", " << int(c.scrollY) << "): colour $" << std::hex
        << int(c.colour) << std::dec << " at (" << c.x << ", " << c.y << ")";
}

// The plane around the selected table, at the scroll positions where tiles
// fall off the left and top edges or get cut at the right and bottom.
TEST_F(PpuRender, ScrollPlacesTheFourTables) {
    const PlacementCase cases[] = {
        // no scroll: table 0 exactly
        {0x00, kShowBackground, 1, 0, 0, 0, 0, kColour1},
        {0x00, kShowBackground, 1, 0, 0, 255, 239, kColour1},
        // table 1 selected: its neighbour on the right is table 0
        {0x01, kShowBackground, 1, 0, 0, 0, 0, kColour3},
        {0x01, kShowBackground, 1, 8, 0, 248, 0, kColour1},
        // scroll 3: columns 0-4 backdrop, table 1's column 0 cut to 253-255
        {0x00, kShowBackground, 1, 3, 0, 4, 50, kBackdrop},
        {0x00, kShowBackground, 1, 3, 0, 5, 50, kColour1},
        {0x00, kShowBackground, 1, 3, 0, 252, 50, kColour1},
        {0x00, kShowBackground, 1, 3, 0, 253, 50, kColour3},
        {0x00, kShowBackground, 1, 3, 0, 255, 50, kColour3},
        // left-most hidden and scroll 16: table 1's column 0 leaves a band at 240-247
        {0x00, kMaskBackground, 1, 16, 0, 0, 50, kColour1},
        {0x00, kMaskBackground, 1, 16, 0, 239, 50, kColour1},
        {0x00, kMaskBackground, 1, 16, 0, 240, 50, kBackdrop},
        {0x00, kMaskBackground, 1, 16, 0, 247, 50, kBackdrop},
        {0x00, kMaskBackground, 1, 16, 0, 248, 50, kColour3},
        // scroll 8 down, mirrored horizontally: the lower table's row 0 on lines 232-239
        {0x00, kShowBackground, 0, 0, 8, 50, 231, kColour1},
        {0x00, kShowBackground, 0, 0, 8, 50, 232, kColour3},
        {0x00, kShowBackground, 0, 0, 8, 50, 239, kColour3},
        // scroll 4 down: row 0 at -4 skipped whole
        {0x00, kShowBackground, 0, 0, 4, 50, 3, kBackdrop},
        {0x00, kShowBackground, 0, 0, 4, 50, 4, kColour1},
        // diagonal table with both scrolls
        {0x00, kShowBackground, 0, 200, 200, 60, 50, kColour3},
    };
    for (const auto& c : cases) {
        twoTables();  // with either mirroring, table 0 is tile 1 and the other storage table tile 2
        ppu.ppuRegs[0] = c.control;
        ppu.ppuRegs[1] = c.mask;
        ppu.mirroring = c.mirroring;
        ppu.scrollX = c.scrollX;
        ppu.scrollY = c.scrollY;
        clear();
        background(0, 240);
        EXPECT_EQ(at(c.x, c.y), c.colour) << testing::PrintToString(c);
    }
}

TEST_F(PpuRender, TransparentTilePixelsAreNeverWritten) {
    // colour 0 of every group: ppuMemory $3F04 etc. hold something visible
    for (int g = 0; g < 16; g += 4) ppu.ppuMemory[0x3F00 + g] = 0x30;
    std::memset(ppu.ppuMemory + 0x2000, 0, 0x400);  // tile 0 is blank
    std::memset(ppu.ppuMemory + 0x23C0, 0xFF, 64);
    ppu.ppuRegs[1] = kShowBackground;
    ppu.ppuMemory[0x3F00] = kBackdrop;
    background(0, 240);
    for (int y = 0; y < 240; y += 3)
        for (int x = 0; x < 256; x += 3) ASSERT_EQ(at(x, y), kBackdrop) << x << "," << y;
}

// Behind sprites go under the background drawn in the frame, but over rows a
// split drew earlier.
TEST_F(PpuRender, CompositionOrder) {
    std::memset(ppu.ppuMemory + 0x2000, 1, 960);
    ppu.ppuRegs[1] = kShowAll;
    const uint8_t sprites[][4] = {
        {0, 1, 0x20, 100},    // behind, on tile row 0 (lines 1-8): drawn by the split
        {79, 1, 0x20, 100},   // behind, on tile row 10: drawn by the frame
        {119, 1, 0x00, 100},  // in front
    };
    std::memcpy(ppu.oam, sprites, sizeof sprites);
    ppu.splitStart = 0;
    cpuCyclesRun = 40 * kCyclesPerLine;  // the split draws tile row 0
    ppuWriteRegister(0x2005, 0);
    ASSERT_EQ(ppu.splitStart, 13);
    renderFrame();
    const uint8_t* frame = memoryDisplayPresented();
    ASSERT_NE(frame, nullptr);
    const int32_t pitch = memoryDisplayPitch();
    EXPECT_EQ(frame[4 * pitch + 100], kSprite1) << "behind sprite over a split row";
    EXPECT_EQ(frame[84 * pitch + 100], kColour1) << "behind sprite under the frame's background";
    EXPECT_EQ(frame[124 * pitch + 100], kSprite1) << "front sprite";
    EXPECT_EQ(frame[12 * pitch + 50], kColour1) << "rows from the split line on";
}

struct LayerCase {
    uint8_t mask;
    uint8_t background;  // the colour shown where the background is
    uint8_t sprite;      // and where the sprite is
};
void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << "mask $" << std::hex << int(c.mask) << ": background colour $" << int(c.background) << ", sprite colour $"
        << int(c.sprite) << std::dec;
}

TEST_F(PpuRender, MaskBitsChooseTheLayers) {
    std::memset(ppu.ppuMemory + 0x2000, 1, 960);
    std::memset(ppu.ppuMemory + 0x2000 + 20 * 32, 0, 32);  // tile row 20 blank
    const uint8_t sprite[4] = {159, 1, 0x00, 100};         // lines 160-167, on row 20
    std::memcpy(ppu.oam, sprite, sizeof sprite);
    const LayerCase cases[] = {{0x00, kBackdrop, kBackdrop},
                               {kShowSprites | kMaskBackgroundLeft, kBackdrop, kSprite1},
                               {kShowBackground, kColour1, kBackdrop},
                               {kShowAll, kColour1, kSprite1}};
    for (const auto& c : cases) {
        ppu.ppuRegs[1] = c.mask;
        clear();
        renderFrame();
        const uint8_t* frame = memoryDisplayPresented();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame[50 * memoryDisplayPitch() + 50], c.background) << testing::PrintToString(c);
        EXPECT_EQ(frame[163 * memoryDisplayPitch() + 103], c.sprite) << testing::PrintToString(c);
    }
}

TEST_F(PpuRender, FrameStatusBits) {
    ppu.ppuRegs[2] = kStatusSprite0;
    renderFrame();
    EXPECT_EQ(ppu.ppuRegs[2], kStatusVblank);
    ppu.ppuRegs[2] |= kStatusSprite0;
    ppu.scrollToggle = 1;
    endFrame();
    EXPECT_EQ(ppu.ppuRegs[2], 0x00);
    EXPECT_EQ(ppu.scrollToggle, 1);  // only the picture resets it
    ppu.ppuMemory[0x3F00] = 0x30;
    endFrame();
    EXPECT_EQ(at(128, 120), 0x30) << "filled with the backdrop of this moment";
}

// ---- nothing outside the surface ----

// A display of our own: exactly the bytes of its lines, no slack, so that
// AddressSanitizer sees any stray write; optionally bottom-up (negative
// pitch), narrower than a frame line, or failing every lock.
struct TightDisplay {
    std::vector<uint8_t> buffer;
    int32_t pitch = 0;
    bool bottomUp = false;
    bool failLock = false;
    int locks = 0;
    int unlocks = 0;
    int presents = 0;
} tight;

bool tightLock(uint8_t** pixels, int32_t* pitch) {
    if (tight.failLock) return false;
    ++tight.locks;
    *pixels = tight.bottomUp ? tight.buffer.data() + 239 * size_t(tight.pitch) : tight.buffer.data();
    *pitch = tight.bottomUp ? -tight.pitch : tight.pitch;
    return true;
}
void tightUnlock() { ++tight.unlocks; }
void tightPresent() { ++tight.presents; }
void tightFill(uint32_t) {}
const DisplayOps kTightOps = {tightLock, tightUnlock, tightPresent, tightFill};

void openTight(uint16_t depth, int32_t pitch, bool bottomUp) {
    tight = TightDisplay{};
    tight.pitch = pitch;
    tight.bottomUp = bottomUp;
    tight.buffer.assign(240 * size_t(pitch), 0xEE);
    frameDisplay = &kTightOps;
    frameTarget.depth = depth;
    selectRenderRoutines(depth, 0);
}

class PpuBounds : public testing::TestWithParam<uint16_t> {
protected:
    void SetUp() override {
        resetPpu();
        // Every pixel of every tile opaque, so every position is written.
        std::memset(patternCache, 3, sizeof patternCache);
        std::memset(ppu.ppuMemory + 0x2000, 5, 0x800);
        std::memset(ppu.ppuMemory + 0x3F00, 0x30, 0x20);
    }
    void TearDown() override {
        frameDisplay = nullptr;
        memoryDisplayClose();
    }
    static int bytes() { return bytesPerPixel(GetParam()); }

    static void everySprite() {
        ASSERT_NE(frameLock(0), nullptr);
        for (uint8_t mask : {uint8_t(0), kMaskSpritesLeft}) {
            ppu.ppuRegs[1] = mask;
            for (int attributes : {0x00, 0x40, 0x80, 0xC0})
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x)
                        renderRoutines.drawSprite(uint8_t(y), uint8_t(x), 1, uint8_t(attributes), 0, passFront);
        }
        for (int y = 0; y < 256; y += 3) drawSpritePair(uint8_t(y), uint8_t(y), 1, 0x80, passFront);
        frameUnlock();
    }
    static void everyScroll() {
        const uint8_t scrolls[] = {0, 1, 7, 8, 9, 232, 239, 240, 247, 248, 255};
        ASSERT_NE(frameLock(0), nullptr);
        for (uint8_t control = 0; control < 4; ++control)
            for (uint8_t sx : scrolls)
                for (uint8_t sy : scrolls) {
                    ppu.ppuRegs[0] = control;
                    ppu.ppuRegs[1] = (sx & 1) ? kMaskBackground : kShowBackground;
                    ppu.scrollX = sx;
                    ppu.scrollY = sy;
                    renderBackgroundLines(0, 240);
                }
        // The tile routine itself, with placements the renderer never asks for.
        for (uint8_t sx : {0, 3, 255})
            for (uint8_t sy : {0, 5, 255}) {
                ppu.scrollX = sx;
                ppu.scrollY = sy;
                for (int code = 0; code < 4; ++code)
                    for (int row = 0; row < 256; row += 5)
                        for (int column = 0; column < 256; column += 3)
                            renderRoutines.drawTile(uint8_t(code), uint8_t(row), uint8_t(row), uint8_t(column), 1);
            }
        frameUnlock();
    }
};

TEST_P(PpuBounds, MemoryDisplayGuardsSurviveEveryPlacement) {
    ASSERT_TRUE(memoryDisplayOpen(GetParam()));
    everySprite();
    everyScroll();
    EXPECT_TRUE(memoryDisplayGuardsIntact());
    // and the last pixel of the frame was reached
    uint32_t last = 0;
    std::memcpy(&last, memoryDisplaySurface() + 239 * memoryDisplayPitch() + 255 * bytes(), bytes());
    EXPECT_EQ(last, GetParam() == 8 ? 0x30u : GetParam() == 16 ? colourTable16[0x30] : colourTable32[0x30]);
}

TEST_P(PpuBounds, TightSurfaceBothWaysUp) {
    for (bool bottomUp : {false, true}) {
        openTight(GetParam(), 256 * bytes(), bottomUp);
        everySprite();
        everyScroll();
        // The top-left and bottom-right pixels were written, in the right place.
        const size_t topLeft = bottomUp ? 239 * size_t(tight.pitch) : 0;
        const size_t bottomRight = (bottomUp ? 0 : 239 * size_t(tight.pitch)) + 255 * bytes();
        EXPECT_NE(tight.buffer[topLeft], 0xEE) << "bottom-up " << bottomUp;
        EXPECT_NE(tight.buffer[bottomRight], 0xEE) << "bottom-up " << bottomUp;
    }
}

// A bottom-up surface shows the same picture as a top-down one.
TEST_P(PpuBounds, BottomUpSurfaceShowsTheSamePicture) {
    std::vector<uint8_t> pictures[2];
    for (bool bottomUp : {false, true}) {
        openTight(GetParam(), 256 * bytes(), bottomUp);
        for (int i = 0; i < 0x3C0; ++i) ppu.ppuMemory[0x2000 + i] = uint8_t(i % 3);  // tiles 0, 1, 2
        std::memset(patternCache, 0, sizeof patternCache);
        for (int i = 0; i < 64; ++i) patternCache[0][64 + i] = uint8_t(i % 4);
        ppu.ppuMemory[0x3F02] = 0x1A;
        ppu.ppuMemory[0x3F03] = 0x12;
        ppu.ppuMemory[0x3F00] = kBackdrop;
        ppu.ppuRegs[1] = kShowAll;
        ppu.scrollX = 13;
        ppu.scrollY = 21;
        const uint8_t sprite[4] = {100, 1, 0x40, 250};
        std::memcpy(ppu.oam, sprite, 4);
        renderFrame();
        std::vector<uint8_t>& picture = pictures[bottomUp];
        const size_t line = size_t(tight.pitch);
        for (int y = 0; y < 240; ++y) {
            const size_t row = bottomUp ? size_t(239 - y) : size_t(y);
            picture.insert(picture.end(), tight.buffer.begin() + row * line, tight.buffer.begin() + (row + 1) * line);
        }
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST_P(PpuBounds, NarrowLinesAreNotDrawnInto) {
    openTight(GetParam(), 200 * bytes(), false);
    ppu.ppuRegs[1] = kShowAll;
    std::memset(ppu.oam, 0, sizeof ppu.oam);
    renderFrame();
    for (uint8_t b : tight.buffer) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(ppu.ppuRegs[2], kStatusVblank);
    EXPECT_EQ(tight.locks, tight.unlocks);
    EXPECT_EQ(tight.presents, 1);
}

TEST_P(PpuBounds, FailedLockDrawsNothingButTheFrameGoesOn) {
    openTight(GetParam(), 256 * bytes(), false);
    tight.failLock = true;
    ppu.ppuRegs[1] = kShowAll;
    ppu.ppuRegs[2] = kStatusSprite0;
    ppu.scrollToggle = 1;
    std::memset(ppu.oam, 0, sizeof ppu.oam);
    renderFrame();
    EXPECT_EQ(tight.unlocks, 0) << "nothing to unlock";
    EXPECT_EQ(tight.presents, 1);
    EXPECT_EQ(ppu.ppuRegs[2], kStatusVblank);
    EXPECT_EQ(ppu.scrollToggle, 0);
    cpuCyclesRun = 100 * kCyclesPerLine;
    ppuWriteRegister(0x2005, 6);  // a split without a surface
    EXPECT_EQ(ppu.splitStart, 20);
    endFrame();
    EXPECT_EQ(ppu.ppuRegs[2], 0x00);
    for (uint8_t b : tight.buffer) ASSERT_EQ(b, 0xEE);
}

TEST(PpuNoDisplay, FrameSequenceRunsWithoutDisplay) {
    resetPpu();
    frameDisplay = nullptr;
    ppu.ppuRegs[1] = kShowAll;
    ppu.patternDirty = 0;
    renderFrame();
    EXPECT_EQ(ppu.ppuRegs[2], kStatusVblank);
    endFrame();
    EXPECT_EQ(ppu.ppuRegs[2], 0x00);
}

INSTANTIATE_TEST_SUITE_P(Depths, PpuBounds, testing::Values(8, 16, 24, 32), depthName);

}  // namespace
