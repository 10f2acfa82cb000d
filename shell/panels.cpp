// The panel stack, the common frame with its close box, the click walk with
// its raise-to-top rule, dragging, and the mouse and paint handlers.
#include "shell/panels.h"

#include <vector>

#include "driver/session.h"
#include "platform/layer_window.h"
#include "resources/resources.h"
#include "shell/rom_finder.h"
#include "shell/window.h"

PanelNode* panelStack = nullptr;
int32_t dragActive = 0;
int32_t lastMouseX = 0;
int32_t lastMouseY = 0;

namespace {

constexpr uint32_t kWhite = canvasRgb(255, 255, 255);
constexpr uint32_t kLightGrey = canvasRgb(200, 200, 200);
constexpr uint32_t kBlack = canvasRgb(0, 0, 0);
constexpr uint32_t kDarkGrey = canvasRgb(90, 90, 90);

// A dragged panel stays inside the client area, which is 504 pixels wide
// (the compose target's last 8 columns never show).
constexpr int32_t kDragRight = 504;
constexpr int32_t kDragBottom = 366;

// Where the paint tick looks when no panel is open.
constexpr int32_t kProbeX = 200;
constexpr int32_t kProbeY = 150;

// The close-box copy covers at most this much of the title bar.
constexpr int32_t kCloseCopyWidth = 30;
constexpr int32_t kCloseCopyHeight = 18;

CanvasTarget buttonsPicture = nullptr;

void makeButtonsPicture() {
    if (buttonsPicture) return;
    const ResourcePicture* picture = resourcePicture("buttons");
    if (picture)
        buttonsPicture = canvasCreatePicture(picture->width, picture->height, picture->pixels.data());
    else
        buttonsPicture = canvasCreateTarget(0, 0);
}

// A line in panel coordinates, up to but not including its end point.
void line(Panel* panel, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    canvasLine(panel->dc, panel->x + x0, panel->y + y0, panel->x + x1, panel->y + y1);
}

bool insidePanel(const Panel* panel, int32_t px, int32_t py) {
    return px >= panel->x && px <= panel->x + panel->width && py >= panel->y && py <= panel->y + panel->height;
}

}  // namespace

void panelInit() {
    while (panelStack) {
        Panel* panel = panelStack->panel;
        removePanel(panel);
        delete panel;
    }
    buttonsPicture = nullptr;
    dragActive = 0;
    lastMouseX = 0;
    lastMouseY = 0;
}

void openPanel(int32_t x, int32_t y, int32_t width, int32_t height, PanelPaintRoutine paintContent,
               PanelContentClickRoutine clickContent) {
    auto* node = new PanelNode{nullptr, panelStack};
    panelStack = node;
    makeButtonsPicture();
    auto* panel = new Panel{x, y, width, height, paintFrame, clickFrame, nullptr, nullptr, nullptr, composeTarget};
    node->panel = panel;
    // The frame goes into the compose target at once; the window sees it with
    // the next compose.
    paintFrame(panel);
    panel->paintContent = paintContent;
    panel->clickContent = clickContent;
    panel->onClose = removePanel;
}

void paintFrame(Panel* panel) {
    const int32_t w = panel->width;
    const int32_t h = panel->height;
    CanvasTarget dc = panel->dc;
    const uint32_t oldPen = canvasSetPen(dc, kBlack);
    canvasRectangle(dc, panel->x, panel->y, panel->x + w, panel->y + h);

    canvasSetPen(dc, kWhite);
    line(panel, 0, 0, w - 1, 0);
    line(panel, 0, 20, w - 2, 20);
    line(panel, 0, 0, 0, h - 1);

    canvasSetPen(dc, kLightGrey);
    line(panel, 1, 1, w - 2, 1);
    line(panel, 1, 1, 1, h - 2);

    canvasSetPen(dc, kBlack);
    line(panel, w, h, w, 0);
    line(panel, w, h, 0, h);

    canvasSetPen(dc, kDarkGrey);
    line(panel, w - 1, h - 1, w - 1, -2);
    line(panel, 1, 19, w - 2, 19);
    line(panel, w - 1, h - 1, -2, h - 1);
    canvasSetPen(dc, oldPen);

    if (panel->paintContent) panel->paintContent(panel);

    canvasCopy(dc, panel->x + w - 32, panel->y + 2, kCloseCopyWidth, kCloseCopyHeight, buttonsPicture, 0, 0);
}

int32_t clickFrame(Panel* panel, int32_t x, int32_t y) {
    const int32_t dx = x - panel->x;
    const int32_t dy = y - panel->y;
    const int32_t w = panel->width;
    const int32_t h = panel->height;
    if (dx >= w - 14 && dx <= w - 4 && dy >= 2 && dy <= 12) {
        if (panel->onClose) panel->onClose(panel);
        delete panel;
        return -1;
    }
    if (panel->clickContent) panel->clickContent(panel, x, y);
    return dx >= 0 && dx <= w && dy >= 0 && dy <= h ? 1 : 0;
}

void removePanel(Panel* panel) {
    for (PanelNode** link = &panelStack; *link; link = &(*link)->next) {
        if ((*link)->panel != panel) continue;
        PanelNode* node = *link;
        *link = node->next;
        delete node;
        return;
    }
}

void dispatchClick(int32_t x, int32_t y) {
    PanelNode* above = nullptr;
    for (PanelNode* node = panelStack; node; above = node, node = node->next) {
        const int32_t result = node->panel->click(node->panel, x, y);
        if (result == -1) return;
        if (result == 1) {
            if (above) {
                above->next = node->next;
                node->next = panelStack;
                panelStack = node;
            }
            return;
        }
    }
}

void paintPanels() {
    std::vector<Panel*> fromTop;
    for (PanelNode* node = panelStack; node; node = node->next) fromTop.push_back(node->panel);
    for (auto panel = fromTop.rbegin(); panel != fromTop.rend(); ++panel) (*panel)->paint(*panel);
}

void composeScreen() {
    canvasCopy(composeTarget, 0, 0, kComposeWidth, kComposeHeight, logoDC, 0, 0);
    paintPanels();
    canvasCopy(windowDC, 0, 0, kComposeWidth, kComposeHeight, composeTarget, 0, 0);
}

void panelMouseDown(int32_t x, int32_t y, int32_t doubleClick) {
    dragActive = 1;
    lastMouseX = x;
    lastMouseY = y;
    platformSetCapture(mainWindow);
    if (!isRunning) {
        dispatchClick(x, y);
        if (doubleClick && panelStack && panelStack->panel->paintContent == romFinderPaint) {
            // Whether the image loads or not, the start is the end of this press.
            startSession();
            return;
        }
    }
    composeScreen();
}

void panelMouseUp() {
    platformReleaseCapture();
    if (!isRunning) {
        scrollUpHeld = 0;
        scrollDownHeld = 0;
    }
    dragActive = 0;
    composeScreen();
}

void panelMouseMove(int32_t x, int32_t y) {
    if (dragActive && panelStack) {
        Panel* top = panelStack->panel;
        if (insidePanel(top, lastMouseX, lastMouseY)) {
            // Each axis is kept inside the client area on its own.
            const int32_t newX = top->x + (x - lastMouseX);
            if (newX >= 0 && newX <= kDragRight - top->width) top->x = newX;
            const int32_t newY = top->y + (y - lastMouseY);
            if (newY >= 0 && newY <= kDragBottom - top->height) top->y = newY;
        }
        composeScreen();
    }
    lastMouseX = x;
    lastMouseY = y;
}

void panelPaint() {
    scrollStep();
    int32_t probeX = kProbeX;
    int32_t probeY = kProbeY;
    if (panelStack) {
        probeX = panelStack->panel->x + 30;
        probeY = panelStack->panel->y + 2;
    }
    const uint32_t pixel = canvasGetPixel(windowDC, probeX, probeY);
    if (isRunning) return;
    // The window's black background showing at the probe means its picture
    // was lost.
    if (pixel == kBlack || scrollUpHeld || scrollDownHeld) composeScreen();
}

void noClick(Panel*, int32_t, int32_t) {}

void panelText(Panel* panel, int32_t dx, int32_t dy, std::string_view text, uint32_t background) {
    canvasSetBackColour(panel->dc, background);
    canvasText(panel->dc, panel->x + dx, panel->y + dy, text);
}
