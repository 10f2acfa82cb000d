// Whole frames of the test cartridges through the real frame sequence, with
// the presented picture checked pixel by pixel at every depth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/log.h"
#include "driver/machine.h"
#include "memory/memory_map.h"
#include "ppu/console_picture.h"
#include "ppu/ppu.h"
#include "test_support.h"
#include "video/colour.h"
#include "video/memory_display.h"
#include "video/video.h"

namespace {

// The palette of tests/cartridges/ppu_common.inc.
constexpr uint8_t kBackdrop = 0x2D;
constexpr uint8_t kBg[4][4] = {
    {0x2D, 0x16, 0x1A, 0x12}, {0x2D, 0x06, 0x0A, 0x02}, {0x2D, 0x26, 0x2A, 0x22}, {0x2D, 0x36, 0x3A, 0x32}};
constexpr uint8_t kSp[4][4] = {
    {0x2D, 0x14, 0x18, 0x1C}, {0x2D, 0x04, 0x08, 0x0C}, {0x2D, 0x24, 0x28, 0x2C}, {0x2D, 0x34, 0x38, 0x3C}};

// A screen position and the NES colour expected there.
struct Dot {
    int x;
    int y;
    uint8_t colour;
};

// What a colour must look like in the surface, worked out from the master
// palette rather than from the tables the renderer uses.
uint32_t expectedPixel(uint8_t colour, uint16_t depth) {
    const uint32_t r = masterPalette[colour][0], g = masterPalette[colour][1], b = masterPalette[colour][2];
    if (depth == 8) return colour;
    if (depth == 16) return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
    return (r << 16) | (g << 8) | b;
}

class PpuFrames : public testing::TestWithParam<uint16_t> {
protected:
    void TearDown() override {
        headlessStop();
        closeLog();
    }

    // A session as the program starts one, with the scenario byte in RAM.
    void start(const char* cartridge, uint8_t scenario = 0) {
        ASSERT_TRUE(headlessLoad(cartridgePath(cartridge).c_str())) << cartridge;
        cpuMemory[0x00F0] = scenario;
        ASSERT_TRUE(headlessStart(GetParam()));
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) emulateFrame();
    }

    static uint32_t presented(int x, int y) {
        const int bytes = bytesPerPixel(GetParam());
        uint32_t v = 0;
        std::memcpy(&v, memoryDisplayPresented() + y * memoryDisplayPitch() + x * bytes, bytes);
        return v;
    }

    template <size_t N>
    static void expectDots(const Dot (&dots)[N], const char* what) {
        ASSERT_NE(memoryDisplayPresented(), nullptr);
        for (const Dot& d : dots)
            EXPECT_EQ(presented(d.x, d.y), expectedPixel(d.colour, GetParam()))
                << what << " at (" << d.x << ", " << d.y << ")";
        EXPECT_TRUE(memoryDisplayGuardsIntact());
    }
};

// ---- background ----

// Table 0 of marker tiles: top row 3, left column 1, the rest 2.
TEST_P(PpuFrames, AttributeQuadrantsAndMarkerPixels) {
    start("ppu_background.nes", 0);
    frames(2);
    const Dot dots[] = {
        // $23C0 = $E4: groups 0, 1 on top, 2, 3 below, each 2 x 2 tiles
        {0, 0, kBg[0][3]},
        {0, 1, kBg[0][1]},
        {1, 1, kBg[0][2]},
        {15, 15, kBg[0][2]},
        {16, 1, kBg[1][1]},
        {17, 2, kBg[1][2]},
        {31, 0, kBg[1][3]},
        {3, 16, kBg[2][3]},
        {8, 20, kBg[2][1]},
        {20, 20, kBg[3][2]},
        {31, 31, kBg[3][2]},
        // the next byte, $23C1, is 0
        {32, 0, kBg[0][3]},
        // $23C9 = $4E, rows 4-7 and columns 4-7: groups 2, 3 on top, 0, 1 below
        {34, 34, kBg[2][2]},
        {50, 34, kBg[3][2]},
        {34, 50, kBg[0][2]},
        {50, 50, kBg[1][2]},
        // the blank tile at row 5, column 5 leaves the backdrop
        {42, 42, kBackdrop},
        {40, 47, kBackdrop},
        // the last tile row and column
        {255, 239, kBg[0][2]},
        {0, 239, kBg[0][1]},
        {248, 232, kBg[0][3]},
    };
    expectDots(dots, "no scroll");
}

TEST_P(PpuFrames, LeftMostBackgroundHidden) {
    start("ppu_background.nes", 1);
    frames(2);
    const Dot dots[] = {
        {0, 0, kBackdrop}, {7, 100, kBackdrop}, {7, 239, kBackdrop}, {8, 0, kBg[0][3]},
        {8, 1, kBg[0][1]}, {9, 1, kBg[0][2]},   {16, 1, kBg[1][1]},
    };
    expectDots(dots, "left-most hidden");
}

// The scroll (3, 8) is set in the vertical blank at line 0: the split line
// becomes 8, so every later frame draws from tile row 1 on.
TEST_P(PpuFrames, ScrollSkipsTilesCutOffLeftAndTop) {
    start("ppu_background.nes", 2);
    frames(3);
    EXPECT_EQ(ppu.scrollX, 3);
    EXPECT_EQ(ppu.scrollY, 8);
    EXPECT_EQ(ppu.splitStart, 8);
    const Dot dots[] = {
        // column 0 of table 0 at x = -3 is skipped whole: columns 0-4 stay backdrop
        {0, 0, kBackdrop},
        {4, 100, kBackdrop},
        // tile (column 1, row 1) is the first one drawn, at (5, 0)
        {5, 0, kBg[0][3]},
        {5, 1, kBg[0][1]},
        {6, 1, kBg[0][2]},
        {13, 8, kBg[3][3]},  // tile (2, 2) of group 3
        // column 31 ends at 252; column 0 of table 1 is cut to 253-255
        {252, 10, kBg[0][2]},
        {253, 10, kBg[0][3]},
        {255, 10, kBg[0][3]},
        {255, 231, kBg[0][3]},
        // row 29 ends on line 231; row 0 of the lower table would be on 232-239
        // but rows start at 1 after the split
        {100, 231, kBg[0][2]},
        {100, 232, kBackdrop},
        {255, 239, kBackdrop},
    };
    expectDots(dots, "scroll 3, 8");
}

// ---- sprites ----

TEST_P(PpuFrames, SpritesEdgesFlipsAndPriority) {
    start("ppu_sprites.nes", 0);
    frames(2);
    const Dot dots[] = {
        // front sprite over an opaque background tile
        {80, 80, kSp[0][3]},
        {83, 83, kSp[0][3]},
        {87, 87, kSp[0][3]},
        {88, 83, kBackdrop},
        {83, 88, kBackdrop},
        // behind: hidden by opaque background, shown over the backdrop and
        // through the blank half of a tile
        {115, 83, kBg[0][1]},
        {147, 83, kSp[1][3]},
        {177, 83, kBg[0][1]},
        {181, 83, kSp[2][3]},
        // flipped horizontally: its only column lands at X + 7
        {47, 120, kSp[0][2]},
        {47, 127, kSp[0][2]},
        {40, 120, kBackdrop},
        {46, 120, kBackdrop},
        {47, 119, kBackdrop},
        {47, 128, kBackdrop},
        // entry 10 covers entry 6
        {63, 143, kSp[3][2]},
        // Y = 232, X = 250: lines 233-239 and columns 250-255 only
        {250, 233, kSp[1][3]},
        {255, 239, kSp[1][3]},
        {249, 233, kBackdrop},
        {255, 232, kBackdrop},
        // Y = 233 is not drawn at all
        {100, 234, kBackdrop},
        {100, 239, kBackdrop},
        // Y = 0 covers lines 1-8
        {200, 0, kBackdrop},
        {200, 1, kSp[2][3]},
        {207, 8, kSp[2][3]},
        {200, 9, kBackdrop},
        // left-most columns shown for both
        {3, 43, kBg[0][1]},
        {8, 43, kBg[0][1]},
        {0, 60, kSp[0][1]},
        {7, 67, kSp[0][1]},
        {1, 70, kSp[0][1]},
        {8, 77, kSp[0][1]},
        {0, 70, kBackdrop},
        {2, 80, kSp[0][1]},
    };
    expectDots(dots, "8 x 8 sprites");
}

TEST_P(PpuFrames, DmaFromPageTwoFillsOamFromItsStart) {
    start("ppu_sprites.nes", 0);
    frames(1);
    EXPECT_EQ(std::memcmp(ppu.oam, cpuMemory + 0x0200, 256), 0);
    EXPECT_EQ(ppu.oam[4 * 13 + 3], 200);  // entry 13's X, not shifted by the OAM address
    EXPECT_EQ(ppu.ppuRegs[3], 0x80);      // the OAM address is left as it was
}

TEST_P(PpuFrames, LeftMostSpritesHiddenInNineColumns) {
    start("ppu_sprites.nes", 1);
    frames(2);
    const Dot dots[] = {
        // background column 0 hidden, column 1 shown
        {3, 43, kBackdrop},
        {8, 43, kBg[0][1]},
        // X = 0 and X = 1: hidden entirely (columns up to 8)
        {0, 60, kBackdrop},
        {7, 67, kBackdrop},
        {1, 70, kBackdrop},
        {8, 77, kBackdrop},
        // X = 2: only its right-most column, screen column 9, shows
        {2, 80, kBackdrop},
        {8, 80, kBackdrop},
        {9, 80, kSp[0][1]},
        {9, 87, kSp[0][1]},
        // elsewhere nothing changes
        {83, 83, kSp[0][3]},
    };
    expectDots(dots, "left-most hidden");
}

// 8 x 16: tile 7 of table 0 on top (its top row 1), tile 7 of table 1 below
// (its top row 2), whatever $2000 bit 3 says.
TEST_P(PpuFrames, TallSpritesFlipEachHalfInPlace) {
    start("ppu_sprites.nes", 2);
    frames(2);
    const Dot dots[] = {
        {30, 50, kSp[0][1]},
        {37, 50, kSp[0][1]},
        {30, 51, kBackdrop},
        {30, 57, kBackdrop},
        {30, 58, kSp[0][2]},
        {30, 59, kBackdrop},
        {30, 65, kBackdrop},
        // flipped vertically: each half upside down, the halves in their places
        {60, 50, kBackdrop},
        {60, 57, kSp[1][1]},
        {60, 58, kBackdrop},
        {60, 65, kSp[1][2]},
        // Y = $F8: the top half is hidden, the bottom half wraps to Y = 0
        {90, 0, kBackdrop},
        {90, 1, kSp[2][2]},
        {90, 2, kBackdrop},
    };
    expectDots(dots, "8 x 16 sprites");
}

// ---- scroll split ----

TEST_P(PpuFrames, MidFrameSplitDrawsRowsAboveUnscrolledAndLogs) {
    ScratchDirectory dir;
    openLog();
    start("ppu_split.nes");
    frames(2);
    const Dot split[] = {
        // tile rows 0 and 1 were drawn at the split, without scroll
        {0, 0, kBg[0][3]},
        {0, 9, kBg[0][1]},
        {0, 15, kBg[0][1]},
        {252, 5, kBg[0][2]},
        // from line 16 on with scroll 4
        {0, 16, kBackdrop},
        {3, 100, kBackdrop},
        {4, 16, kBg[0][3]},
        {4, 17, kBg[0][1]},
        {5, 17, kBg[0][2]},
        {251, 20, kBg[0][2]},
        {252, 20, kBg[0][3]},
        {255, 20, kBg[0][3]},
    };
    expectDots(split, "frame of the split");

    frames(1);
    EXPECT_EQ(ppu.splitStart, 17);
    const Dot after[] = {
        // no split this frame: nothing draws tile rows 0 and 1
        {0, 0, kBackdrop},
        {100, 15, kBackdrop},
        {4, 16, kBg[0][3]},
        {252, 20, kBg[0][3]},
    };
    expectDots(after, "frame after the split");

    closeLog();
    // Line 72-79 of frame 2 is tile row 9; then the value written.
    EXPECT_EQ(readFile("Log.txt"), std::vector<uint8_t>({'9', ' ', '4', '\n'}));
}

// ---- registers seen by a game ----

TEST_P(PpuFrames, GameSeesReadBufferPaletteAndStatus) {
    // Sprite memory outlives a session, as RAM does. This one follows a game
    // that moved every sprite off the screen: with sprite 0's X at 255 no
    // register write sets the sprite-0 bit, which would hide what the status
    // reads are about.
    ASSERT_TRUE(headlessLoad(cartridgePath("ppu_status.nes").c_str()));
    std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
    ASSERT_TRUE(headlessStart(GetParam()));
    frames(4);
    const struct {
        uint16_t address;
        uint8_t value;
        const char* what;
    } reads[] = {
        {0x0300, 0xFF, "first $2007 read after a reset"},
        {0x0301, 0x11, "delayed by one read"},
        {0x0302, 0x22, "delayed by one read"},
        {0x0303, 0x30, "backdrop at once, written through $3F10"},
        {0x0304, 0x30, "$3F08 mirrors the backdrop"},
        {0x0305, 0x05, "$3F04 written alone"},
        {0x0306, 0x33, "palette reads leave the buffer alone"},
        {0x0307, 0x11, "buffer refilled from $2000"},
        {0x0310, 0x00, "status early in frame 1"},
        {0x0311, 0xC0, "first read in the vertical blank, after reads from line 200 on"},
        {0x0312, 0xC0, "not cleared during the vertical blank"},
        {0x0313, 0x00, "cleared by the end of the frame"},
        {0x0314, 0x00, "bit 7 written in the visible run, read back cleared"},
        {0x0315, 0x00, "stays cleared"},
        {0x0316, 0x40, "without bit 7 nothing is cleared"},
        {0x0320, 3, "one NMI in each of frames 2 to 4"},
    };
    for (const auto& r : reads) EXPECT_EQ(cpuMemory[r.address], r.value) << r.what;
    EXPECT_EQ(ppu.ppuRegs[2], 0);  // the frame's end cleared bits 7 and 6
}

INSTANTIATE_TEST_SUITE_P(Depths, PpuFrames, testing::Values(8, 16, 24, 32), depthName);

}  // namespace

namespace {

// The console machine's frames of its test cartridges, at every depth, the
// console's colours expected (at 8 bits the plain colour's number).
// console_split.nes: the
// rows above the split as table 0 shows them (colour 1 everywhere), the rows
// below it as table 1 does scrolled by 3 (colour 1 where x + 3 is even, and
// in the last three columns, which come from table 0 beside it), the
// sprite (colour $16) on lines 64-71, x 128-135; the split's own line left
// out.
class ConsoleFrames : public testing::TestWithParam<uint16_t> {
protected:
    void TearDown() override {
        headlessStop();
        machineChoose(kVopMachine);
    }
    static uint32_t pixelOf(uint8_t colour) {
        const uint32_t rgb = consoleColourRgb(colour, 0);
        if (GetParam() == 8) return colour;
        if (GetParam() == 16) return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x1F);
        return rgb;
    }
    static uint32_t presented(int x, int y) {
        const int bytes = bytesPerPixel(GetParam());
        uint32_t v = 0;
        std::memcpy(&v, memoryDisplayPresented() + y * memoryDisplayPitch() + x * bytes, bytes);
        return v;
    }
};

TEST_P(ConsoleFrames, ASplitTimedBySprite0) {
    machineChoose(kConsoleMachine);
    ASSERT_TRUE(headlessLoad(cartridgePath("console_split.nes").c_str()));
    ASSERT_TRUE(headlessStart(GetParam()));
    for (int i = 0; i < 10; ++i) currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(memoryDisplayPresented(), nullptr);
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        if (y == 64) continue;
        for (int x = 0; x < 256; ++x) {
            // Past x 252 the plane goes on into table 0 again.
            uint8_t colour = y < 64 || x + 3 >= 256 || (x + 3) % 2 == 0 ? 0x21 : 0x0F;
            if (y >= 64 && y < 72 && x >= 128 && x < 136) colour = 0x16;
            if (presented(x, y) != pixelOf(colour) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << presented(x, y) << " for "
                              << pixelOf(colour);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(memoryDisplayGuardsIntact());
}

// console_picture.nes, by scenario (see its source): the colour each pixel
// should show, worked out from the documented rules; lines the scenario's
// timed write falls in are left out (-1).
int consolePictureColour(int scenario, int x, int y) {
    constexpr int kSolid = 0x21, kBlack = 0x0F, kSprite = 0x16;
    const auto stripes = [](int px) { return px % 2 == 0 ? 0x21 : 0x0F; };
    const bool sprite0 = y >= 100 && y < 108 && x >= 128 && x < 136;
    switch (scenario) {
        case 0:  // rendering off at line 100: v at $3F02 shows entry 2
            if (y == 100) return -1;
            if (y < 100) return kSolid;
            return 0x11;
        case 1:  // table 1 from line 101, its row 0 from fine Y 1: lines 101-107 striped
            if (y == 100) return -1;
            if (sprite0) return kSprite;
            if (y > 100 && y < 108) return stripes(x);
            return kSolid;
        case 2: {
            for (int i = 0; i < 8; ++i)
                if (y >= 150 && y < 158 && x >= 16 * i && x < 16 * i + 8) return kSprite;
            for (int i = 0; i < 8; ++i)
                if (y >= 180 && y < 188 && x >= 16 * i && x < 16 * i + 8) return kSprite;
            return kSolid;  // the ninth, at x 128 on line 150, dropped
        }
        case 3:
            if (y >= 100 && y < 116 && x >= 40 && x < 48) return y < 108 ? 0x16 : 0x2A;
            if (y >= 100 && y < 116 && x >= 60 && x < 68) return y < 108 ? 0x2A : 0x16;
            return kSolid;
        case 4:
            if (x < 8) return kBlack;
            return kSolid;
        default: return -1;
    }
}

TEST_P(ConsoleFrames, ConsolePictureScenarios) {
    for (int scenario = 0; scenario < 6; ++scenario) {
        SCOPED_TRACE(scenario);
        machineChoose(kConsoleMachine);
        ASSERT_TRUE(headlessLoad(cartridgePath("console_picture.nes").c_str()));
        cpuMemory[0x00F0] = uint8_t(scenario);
        ASSERT_TRUE(headlessStart(GetParam()));
        for (int i = 0; i < 8; ++i) currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(memoryDisplayPresented(), nullptr);
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 256; ++x) {
                uint32_t expected;
                if (scenario == 5) {
                    // Greyscale keeps the row of $21: $20; green emphasis (bit 6) on it.
                    const uint32_t rgb = consoleColourRgb(0x20, 2);
                    expected = GetParam() == 8    ? 0x20
                               : GetParam() == 16 ? ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x1F)
                                                  : rgb;
                } else {
                    const int colour = consolePictureColour(scenario, x, y);
                    if (colour < 0) continue;
                    expected = pixelOf(uint8_t(colour));
                }
                if (presented(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << presented(x, y) << " for "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0);
        headlessStop();
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, ConsoleFrames, testing::Values(8, 16, 24, 32), depthName);

}  // namespace
