// Drawing targets: lines, rectangles, opaque text, copies and pixel reads.
#include "platform/layer_canvas.h"
#include "platform/layer_calls_sdl.h"
#include "tests/platform/support/layer_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/layer_window.h"
#include "tests/platform/platform_fixture.h"

using namespace platform_test;

namespace {

// Drawing goes into small targets and is read back pixel by pixel, which pins down exact edges,
// clipping and the previous colours that the setters return. The base fixture starts the layer and
// makes a 40 x 30 target that the tests expect to begin black. The text tests make their own
// pictures filled with kMarker, a colour that neither the text nor its background uses, so a pixel
// that differs was drawn. One test restarts the layer with the font opening replaced, and the last
// one draws through a window's target.
constexpr uint32_t kMarker = 0x123456;

class PlatformDraw : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(layerInit());
        target = canvasCreateTarget(40, 30);
    }
    void TearDown() override { layerShutdown(); }

    // Compares for exact equality over the size the target itself reports, so a blended or
    // slightly different shade does not count.
    int countPainted(CanvasTarget t, uint32_t colour) {
        PlatformPoint size = canvasTargetSize(t);
        int count = 0;
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x) count += canvasGetPixel(t, x, y) == colour;
        return count;
    }

    CanvasTarget target = nullptr;
};

struct LineCase {
    int32_t x0, y0, x1, y1;
    // How many pixels of the line fall inside the 40 x 30 target, not the line's full length.
    int pixels;
};

TEST_F(PlatformDraw, LinesStopBeforeTheirEndPoint) {
    // The start is painted and the end is not: 2 to 10 paints x 2 to 9, which is 8, and the
    // reverse paints 10 down to 3, also 8. Clipping comes on top: from -2 to 3 covers -2 to 2, of
    // which 0, 1 and 2 are inside, and 38 to 45 leaves only 38 and 39.
    const LineCase lines[] = {
        {2, 5, 10, 5, 8}, {10, 5, 2, 5, 8}, {5, 10, 5, 2, 8},     {5, 2, 5, 10, 8},
        {3, 3, 3, 3, 0},  {-2, 7, 3, 7, 3}, {39, 29, 39, -2, 30}, {38, 0, 45, 0, 2},
    };
    for (const LineCase& l : lines) {
        // Wipes the line of the previous case. The pen has to be black as well as the brush,
        // because the rectangle's outline is drawn with the pen and would otherwise stay white and
        // be counted.
        canvasSetBrush(target, 0);
        canvasSetPen(target, 0);
        canvasRectangle(target, 0, 0, 40, 30);
        canvasSetPen(target, 0xFFFFFF);
        canvasLine(target, l.x0, l.y0, l.x1, l.y1);
        EXPECT_EQ(countPainted(target, 0xFFFFFF), l.pixels) << l.x0 << "," << l.y0 << " -> " << l.x1 << "," << l.y1;
        uint32_t end = canvasGetPixel(target, l.x1, l.y1);
        // Ends such as (39,-2) and (45,0) lie outside the target and have no pixel to check.
        if (end != kCanvasInvalid) {
            EXPECT_EQ(end, 0u);
        }
        uint32_t start = canvasGetPixel(target, l.x0, l.y0);
        // The start may be outside too, as (-2,7) is, and the line from (3,3) to itself paints
        // nothing, not even its start.
        if (start != kCanvasInvalid && l.pixels > 0) {
            EXPECT_EQ(start, 0xFFFFFFu);
        }
    }
}

TEST_F(PlatformDraw, RectangleHasAPenOutlineAndABrushInside) {
    // Each setter returns the colour it replaces, so the first calls also show the defaults: a
    // black pen and a white brush. The repeated brush call shows that the new colour was stored.
    EXPECT_EQ(canvasSetPen(target, 0xFF0000), 0x000000u);
    EXPECT_EQ(canvasSetBrush(target, canvasRgb(180, 180, 180)), 0xFFFFFFu);
    EXPECT_EQ(canvasSetBrush(target, canvasRgb(180, 180, 180)), canvasRgb(180, 180, 180));
    // Right and bottom are exclusive: columns 2 to 9 and rows 3 to 7 are covered. Taking off the
    // one pixel outline leaves columns 3 to 8 and rows 4 to 6, the 6 * 3 brush pixels counted
    // below.
    canvasRectangle(target, 2, 3, 10, 8);
    const struct {
        int32_t x, y;
        uint32_t colour;
    } spots[] = {{2, 3, 0xFF0000},  {9, 3, 0xFF0000}, {2, 7, 0xFF0000}, {9, 7, 0xFF0000},
                 {5, 3, 0xFF0000},  {2, 5, 0xFF0000}, {3, 4, 0xB4B4B4}, {8, 6, 0xB4B4B4},
                 {10, 3, 0x000000}, {2, 8, 0x000000}, {1, 3, 0x000000}, {2, 2, 0x000000}};
    for (const auto& s : spots) EXPECT_EQ(canvasGetPixel(target, s.x, s.y), s.colour) << s.x << "," << s.y;
    EXPECT_EQ(countPainted(target, 0xB4B4B4), 6 * 3);
    // Column 40 is one past the last, and row -1 is one above the first.
    EXPECT_EQ(canvasGetPixel(target, 40, 0), kCanvasInvalid);
    EXPECT_EQ(canvasGetPixel(target, 0, -1), kCanvasInvalid);
}

class PlatformDrawText : public PlatformDraw {
protected:
    CanvasTarget filled(int32_t width, int32_t height) {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, kMarker);
        return canvasCreatePicture(width, height, pixels.data());
    }
    // The columns of row y that the text changed.
    std::pair<int32_t, int32_t> changedColumns(CanvasTarget t, int32_t y) {
        // A row without changes gives {-1, -1}. Otherwise the pair is the outermost changed
        // columns; unchanged pixels between them do not show.
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < canvasTargetSize(t).x; ++x)
            if (canvasGetPixel(t, x, y) != kMarker) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
};

TEST_F(PlatformDrawText, OpaqueTextFillsItsCellWithTheBackground) {
    CanvasTarget panel = filled(160, 60);
    EXPECT_EQ(canvasSetBackColour(panel, canvasRgb(0, 0, 255)), 0xFFFFFFu);
    canvasText(panel, 7, 25, "FullScreen Non-Vsync");
    // The cell: rows 25 to 38 from x 7 on, ending inside the Video Config box (x < 155).
    for (int32_t y = 25; y < 25 + kCanvasLineHeight; ++y) {
        auto [first, last] = changedColumns(panel, y);
        // The background begins at the given x in every row of the cell, including rows where no
        // letter has ink.
        EXPECT_EQ(first, 7) << "row " << y;
        EXPECT_GT(last, 7 + 100) << "row " << y;
        EXPECT_LT(last, 155) << "row " << y;
    }
    EXPECT_EQ(canvasGetPixel(panel, 7, 25), canvasRgb(0, 0, 255));
    EXPECT_EQ(changedColumns(panel, 24).first, -1);
    EXPECT_EQ(canvasGetPixel(panel, 8, 25 + kCanvasLineHeight), kMarker);  // nothing below the F
    int glyph = 0;
    int black = 0;
    for (int32_t y = 25; y < 25 + kCanvasLineHeight; ++y)
        for (int32_t x = 7; x < 155; ++x) {
            uint32_t p = canvasGetPixel(panel, x, y);
            // Counts whatever is neither background nor untouched picture, so shades between black
            // and blue count as letter pixels. The marker test is needed because the scan runs on
            // past the end of the text.
            glyph += p != canvasRgb(0, 0, 255) && p != kMarker;
            black += p == 0;
        }
    EXPECT_GT(glyph, 150);  // twenty letters of black on blue
    EXPECT_GT(black, 0);
}

TEST_F(PlatformDrawText, LengthIsExactAndTrailingBlanksDrawBackground) {
    CanvasTarget cut = filled(120, 20);
    CanvasTarget whole = filled(120, 20);
    // Only the bytes of the view, not up to a terminator.
    canvasText(cut, 3, 2, std::string_view("Oh yeah?XYZ").substr(0, 8));
    canvasText(whole, 3, 2, "Oh yeah?");
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 120; ++x) ASSERT_EQ(canvasGetPixel(cut, x, y), canvasGetPixel(whole, x, y));
    CanvasTarget blanks = filled(120, 20);
    CanvasTarget plain = filled(120, 20);
    canvasText(blanks, 3, 2, "ab  ");
    canvasText(plain, 3, 2, "ab");
    // Row 2 is the top row of the cell. The two blanks must push the background more than 4
    // columns further right than "ab" alone.
    EXPECT_GT(changedColumns(blanks, 2).second, changedColumns(plain, 2).second + 4);
    CanvasTarget empty = filled(20, 20);
    // An empty view whose data pointer is not null; row 5 would cross the cell if one were drawn.
    canvasText(empty, 3, 2, std::string_view("ab").substr(0, 0));
    EXPECT_EQ(changedColumns(empty, 5).first, -1);
}

// The font file refused: fontconfig's match is opened instead; refused too,
// each character is a blank box 7 pixels wide.
TEST_F(PlatformDrawText, WithoutTheFontFileFontconfigsMatchServes) {
    struct Case {
        int opensAllowedFrom;  // the first open that reaches SDL_ttf
        bool glyphs;
    };
    // Static because the replacement below is stored in a plain function pointer, and a lambda
    // that captures cannot convert to one.
    static int opens = 0;
    static int allowedFrom = 0;
    static TTF_Font* (*realOpen)(const char*, int) = nullptr;
    realOpen = layerSdlCalls.openFont;
    // With 2, the first open fails and the second goes through; with 3, both fail, since a start
    // makes just two.
    for (const Case c : {Case{2, true}, Case{3, false}}) {
        // SetUp has already started the layer with the real function. The fonts are opened during
        // layerInit, so a fresh start is needed for the replacement to be called.
        layerShutdown();
        opens = 0;
        allowedFrom = c.opensAllowedFrom;
        layerSdlCalls.openFont = [](const char* file, int size) -> TTF_Font* {
            return ++opens >= allowedFrom ? realOpen(file, size) : nullptr;
        };
        const bool started = layerInit();
        // Put back before the assertion, which leaves the test on failure and would otherwise
        // leave the replacement in place for later tests.
        layerSdlCalls.openFont = realOpen;
        ASSERT_TRUE(started);
        EXPECT_EQ(opens, 2) << "the file, then fontconfig's match";
        CanvasTarget panel = filled(160, 20);
        canvasSetBackColour(panel, canvasRgb(0, 0, 255));
        canvasText(panel, 3, 2, "Windowed");
        int black = 0;
        for (int32_t y = 2; y < 2 + kCanvasLineHeight; ++y)
            for (int32_t x = 3; x < 160; ++x) black += canvasGetPixel(panel, x, y) == 0;
        EXPECT_EQ(black > 0, c.glyphs) << "opens from " << c.opensAllowedFrom;
        if (!c.glyphs) {
            // Eight letters of 7 columns each from x 3 end at column 3 + 56 - 1 = 58.
            EXPECT_EQ(changedColumns(panel, 2).second, 3 + 8 * 7 - 1);
        }
    }
}

TEST_F(PlatformDraw, CopyLeavesOutWhatLiesOutsideEitherTarget) {
    // Pixel (x, y) holds y * 4 + x + 1, so each value tells where it came from.
    const uint32_t source[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    CanvasTarget picture = canvasCreatePicture(4, 3, source);
    // Source column 0 lands at x -1 and is dropped, so target (0,28) gets source (1,0), which is
    // 2. The copy ends before x 3, and source row 2 would land on row 30, below the target.
    canvasCopy(target, -1, 28, 4, 3, picture, 0, 0);  // one column off the left, one row off the bottom
    EXPECT_EQ(canvasGetPixel(target, 0, 28), 2u);
    EXPECT_EQ(canvasGetPixel(target, 2, 28), 4u);
    EXPECT_EQ(canvasGetPixel(target, 0, 29), 6u);
    EXPECT_EQ(canvasGetPixel(target, 3, 28), 0u);
    // From source (2,1) there are 2 columns and 2 rows left of the 5 x 5 asked for. Target (10,10)
    // gets 1 * 4 + 2 + 1 = 7, and the rest keeps its black.
    canvasCopy(target, 10, 10, 5, 5, picture, 2, 1);  // the source runs out after 2 x 2
    EXPECT_EQ(canvasGetPixel(target, 10, 10), 7u);
    EXPECT_EQ(canvasGetPixel(target, 11, 11), 12u);
    EXPECT_EQ(canvasGetPixel(target, 12, 10), 0u);
    EXPECT_EQ(canvasGetPixel(target, 10, 12), 0u);
}

TEST_F(PlatformDraw, CopiesToTheWindowLandInItsClientAreaAndReadBack) {
    WindowHandle window = platformCreateWindow(shellWindow());
    ASSERT_NE(window, nullptr);
    std::vector<uint32_t> logo(512 * 366);
    // An odd factor keeps the low 24 bits different for all 187392 pixels, so a pixel taken from a
    // wrong place cannot match by chance.
    for (size_t i = 0; i < logo.size(); ++i) logo[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    CanvasTarget picture = canvasCreatePicture(512, 366, logo.data());
    CanvasTarget screen = canvasWindowTarget(window);
    canvasCopy(screen, 0, 0, 512, 366, picture, 0, 0);
    EXPECT_EQ(canvasGetPixel(screen, 0, 0), logo[0]);
    EXPECT_EQ(canvasGetPixel(screen, 503, 365), logo[365 * 512 + 503]);
    EXPECT_EQ(canvasGetPixel(screen, 504, 0), kCanvasInvalid);  // the client area is 504 wide
    // Presented pixels count from the top of the whole window, menu bar included, while the canvas
    // counts from the client area.
    EXPECT_EQ(platformPresentedPixel(503, 365 + kMenuBarHeight), logo[365 * 512 + 503]);
    canvasDeleteTarget(screen);
}

}  // namespace
