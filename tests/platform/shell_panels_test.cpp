// The panel manager on the headless layer: frames and close boxes, the click
// walk and its raise-to-top rule, dragging within the client area, and the
// mouse and paint handlers.
#include "shell/panels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/session.h"
#include "platform/layer_canvas.h"
#include "resources/resources.h"
#include "shell/rom_finder.h"
#include "shell/window.h"
#include "tests/platform/shell_fixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kLightGrey = canvasRgb(200, 200, 200);
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kDarkGrey = canvasRgb(90, 90, 90);
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kMarker = 0x123456;

// Content painters that fill the panel's inside, rows and columns 2 to
// size - 3, so that the panel on top can be told by its colour.
template <uint32_t Colour>
void fillBody(Panel* panel) {
    const uint32_t brush = canvasSetBrush(panel->dc, Colour);
    const uint32_t pen = canvasSetPen(panel->dc, Colour);
    canvasRectangle(panel->dc, panel->x + 2, panel->y + 2, panel->x + panel->width - 2, panel->y + panel->height - 2);
    canvasSetBrush(panel->dc, brush);
    canvasSetPen(panel->dc, pen);
}

// The panels whose content click handler ran, in order.
std::vector<Panel*> clicked;
void recordClick(Panel* panel, int32_t, int32_t) { clicked.push_back(panel); }

class ShellPanels : public platform_test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        clicked.clear();
    }

    Panel* open(int32_t x, int32_t y, int32_t w, int32_t h, PanelPaintRoutine paint = nullptr,
                PanelContentClickRoutine click = recordClick) {
        openPanel(x, y, w, h, paint, click);
        return panelStack->panel;
    }
    std::vector<Panel*> stackFromTop() const {
        std::vector<Panel*> panels;
        for (PanelNode* node = panelStack; node; node = node->next) panels.push_back(node->panel);
        return panels;
    }
    uint32_t shown(int32_t x, int32_t y) const { return canvasGetPixel(windowDC, x, y); }
    uint32_t logo(int32_t x, int32_t y) const { return canvasGetPixel(logoDC, x, y); }
    void mark(int32_t x, int32_t y, uint32_t colour = kMarker) {
        const uint32_t pen = canvasSetPen(windowDC, colour);
        canvasLine(windowDC, x, y, x + 1, y);
        canvasSetPen(windowDC, pen);
    }
    void press(int32_t x, int32_t y, int32_t doubleClick = 0) { panelMouseDown(x, y, doubleClick); }
};

// --- the frame -------------------------------------------------------------

struct FramePixel {
    int32_t dx, dy;
    uint32_t colour;  // kCanvasInvalid: the logo shows there
};

TEST_F(ShellPanels, FrameLinesAndColoursAreExact) {
    constexpr int32_t X = 50, Y = 40, w = 100, h = 80;
    open(X, Y, w, h);
    composeScreen();
    const FramePixel pixels[] = {
        // white top line up to w - 2; the dark right line reaches one row above the panel
        {0, 0, kWhite},
        {w - 2, 0, kWhite},
        {w - 1, 0, kDarkGrey},
        {w - 1, -1, kDarkGrey},
        {w - 1, -2, kCanvasInvalid},
        // white left line down to h - 2; the dark bottom line reaches one column left of it
        {0, 1, kWhite},
        {0, h - 2, kWhite},
        {0, h - 1, kDarkGrey},
        {-1, h - 1, kDarkGrey},
        {-2, h - 1, kCanvasInvalid},
        {2, h - 1, kDarkGrey},
        {w - 1, h - 1, kDarkGrey},
        {w - 1, 1, kDarkGrey},
        {w - 1, h - 2, kDarkGrey},
        // light grey inner edges
        {1, 1, kLightGrey},
        {w - 3, 1, kLightGrey},
        {w - 2, 1, kPanelGrey},
        {1, h - 3, kLightGrey},
        {1, h - 2, kPanelGrey},
        // the title bar's dark and white rules
        {1, 19, kDarkGrey},
        {w - 3, 19, kDarkGrey},
        {w - 2, 19, kPanelGrey},
        {0, 19, kWhite},
        {0, 20, kWhite},
        {1, 20, kLightGrey},
        {2, 20, kWhite},
        {w - 3, 20, kWhite},
        {w - 2, 20, kPanelGrey},
        // black lines one beyond the right and bottom edges, stopping before their ends
        {w, h, kBlack},
        {w, 1, kBlack},
        {w, 0, kCanvasInvalid},
        {1, h, kBlack},
        {w - 1, h, kBlack},
        {0, h, kCanvasInvalid},
        {w + 1, h, kCanvasInvalid},
        {w, h + 1, kCanvasInvalid},
        // the inside
        {2, 2, kPanelGrey},
        {50, 50, kPanelGrey},
        {w - 2, h - 2, kPanelGrey},
    };
    for (const FramePixel& p : pixels) {
        const uint32_t expected = p.colour == kCanvasInvalid ? logo(X + p.dx, Y + p.dy) : p.colour;
        EXPECT_EQ(shown(X + p.dx, Y + p.dy), expected) << "at (" << p.dx << ", " << p.dy << ")";
    }
    // The logo around the panel must differ from the frame for those checks to mean anything.
    EXPECT_NE(logo(X + w - 1, Y - 2), kDarkGrey);
    EXPECT_NE(logo(X + w, Y), kBlack);
}

TEST_F(ShellPanels, CloseBoxIsThePictureAndNothingBeyondIt) {
    constexpr int32_t X = 60, Y = 30, w = 160, h = 135;
    open(X, Y, w, h, fillBody<kRed>);
    composeScreen();
    const ResourcePicture* buttons = resourcePicture("buttons");
    ASSERT_NE(buttons, nullptr);
    ASSERT_EQ(buttons->width, 28);
    ASSERT_EQ(buttons->height, 14);
    for (int32_t row = 0; row < 14; ++row)
        for (int32_t column = 0; column < 28; ++column)
            ASSERT_EQ(shown(X + w - 32 + column, Y + 2 + row), buttons->pixels[row * 28 + column])
                << "close box pixel (" << column << ", " << row << ")";
    // The rest of the 30 x 18 area keeps what the content drew.
    for (int32_t row = 0; row < 18; ++row)
        for (int32_t column = 28; column < 30; ++column)
            EXPECT_EQ(shown(X + w - 32 + column, Y + 2 + row), kRed) << column << ", " << row;
    for (int32_t row = 14; row < 18; ++row)
        for (int32_t column = 0; column < 28; ++column)
            EXPECT_EQ(shown(X + w - 32 + column, Y + 2 + row), kRed) << column << ", " << row;
}

TEST_F(ShellPanels, OpeningDrawsTheFrameIntoTheBackBufferOnly) {
    composeScreen();
    mark(100, 100);
    open(40, 30, 160, 135, fillBody<kRed>);
    // Frame without content in the compose target; the window is not touched.
    EXPECT_EQ(canvasGetPixel(composeTarget, 40, 30), kWhite);
    EXPECT_EQ(canvasGetPixel(composeTarget, 100, 100), kPanelGrey);
    EXPECT_EQ(shown(100, 100), kMarker);
    EXPECT_EQ(shown(40, 30), logo(40, 30));
    composeScreen();
    EXPECT_EQ(shown(100, 100), kRed);
    EXPECT_EQ(shown(40, 30), kWhite);
}

TEST_F(ShellPanels, ComposeWithoutPanelsShowsTheLogo) {
    mark(10, 10);
    mark(300, 200);
    composeScreen();
    EXPECT_EQ(shown(10, 10), logo(10, 10));
    EXPECT_EQ(shown(300, 200), logo(300, 200));
    EXPECT_EQ(shown(503, 365), logo(503, 365));
}

TEST_F(ShellPanels, TextGoesToThePanelCornerOnItsBackground) {
    Panel* panel = open(40, 30, 160, 135);
    panelText(panel, 10, 50, "    ", kBlue);
    EXPECT_EQ(canvasGetPixel(composeTarget, 40 + 11, 30 + 55), kBlue);
    EXPECT_EQ(canvasGetPixel(composeTarget, 40 + 9, 30 + 55), kPanelGrey);
    EXPECT_EQ(canvasGetPixel(composeTarget, 40 + 11, 30 + 49), kPanelGrey);
}

// --- the click walk --------------------------------------------------------

TEST_F(ShellPanels, PressingWhereOnlyTheOldestShowsRaisesIt) {
    Panel* a = open(0, 0, 300, 200, fillBody<kRed>);
    Panel* b = open(100, 50, 300, 200, fillBody<kGreen>);
    Panel* c = open(200, 100, 300, 200, fillBody<kBlue>);
    composeScreen();
    EXPECT_EQ(shown(250, 150), kBlue);   // inside all three
    EXPECT_EQ(shown(150, 120), kGreen);  // A and B
    EXPECT_EQ(shown(20, 150), kRed);     // A alone

    press(20, 150);
    panelMouseUp();
    EXPECT_EQ(stackFromTop(), (std::vector<Panel*>{a, c, b}));
    // Every panel on the walk is offered the press, from the top down.
    EXPECT_EQ(clicked, (std::vector<Panel*>{c, b, a}));
    EXPECT_EQ(shown(250, 150), kRed);
    EXPECT_EQ(shown(250, 230), kBlue);  // C still over B
    EXPECT_EQ(shown(150, 120), kRed);

    // A press beside every panel changes nothing.
    clicked.clear();
    press(450, 350);
    panelMouseUp();
    EXPECT_EQ(stackFromTop(), (std::vector<Panel*>{a, c, b}));
    EXPECT_EQ(clicked, (std::vector<Panel*>{a, c, b}));
}

TEST_F(ShellPanels, SecondPanelCoversTheFirstUntilTheFirstIsPressed) {
    Panel* first = open(0, 0, 160, 135, fillBody<kRed>);
    Panel* second = open(0, 0, 100, 100, fillBody<kGreen>);
    composeScreen();
    EXPECT_EQ(shown(50, 50), kGreen);
    press(130, 110);  // a part of the first that shows
    panelMouseUp();
    EXPECT_EQ(stackFromTop(), (std::vector<Panel*>{first, second}));
    EXPECT_EQ(shown(50, 50), kRed);
}

struct CloseCase {
    int32_t dx, dy;
    bool closes;
};

TEST_F(ShellPanels, CloseBoxAreaOfTheTopPanel) {
    constexpr int32_t X = 40, Y = 30, w = 160, h = 135;
    const CloseCase cases[] = {
        {w - 9, 7, true},   {w - 14, 2, true}, {w - 4, 12, true}, {w - 14, 12, true}, {w - 4, 2, true},
        {w - 15, 7, false}, {w - 3, 7, false}, {w - 9, 1, false}, {w - 9, 13, false},
    };
    for (const CloseCase& c : cases) {
        panelInit();
        clicked.clear();
        Panel* below = open(X, Y, w, h);
        Panel* top = open(X, Y, w, h, fillBody<kRed>);
        press(X + c.dx, Y + c.dy);
        panelMouseUp();
        if (c.closes) {
            EXPECT_EQ(stackFromTop(), std::vector<Panel*>{below}) << c.dx << ", " << c.dy;
            EXPECT_TRUE(clicked.empty()) << "the walk ends at the closed panel";
            EXPECT_EQ(shown(X + 50, Y + 50), kPanelGrey) << "the panel below shows again";
        } else {
            EXPECT_EQ(stackFromTop(), (std::vector<Panel*>{top, below})) << c.dx << ", " << c.dy;
            EXPECT_EQ(clicked, std::vector<Panel*>{top});
            EXPECT_EQ(shown(X + 50, Y + 50), kRed);
        }
    }
}

TEST_F(ShellPanels, LastPanelClosedLeavesTheLogo) {
    open(40, 30, 160, 135, fillBody<kRed>);
    composeScreen();
    press(40 + 160 - 9, 30 + 7);
    EXPECT_EQ(panelStack, nullptr);
    EXPECT_EQ(shown(100, 100), logo(100, 100));
    EXPECT_EQ(shown(40, 30), logo(40, 30));
}

TEST_F(ShellPanels, CloseBoxOfAnUncoveredLowerPanel) {
    Panel* left = open(0, 0, 160, 135, fillBody<kRed>);
    Panel* right = open(200, 0, 160, 135, fillBody<kGreen>);
    press(160 - 9, 7);
    panelMouseUp();
    EXPECT_EQ(stackFromTop(), std::vector<Panel*>{right});
    EXPECT_EQ(clicked, std::vector<Panel*>{right});  // the top one was offered the press first
    EXPECT_EQ(shown(50, 50), logo(50, 50));
    EXPECT_EQ(shown(250, 50), kGreen);
    (void)left;
}

TEST_F(ShellPanels, CoveredCloseBoxBelongsToTheTopPanel) {
    Panel* lower = open(0, 0, 160, 135);
    open(0, 0, 160, 135);
    press(160 - 9, 7);
    EXPECT_EQ(stackFromTop(), std::vector<Panel*>{lower});
}

// --- double-click ----------------------------------------------------------

TEST_F(ShellPanels, DoubleClickWithoutPanelsOnlyComposes) {
    mark(200, 150);
    press(200, 150);
    press(200, 150, 1);
    panelMouseUp();
    EXPECT_EQ(isRunning, 0);
    EXPECT_STREQ(imageName, "untouched");
    EXPECT_EQ(shown(200, 150), logo(200, 150));
}

TEST_F(ShellPanels, DoubleClickStartsNothingUnlessTheRomFinderIsOnTop) {
    open(0, 0, 136, 350, romFinderPaint, romFinderClick);
    open(200, 0, 160, 135, nullptr, noClick);
    mark(300, 300);
    press(250, 50, 1);
    EXPECT_STREQ(imageName, "untouched");
    EXPECT_EQ(shown(300, 300), logo(300, 300));  // composed as after any press
}

TEST_F(ShellPanels, DoubleClickWithTheRomFinderOnTopStartsAndDoesNotCompose) {
    open(0, 0, 136, 350, romFinderPaint, romFinderClick);
    mark(300, 300);
    press(50, 30, 1);
    // The selected slot is free: the start took its name, loaded nothing.
    EXPECT_EQ(std::string(imageName), std::string(100, ' '));
    EXPECT_EQ(isRunning, 0);
    EXPECT_EQ(shown(300, 300), kMarker);
}

// --- dragging --------------------------------------------------------------

TEST_F(ShellPanels, DragMovesTheTopPanelWithTheMouse) {
    Panel* panel = open(0, 0, 136, 350, fillBody<kRed>);
    press(100, 100);
    panelMouseMove(120, 105);
    EXPECT_EQ(panel->x, 20);
    EXPECT_EQ(panel->y, 5);
    EXPECT_EQ(shown(20, 5), kWhite);  // composed at the new place
    EXPECT_EQ(shown(0, 0), logo(0, 0));
    EXPECT_EQ(lastMouseX, 120);
    EXPECT_EQ(lastMouseY, 105);
    // Further left than 0 is refused; the vertical part still applies.
    panelMouseMove(90, 115);
    EXPECT_EQ(panel->x, 20);
    EXPECT_EQ(panel->y, 15);
    panelMouseUp();
    EXPECT_EQ(dragActive, 0);
    panelMouseMove(200, 200);
    EXPECT_EQ(panel->x, 20);
    EXPECT_EQ(panel->y, 15);
    EXPECT_EQ(lastMouseX, 200);
}

struct DragCase {
    int32_t width, height;
    int32_t toX, toY;  // the mouse, pressed at (10, 10) on the panel at (0, 0)
    int32_t x, y;      // where the panel ends up
};

TEST_F(ShellPanels, DragStaysWithinTheClientAreaAxisByAxis) {
    const DragCase cases[] = {
        {136, 350, 378, 10, 368, 0},  // 504 - 136
        {136, 350, 379, 10, 0, 0},    //
        {136, 350, 10, 26, 0, 16},    // 366 - 350
        {136, 350, 10, 27, 0, 0},     //
        {136, 350, 379, 26, 0, 16},   // x refused alone
        {136, 350, 378, 27, 368, 0},  // y refused alone
        {136, 350, 0, 9, 0, 0},       // above and left of 0
        {160, 135, 354, 241, 344, 231}, {160, 135, 355, 242, 0, 0},
    };
    for (const DragCase& c : cases) {
        panelInit();
        Panel* panel = open(0, 0, c.width, c.height);
        press(10, 10);
        panelMouseMove(c.toX, c.toY);
        panelMouseUp();
        EXPECT_EQ(panel->x, c.x) << c.width << "x" << c.height << " to " << c.toX << ", " << c.toY;
        EXPECT_EQ(panel->y, c.y) << c.width << "x" << c.height << " to " << c.toX << ", " << c.toY;
    }
}

TEST_F(ShellPanels, PressOutsideTheTopPanelDoesNotDragIt) {
    Panel* panel = open(0, 0, 160, 135);
    press(300, 300);
    mark(400, 300);
    panelMouseMove(310, 305);
    EXPECT_EQ(panel->x, 0);
    EXPECT_EQ(panel->y, 0);
    EXPECT_EQ(shown(400, 300), logo(400, 300));  // composed all the same
    // The panel's edge is inside: a press on it drags.
    press(160, 135);
    panelMouseMove(170, 140);
    EXPECT_EQ(panel->x, 10);
    EXPECT_EQ(panel->y, 5);
}

TEST_F(ShellPanels, MoveWithoutAPressOnlyRecordsThePosition) {
    Panel* panel = open(0, 0, 160, 135);
    composeScreen();
    mark(300, 300);
    panelMouseMove(50, 50);
    panelMouseMove(60, 60);
    EXPECT_EQ(panel->x, 0);
    EXPECT_EQ(lastMouseX, 60);
    EXPECT_EQ(lastMouseY, 60);
    EXPECT_EQ(shown(300, 300), kMarker);
}

TEST_F(ShellPanels, RaisedPanelIsTheOneDragged) {
    Panel* a = open(0, 0, 300, 200);
    Panel* b = open(100, 50, 300, 200);
    press(20, 150);
    panelMouseMove(30, 155);
    EXPECT_EQ(a->x, 10);
    EXPECT_EQ(a->y, 5);
    EXPECT_EQ(b->x, 100);
    EXPECT_EQ(b->y, 50);
}

// --- while a session runs ---------------------------------------------------

TEST_F(ShellPanels, WhileRunningPressesAreNotWalkedButStillComposeAndDrag) {
    Panel* a = open(0, 0, 300, 200);
    Panel* b = open(100, 50, 300, 200);
    isRunning = 1;
    mark(450, 300);
    press(20, 150);
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(stackFromTop(), (std::vector<Panel*>{b, a}));
    EXPECT_EQ(shown(450, 300), logo(450, 300));
    press(100 + 300 - 9, 50 + 7);  // b's close box
    EXPECT_EQ(stackFromTop(), (std::vector<Panel*>{b, a}));
    EXPECT_EQ(dragActive, 1);
    panelMouseMove(100 + 300 - 9 - 20, 57);
    EXPECT_EQ(b->x, 80);
    scrollDownHeld = 1;
    panelMouseUp();
    EXPECT_EQ(scrollDownHeld, 1) << "held scrolls are cleared only when idle";
    EXPECT_EQ(dragActive, 0);
    isRunning = 0;
    scrollUpHeld = 1;
    panelMouseUp();
    EXPECT_EQ(scrollDownHeld, 0);
    EXPECT_EQ(scrollUpHeld, 0);
}

// --- the paint tick ----------------------------------------------------------

TEST_F(ShellPanels, PaintComposesWhenTheProbeIsBlack) {
    ASSERT_NE(logo(200, 150), kBlack);
    composeScreen();
    mark(300, 300);
    panelPaint();
    EXPECT_EQ(shown(300, 300), kMarker) << "nothing lost, nothing drawn";
    mark(200, 150, kBlack);
    panelPaint();
    EXPECT_EQ(shown(300, 300), logo(300, 300));
    EXPECT_EQ(shown(200, 150), logo(200, 150));
}

TEST_F(ShellPanels, PaintProbesTheTopPanelsTitle) {
    open(40, 30, 160, 135);
    composeScreen();
    mark(300, 300);
    mark(200, 150, kBlack);  // the probe of an empty stack no longer counts
    panelPaint();
    EXPECT_EQ(shown(300, 300), kMarker);
    mark(40 + 30, 30 + 2, kBlack);
    panelPaint();
    EXPECT_EQ(shown(300, 300), logo(300, 300));
    EXPECT_EQ(shown(70, 32), kPanelGrey);
}

TEST_F(ShellPanels, PaintComposesWhileAScrollIsHeld) {
    composeScreen();
    for (int32_t* held : {&scrollUpHeld, &scrollDownHeld}) {
        scrollUpHeld = scrollDownHeld = 0;
        mark(300, 300);
        *held = 1;
        panelPaint();
        EXPECT_EQ(shown(300, 300), logo(300, 300));
    }
}

TEST_F(ShellPanels, PaintDrawsNothingWhileRunning) {
    composeScreen();
    isRunning = 1;
    mark(300, 300);
    mark(200, 150, kBlack);
    scrollDownHeld = 1;
    panelPaint();
    EXPECT_EQ(shown(300, 300), kMarker);
}

}  // namespace
