// The message panels: each draws its title and its fixed lines, with their
// full lengths, and nothing else.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/layer_canvas.h"
#include "platform/layer_window.h"
#include "shell/message_panels.h"
#include "shell/panels.h"
#include "shell/window.h"

namespace {

// Checks the painters of the five message panels against a table of expected texts in two ways.
// The first test calls each painter directly on a marker-coloured field and compares every pixel
// with a second field on which the table's texts were drawn. The second opens each panel through
// the panel manager, composes the screen and looks for the same texts and the bottom frame in the
// compose target. Both rely on the fixture, which starts the layer before creating the global
// targets that composing uses.
constexpr uint32_t kGrey = kPanelGrey;
constexpr uint32_t kDark = canvasRgb(90, 90, 90);
constexpr uint32_t kBlack = canvasRgb(0, 0, 0);
constexpr uint32_t kLogo = canvasRgb(20, 60, 100);
// Stands for "not drawn": a pixel that still holds this colour was touched by neither a glyph nor
// its background.
constexpr uint32_t kMarker = canvasRgb(1, 2, 3);

struct Text {
    int32_t x, y;
    std::string_view text;  // trailing blanks included
};

struct MessagePanel {
    const char* name;
    PanelPaintRoutine paint;
    int32_t width, height;
    // The order matters at the end too: the last entry must be the lowest line, because the frame
    // check measures from it.
    std::vector<Text> texts;  // the title first
};

const MessagePanel kPanels[] = {
    {"About",
     aboutPaint,
     160,
     135,
     {{5, 2, "About This Emu"},
      {7, 30, "This Emu Was Written"},
      {7, 45, "By Plumwhisk...kthnx"},
      {7, 65, "Donations accepted in"},
      {7, 80, "amounts of $1,000,000"},
      {7, 95, "(US) or more."},
      {7, 115, "website soon"}}},
    {"Help",
     helpPaint,
     160,
     135,
     {{5, 2, "Help Files"},
      {7, 30, "Wow...I guess you   "},
      {7, 45, "really ARE dumb....."},
      {7, 60, "Don't worry, I know "},
      {7, 75, "a great brain surgeon"},
      {7, 90, "who can help."}}},
    {"ReadMe",
     readMePaint,
     160,
     135,
     {{5, 2, "ReadMe.txt"},
      {7, 30, "This Emulator came  "},
      {7, 45, "with a file named   "},
      {7, 60, "Readme.txt, so read "},
      {7, 75, "it, or I'll bust out"},
      {7, 90, "the real insults, fool"}}},
    {"Options",
     optionsPaint,
     160,
     135,
     {{5, 2, "Options"},
      {7, 30, "These are Options   "},
      {7, 45, "which I have no real"},
      {7, 60, "Desire to add, so I "},
      {7, 75, "guess you're out of "},
      {7, 90, "luck, loser."}}},
    {"Complaint",
     complaintPaint,
     160,
     115,
     {{5, 2, "My Emu Sucks??"},
      {7, 30, "Oh yeah?"},
      {7, 45, "So You think my emu"},
      {7, 60, "sucks, eh?"},
      {7, 80, "well......"},
      {7, 95, "Screw You Too!"}}},
};

// The caller owns the target and frees it with canvasDeleteTarget.
CanvasTarget markerTarget(int32_t width, int32_t height) {
    std::vector<uint32_t> fill(static_cast<size_t>(width) * height, kMarker);
    return canvasCreatePicture(width, height, fill.data());
}

class ShellMessagePanels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(layerInit());
        panelInit();
        composeTarget = canvasCreateTarget(kComposeWidth, kComposeHeight);
        canvasSetBrush(composeTarget, kPanelGrey);
        std::vector<uint32_t> logo(static_cast<size_t>(kComposeWidth) * kComposeHeight, kLogo);
        // A single flat colour, so one value is expected wherever the logo shows beside a panel.
        logoDC = canvasCreatePicture(kComposeWidth, kComposeHeight, logo.data());
    }
    void TearDown() override {
        panelInit();
        // These are globals, so they are cleared to keep a later test in this process from drawing
        // on this test's targets.
        composeTarget = logoDC = nullptr;
        layerShutdown();
    }
};

TEST_F(ShellMessagePanels, PaintersDrawExactlyTheirTextsWithTheirLengths) {
    // On a field that is not grey, every cell shows, also a tail of blanks;
    // the panel sits away from the corner so that its offsets count.
    constexpr int32_t kX = 13;
    constexpr int32_t kY = 9;
    for (const MessagePanel& m : kPanels) {
        SCOPED_TRACE(m.name);
        // Large enough for the biggest panel at its offset: 13 + 160 = 173 columns and 9 + 135 =
        // 144 rows.
        CanvasTarget painted = markerTarget(200, 160);
        Panel panel{kX, kY, m.width, m.height, nullptr, nullptr, nullptr, nullptr, m.paint, painted};
        m.paint(&panel);

        CanvasTarget expected = markerTarget(200, 160);
        // Set on the expected field alone; the painter has to produce the grey behind its texts
        // itself.
        canvasSetBackColour(expected, kGrey);
        for (const Text& t : m.texts) canvasText(expected, kX + t.x, kY + t.y, t.text);

        int wrong = 0;
        int32_t firstX = -1;
        int32_t firstY = -1;
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if (canvasGetPixel(painted, x, y) != canvasGetPixel(expected, x, y) && wrong++ == 0) {
                    // Reached for the first mismatch only, since the counter is raised just for
                    // differing pixels; rows are the outer loop, so this is the topmost one.
                    firstX = x;
                    firstY = y;
                }
        EXPECT_EQ(wrong, 0) << "first at (" << firstX << ", " << firstY << ")";
        canvasDeleteTarget(painted);
        canvasDeleteTarget(expected);
    }
}

TEST_F(ShellMessagePanels, OpenedPanelsShowTheirTextsInsideTheirFrames) {
    for (const MessagePanel& m : kPanels) {
        SCOPED_TRACE(m.name);
        // Empties the panel stack, so that the previous panel of the table does not lie beneath
        // this one.
        panelInit();
        openPanel(0, 0, m.width, m.height, m.paint, noClick);
        // Opening draws the frame without the content; the painter's texts appear with this call.
        composeScreen();
        for (const Text& t : m.texts) {
            CanvasTarget cell = markerTarget(256, 20);
            canvasSetBackColour(cell, kGrey);
            canvasText(cell, 0, 0, t.text);
            int drawn = 0;
            int wrong = 0;
            for (int32_t y = 0; y < 20; ++y)
                for (int32_t x = 0; x < 256; ++x) {
                    const uint32_t want = canvasGetPixel(cell, x, y);
                    // Pixels outside the text's own cells are skipped, as the panel may have other
                    // things there.
                    if (want == kMarker) continue;
                    ++drawn;
                    wrong += canvasGetPixel(composeTarget, t.x + x, t.y + y) != want;
                }
            canvasDeleteTarget(cell);
            // Without this, a text that drew nothing would pass with no pixel compared.
            EXPECT_GT(drawn, 0) << t.text;
            EXPECT_EQ(wrong, 0) << '"' << t.text << '"';
        }
        // The last line ends above the bottom edge, which is drawn whole.
        const Text& last = m.texts.back();
        for (int32_t x : {7, 50, 100}) {
            // For "Complaint", 115 high, the rows below are 114 dark, 115 black and 116 logo.
            EXPECT_EQ(canvasGetPixel(composeTarget, x, last.y + kCanvasLineHeight), kGrey) << x;
            EXPECT_EQ(canvasGetPixel(composeTarget, x, m.height - 1), kDark) << x;
            EXPECT_EQ(canvasGetPixel(composeTarget, x, m.height), kBlack) << x;
            EXPECT_EQ(canvasGetPixel(composeTarget, x, m.height + 1), kLogo) << x;
        }
    }
}

}  // namespace
