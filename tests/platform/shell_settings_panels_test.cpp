// Input Config and Video Config: their click bands, the record they change,
// and the boxes, rows and highlights they draw over the logo.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "driver/settings.h"
#include "input/input.h"
#include "platform/layer_canvas.h"
#include "platform/layer_window.h"
#include "shell/panels.h"
#include "shell/settings_panels.h"
#include "shell/window.h"

namespace {

constexpr uint32_t kGrey = kPanelGrey;
constexpr uint32_t kBlue = kHighlightBlue;
constexpr uint32_t kDark = canvasRgb(90, 90, 90);
constexpr uint32_t kBlack = canvasRgb(0, 0, 0);
constexpr uint32_t kWhite = canvasRgb(255, 255, 255);
constexpr uint32_t kLogo = canvasRgb(20, 60, 100);
constexpr uint32_t kMarker = canvasRgb(1, 2, 3);

constexpr uint32_t kUntouched = 7;  // not a value the panels ever set

class ShellSettingsPanels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(layerInit());
        panelInit();
        std::memcpy(savedNames, inputDeviceNames, sizeof savedNames);
        setNames({"KeyBoard", "", "", ""});
        composeTarget = canvasCreateTarget(kComposeWidth, kComposeHeight);
        canvasSetBrush(composeTarget, kPanelGrey);
        std::vector<uint32_t> logo(static_cast<size_t>(kComposeWidth) * kComposeHeight, kLogo);
        logoDC = canvasCreatePicture(kComposeWidth, kComposeHeight, logo.data());
        settings = Settings{};
    }
    void TearDown() override {
        panelInit();
        composeTarget = logoDC = nullptr;
        std::memcpy(inputDeviceNames, savedNames, sizeof savedNames);
        settings = Settings{};
        layerShutdown();
    }

    static void setNames(std::initializer_list<const char*> names) {
        std::memset(inputDeviceNames, 0, sizeof inputDeviceNames);
        int i = 0;
        for (const char* name : names) std::strncpy(inputDeviceNames[i++], name, sizeof inputDeviceNames[0]);
    }
    // Both panels at their sizes; Input Config at (0, 0), Video Config moved
    // to (videoX, 0) so that both show.
    static Panel* openInput() {
        openPanel(0, 0, 190, 250, inputConfigPaint, inputConfigClick);
        return panelStack->panel;
    }
    static Panel* openVideo(int32_t videoX = 0) {
        openPanel(0, 0, 160, 145, videoConfigPaint, videoConfigClick);
        panelStack->panel->x = videoX;
        return panelStack->panel;
    }
    static uint32_t pixel(int32_t x, int32_t y) { return canvasGetPixel(composeTarget, x, y); }

    // The pixels a text cell of the given background gets, drawn on a scratch
    // target, must all be in the compose target at (x, y).
    static void expectText(int32_t x, int32_t y, std::string_view text, uint32_t background) {
        std::vector<uint32_t> fill(256 * 20, kMarker);
        CanvasTarget scratch = canvasCreatePicture(256, 20, fill.data());
        canvasSetBackColour(scratch, background);
        canvasText(scratch, 0, 0, text);
        int drawn = 0;
        int wrong = 0;
        for (int32_t sy = 0; sy < 20; ++sy)
            for (int32_t sx = 0; sx < 256; ++sx) {
                const uint32_t want = canvasGetPixel(scratch, sx, sy);
                if (want == kMarker) continue;
                ++drawn;
                wrong += pixel(x + sx, y + sy) != want;
            }
        canvasDeleteTarget(scratch);
        ASSERT_GT(drawn, 0);
        EXPECT_EQ(wrong, 0) << '"' << text << "\" at (" << x << ", " << y << ")";
    }

    char savedNames[4][20];
};

// The record with only the named fields different from the start record.
void expectRecord(const Settings& want) {
    EXPECT_EQ(settings.pad1Device, want.pad1Device);
    EXPECT_EQ(settings.pad2Device, want.pad2Device);
    EXPECT_EQ(settings.videoMode, want.videoMode);
    EXPECT_EQ(settings.noVsync, want.noVsync);
    EXPECT_EQ(settings.windowScale, want.windowScale);
    EXPECT_EQ(settings.flipping, want.flipping);
    EXPECT_EQ(settings.hardwareFill, want.hardwareFill);
    EXPECT_EQ(std::memcmp(settings.reserved, want.reserved, sizeof want.reserved), 0);
}

Settings startRecord() {
    Settings s{};
    s.pad1Device = s.pad2Device = s.videoMode = s.noVsync = kUntouched;
    s.windowScale = static_cast<int32_t>(kUntouched);
    for (size_t i = 0; i < sizeof s.reserved; ++i) s.reserved[i] = static_cast<uint8_t>(i + 1);
    return s;
}

TEST_F(ShellSettingsPanels, InputConfigPicksRowsInTwentyPixelBands) {
    struct Case {
        int32_t dx, dy;
        uint32_t pad1, pad2;
    };
    constexpr uint32_t u = kUntouched;
    const Case cases[] = {
        {4, 21, 0, u},   {90, 40, 0, u},  {50, 41, 1, u},  {50, 60, 1, u},  {50, 61, 2, u},  {50, 80, 2, u},
        {50, 81, 3, u},  {50, 82, 3, u},  {4, 122, u, 0},  {90, 141, u, 0}, {50, 142, u, 1}, {50, 162, u, 2},
        {50, 181, u, 2}, {50, 182, u, 3}, {50, 20, u, u},  {50, 83, u, u},  {50, 100, u, u}, {50, 121, u, u},
        {50, 183, u, u}, {3, 50, u, u},   {91, 50, u, u},  {91, 150, u, u}, {50, 10, u, u},  {150, 50, u, u},
        {-5, 30, u, u},  {50, 240, u, u}, {200, 60, u, u}, {50, 260, u, u},
    };
    Panel* panel = openInput();
    panel->x = 37;  // as if dragged: the bands go with the panel
    panel->y = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
        settings = startRecord();
        Settings want = startRecord();
        want.pad1Device = c.pad1;
        want.pad2Device = c.pad2;
        dispatchClick(37 + c.dx, 11 + c.dy);
        expectRecord(want);
        ASSERT_EQ(panelStack->panel, panel);
    }
}

TEST_F(ShellSettingsPanels, VideoConfigBandsSetTheModeTripleAndToggle) {
    struct Case {
        int32_t dx, dy;
        uint32_t mode, noVsync;
        int32_t scale;
        uint32_t flipping, fill;
    };
    constexpr uint32_t u = kUntouched;
    constexpr int32_t su = static_cast<int32_t>(kUntouched);
    const Case cases[] = {
        {7, 30, 0, 0, -1, 0, 0},                                 // FullScreen Vsync
        {7, 48, 1, 1, 0, 0, 0},                                  // FullScreen Non-Vsync
        {7, 66, 2, 1, 1, 0, 0},                                  // Windowed x1
        {7, 85, 3, 1, 2, 0, 0},                                  // Windowed x2
        {4, 21, 0, 0, -1, 0, 0},                                 // band edges
        {150, 40, 0, 0, -1, 0, 0},                               //
        {50, 41, 1, 1, 0, 0, 0},                                 //
        {50, 79, 2, 1, 1, 0, 0},                                 // on the fourth row's text, still in the third band
        {50, 98, 3, 1, 2, 0, 0},                                 //
        {7, 104, u, u, su, 1, 0},                                // Flipping
        {150, 123, u, u, su, 1, 0}, {7, 124, u, u, su, 0, 1},    // Hardware fill
        {4, 143, u, u, su, 0, 1},   {50, 99, u, u, su, 0, 0},    // between the box and Flipping
        {50, 103, u, u, su, 0, 0},  {50, 144, u, u, su, 0, 0},   // the bottom edge
        {50, 20, u, u, su, 0, 0},                                // the title bar
        {50, 10, u, u, su, 0, 0},   {3, 50, u, u, su, 0, 0},     // left of the rows
        {151, 50, u, u, su, 0, 0},                               // right of them, inside the panel
        {151, 110, u, u, su, 0, 0}, {170, 110, u, u, su, 0, 0},  // beside the panel at the height of Flipping
        {-20, 110, u, u, su, 0, 0},
    };
    Panel* panel = openVideo(23);
    panel->y = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
        settings = startRecord();
        settings.flipping = 0;
        settings.hardwareFill = 0;
        Settings want = settings;
        want.videoMode = c.mode;
        want.noVsync = c.noVsync;
        want.windowScale = c.scale;
        want.flipping = c.flipping;
        want.hardwareFill = c.fill;
        dispatchClick(23 + c.dx, 9 + c.dy);
        expectRecord(want);
    }
}

TEST_F(ShellSettingsPanels, TogglingTwiceGivesTheValueBack) {
    struct Case {
        uint32_t start, once, twice;
    };
    // A value other than 0 and 1 (from a hand-edited file) counts as set.
    const Case cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 1}};
    openVideo();
    for (uint32_t Settings::*field : {&Settings::flipping, &Settings::hardwareFill}) {
        const int32_t dy = field == &Settings::flipping ? 110 : 130;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "dy " << dy << " start " << c.start);
            settings = Settings{};
            settings.*field = c.start;
            dispatchClick(60, dy);
            EXPECT_EQ(settings.*field, c.once);
            dispatchClick(60, dy);
            EXPECT_EQ(settings.*field, c.twice);
            EXPECT_EQ(settings.videoMode, 0u);
            EXPECT_EQ(settings.flipping + settings.hardwareFill, c.twice);  // the other one stays 0
        }
    }
}

TEST_F(ShellSettingsPanels, SunkenBoxesAndTitles) {
    openInput();
    openVideo(200);
    composeScreen();
    struct Spot {
        int32_t x, y;
        uint32_t colour;
    };
    const Spot spots[] = {
        // Port 1: dark top and left, black inside them, white bottom and right.
        {4, 20, kDark},
        {89, 20, kDark},
        {90, 20, kWhite},  // the end point shows the title bar's white line
        {4, 81, kDark},
        {4, 82, kWhite},
        {5, 21, kBlack},
        {88, 21, kBlack},
        {89, 21, kGrey},
        {5, 80, kBlack},
        {5, 81, kGrey},
        {89, 82, kWhite},
        {90, 82, kGrey},
        {90, 21, kWhite},
        {90, 81, kWhite},
        {6, 22, kGrey},
        // Port 2: its black top line lies above the dark one.
        {4, 122, kDark},
        {89, 122, kDark},
        {90, 122, kWhite},
        {4, 181, kDark},
        {4, 182, kWhite},
        {5, 121, kBlack},
        {88, 121, kBlack},
        {89, 121, kGrey},
        {4, 121, kGrey},
        {5, 180, kBlack},
        {5, 181, kGrey},
        {89, 182, kWhite},
        {90, 182, kGrey},
        {90, 181, kWhite},
        {91, 150, kGrey},
        // Video Config, at x 200.
        {204, 20, kDark},
        {354, 20, kDark},
        {355, 20, kWhite},
        {204, 99, kDark},
        {204, 100, kWhite},
        {205, 21, kBlack},
        {353, 21, kBlack},
        {354, 21, kGrey},
        {205, 98, kBlack},
        {205, 99, kGrey},
        {354, 100, kWhite},
        {355, 100, kGrey},
        {355, 21, kWhite},
        {355, 99, kWhite},
        {204, 101, kGrey},
    };
    for (const Spot& s : spots) EXPECT_EQ(pixel(s.x, s.y), s.colour) << "(" << s.x << ", " << s.y << ")";
    expectText(5, 2, "Input Config", kGrey);
    expectText(205, 2, "Video Config", kGrey);
    // The captions of both ports; none for the directions.
    struct Caption {
        int32_t y;
        const char* text;
    };
    const Caption captions[] = {{25, "A -"}, {45, "B -"}, {65, "Start -"}, {85, "Select -"}};
    for (int32_t shift : {0, 100})
        for (const Caption& c : captions) expectText(100, c.y + shift, c.text, kGrey);
    for (int32_t y = 101; y < 121; ++y)
        for (int32_t x = 2; x < 189; ++x) ASSERT_EQ(pixel(x, y), kGrey) << "(" << x << ", " << y << ")";
    // The boxes leave the target's pen as they found it.
    EXPECT_EQ(canvasSetPen(composeTarget, kBlack), kBlack);
}

TEST_F(ShellSettingsPanels, AllZeroRecordHighlightsTheFirstEntriesOnly) {
    openInput();
    openVideo(200);
    composeScreen();
    expectText(6, 25, "KeyBoard", kBlue);
    expectText(6, 125, "KeyBoard", kBlue);
    EXPECT_EQ(pixel(6, 43), kGrey);  // empty entries draw nothing
    expectText(207, 25, "FullScreen Vsync", kBlue);
    expectText(207, 43, "FullScreen Non-Vsync", kGrey);
    expectText(207, 61, "Windowed x1", kGrey);
    expectText(207, 79, "Windowed x2", kGrey);
    expectText(207, 104, "Flipping", kGrey);
    expectText(207, 124, "Hardware fill", kGrey);
}

TEST_F(ShellSettingsPanels, ClickedEntryIsShownOnBlueInItsEighteenPixelRow) {
    setNames({"Joystick 1", "Joystick 2", "KeyBoard", "Fourth"});
    const char* names[4] = {"Joystick 1", "Joystick 2", "KeyBoard", "Fourth"};
    struct Case {
        int32_t dy1, dy2;  // in the bands of port 1 and port 2
        uint32_t row;
    };
    // Port 2's last band is one pixel shorter than port 1's.
    const Case cases[] = {{30, 130, 0}, {41, 142, 1}, {70, 170, 2}, {81, 182, 3}, {82, 182, 3}};
    openInput();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dy " << c.dy1 << ", " << c.dy2);
        settings = Settings{};
        dispatchClick(40, c.dy1);
        dispatchClick(40, c.dy2);
        ASSERT_EQ(settings.pad1Device, c.row);
        ASSERT_EQ(settings.pad2Device, c.row);
        composeScreen();
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t top : {25, 125}) {
                const int32_t y = top + 18 * i;
                const bool chosen = static_cast<uint32_t>(i) == c.row;
                expectText(6, y, names[i], chosen ? kBlue : kGrey);
                EXPECT_EQ(pixel(6, y), chosen ? kBlue : kGrey) << "row " << y;  // above the letters
            }
    }
}

TEST_F(ShellSettingsPanels, VideoConfigHighlightsFollowTheRecord) {
    struct Case {
        uint32_t mode, flipping, fill;
    };
    // A mode past 3 or a toggle other than 1, from a hand-edited file, shows no highlight.
    const Case cases[] = {{0, 0, 0}, {3, 1, 1}, {1, 2, 0}, {2, 0, 1}, {9, 0, 0}};
    const char* modes[4] = {"FullScreen Vsync", "FullScreen Non-Vsync", "Windowed x1", "Windowed x2"};
    openVideo();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " flipping " << c.flipping << " fill " << c.fill);
        settings = Settings{};
        settings.videoMode = c.mode;
        settings.flipping = c.flipping;
        settings.hardwareFill = c.fill;
        composeScreen();
        for (uint32_t m = 0; m < 4; ++m)
            expectText(7, 25 + 18 * static_cast<int32_t>(m), modes[m], m == c.mode ? kBlue : kGrey);
        expectText(7, 104, "Flipping", c.flipping == 1 ? kBlue : kGrey);
        expectText(7, 124, "Hardware fill", c.fill == 1 ? kBlue : kGrey);
    }
}

}  // namespace
