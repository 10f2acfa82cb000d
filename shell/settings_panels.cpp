#include "shell/settings_panels.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "driver/settings.h"
#include "input/input.h"

namespace {

constexpr uint32_t kDarkGrey = canvasRgb(90, 90, 90);
constexpr uint32_t kBlack = canvasRgb(0, 0, 0);
constexpr uint32_t kWhite = canvasRgb(255, 255, 255);

struct Line {
    int32_t x0, y0, x1, y1;
};

// A box that looks pressed into the panel: dark and black edges at top and
// left, white at bottom and right.
struct SunkenBox {
    Line dark[2];
    Line black[2];
    Line white[2];
};

constexpr SunkenBox kPort1Box = {
    {{4, 20, 90, 20}, {4, 20, 4, 82}}, {{5, 21, 89, 21}, {5, 21, 5, 81}}, {{4, 82, 90, 82}, {90, 21, 90, 82}}};
constexpr SunkenBox kPort2Box = {{{4, 122, 90, 122}, {4, 122, 4, 182}},
                                 {{5, 121, 89, 121}, {5, 121, 5, 181}},
                                 {{4, 182, 90, 182}, {90, 122, 90, 182}}};
constexpr SunkenBox kVideoBox = {
    {{4, 20, 155, 20}, {4, 20, 4, 100}}, {{5, 21, 154, 21}, {5, 21, 5, 99}}, {{4, 100, 155, 100}, {155, 21, 155, 100}}};

constexpr int32_t kListX = 6;
constexpr int32_t kPort1ListY = 25;
constexpr int32_t kPort2ListY = 125;
constexpr int32_t kRowSpacing = 18;  // rows are drawn 18 apart ...
constexpr int32_t kBandHeight = 20;  // ... but picked in bands of 20
constexpr int32_t kCaptionX = 100;

struct Caption {
    std::string_view text;
    int32_t y;
};
constexpr Caption kCaptions[] = {{"A -", 25}, {"B -", 45}, {"Start -", 65}, {"Select -", 85}};
constexpr int32_t kPort2CaptionShift = 100;

struct ModeRow {
    std::string_view text;
    int32_t y;
};
// By videoMode value.
constexpr ModeRow kModeRows[] = {
    {"FullScreen Vsync", 25}, {"FullScreen Non-Vsync", 43}, {"Windowed x1", 61}, {"Windowed x2", 79}};
constexpr int32_t kRowX = 7;

// Returns the pen it replaced.
uint32_t paintBoxLines(Panel* panel, const Line (&lines)[2], uint32_t colour) {
    const uint32_t oldPen = canvasSetPen(panel->dc, colour);
    for (const Line& l : lines)
        canvasLine(panel->dc, panel->x + l.x0, panel->y + l.y0, panel->x + l.x1, panel->y + l.y1);
    return oldPen;
}

void paintSunkenBox(Panel* panel, const SunkenBox& box) {
    // Panel frames are outlined with the target's own pen, so it gets its
    // pen back.
    const uint32_t oldPen = paintBoxLines(panel, box.dark, kDarkGrey);
    paintBoxLines(panel, box.black, kBlack);
    paintBoxLines(panel, box.white, kWhite);
    canvasSetPen(panel->dc, oldPen);
}

uint32_t highlight(bool selected) { return selected ? kHighlightBlue : kPanelGrey; }

void paintDeviceList(Panel* panel, int32_t top, uint32_t chosen) {
    for (uint32_t i = 0; i < 4; ++i) {
        const char* entry = inputDeviceNames[i];
        // An entry fills its 20 bytes at most; it need not end in a NUL there.
        const std::string_view name(entry, strnlen(entry, sizeof inputDeviceNames[i]));
        panelText(panel, kListX, top + kRowSpacing * static_cast<int32_t>(i), name, highlight(chosen == i));
    }
}

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// 1 becomes 0 and 0 becomes 1; any other value read from the file becomes 0.
uint32_t toggled(uint32_t value) { return value == 0 ? 1 : 0; }

}  // namespace

void inputConfigPaint(Panel* panel) {
    canvasSetBackColour(panel->dc, kPanelGrey);
    panelText(panel, 5, 2, "Input Config", kPanelGrey);
    paintSunkenBox(panel, kPort1Box);
    paintDeviceList(panel, kPort1ListY, settings.pad1Device);
    paintSunkenBox(panel, kPort2Box);
    paintDeviceList(panel, kPort2ListY, settings.pad2Device);
    // No captions for the directions.
    for (int32_t shift : {0, kPort2CaptionShift})
        for (const Caption& c : kCaptions) panelText(panel, kCaptionX, c.y + shift, c.text, kPanelGrey);
}

void inputConfigClick(Panel* panel, int32_t x, int32_t y) {
    const int32_t dx = x - panel->x;
    const int32_t dy = y - panel->y;
    if (!within(dx, 4, 90)) return;
    // Every index 0 to 3 can be picked, whatever the list holds; one without
    // an entry gives the keyboard.
    if (within(dy, 21, 82))
        settings.pad1Device = static_cast<uint32_t>((dy - 21) / kBandHeight);
    else if (within(dy, 122, 182))
        settings.pad2Device = static_cast<uint32_t>((dy - 122) / kBandHeight);
}

void videoConfigPaint(Panel* panel) {
    canvasSetBackColour(panel->dc, kPanelGrey);
    panelText(panel, 5, 2, "Video Config", kPanelGrey);
    paintSunkenBox(panel, kVideoBox);
    for (uint32_t mode = 0; mode < 4; ++mode) {
        const ModeRow& row = kModeRows[mode];
        panelText(panel, kRowX, row.y, row.text, highlight(settings.videoMode == mode));
    }
    panelText(panel, kRowX, 104, "Flipping", highlight(settings.flipping == 1));
    panelText(panel, kRowX, 124, "Hardware fill", highlight(settings.hardwareFill == 1));
}

void videoConfigClick(Panel* panel, int32_t x, int32_t y) {
    const int32_t dx = x - panel->x;
    const int32_t dy = y - panel->y;
    const bool inColumn = within(dx, 4, 150);
    if (inColumn && dy >= 21 && dy < 99) {
        settings.videoMode = static_cast<uint32_t>((dy - 21) / kBandHeight);
        settings.noVsync = settings.videoMode != 0 ? 1 : 0;
        // -1 for full screen, where no window scale applies.
        settings.windowScale = static_cast<int32_t>(settings.videoMode) - 1;
    }
    if (inColumn && dy >= 104 && dy < 124) settings.flipping = toggled(settings.flipping);
    if (inColumn && dy >= 124 && dy < 144) settings.hardwareFill = toggled(settings.hardwareFill);
}
