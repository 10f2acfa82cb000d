// The shell window. Its procedure routes every message to the session
// sequences, the display, the panels or the default handling.
#include "shell/window.h"

#include "driver/log.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "input/input_device_setup.h"
#include "platform/layer_ending.h"
#include "resources/resources.h"
#include "shell/message_panels.h"
#include "shell/panels.h"
#include "shell/rom_finder.h"
#include "shell/settings_panels.h"
#include "sound/sound_device_setup.h"
#include "video/window_display.h"

WindowHandle mainWindow = nullptr;
CanvasTarget windowDC = nullptr;
CanvasTarget logoDC = nullptr;
CanvasTarget fileDC = nullptr;
CanvasTarget composeTarget = nullptr;

namespace {

constexpr MenuItem kSeparator{0, nullptr, MF_SEPARATOR};

// clang-format off
const MenuItem kFileItems[] = {
    {kCmdRomFinder, "Rom Finder", 0}, kSeparator, {kCmdExit, "E&xit", 0}, kSeparator, kSeparator,
    kSeparator, kSeparator, kSeparator, kSeparator, {kCmdBlank, "", 0},
};
const MenuItem kCpuItems[] = {
    {kCmdRun, "Run    (F5)", 0},
    {kCmdReset, "Reset (F1)", 0},
    {kCmdStop, "Stop", 0},
    kSeparator,
    kSeparator,
    kSeparator,
    {kCmdDebug, "Debug", MF_GRAYED},
    kSeparator,
    kSeparator,
    kSeparator,
    kSeparator,
    {kCmdComplaint, "Submit a \"your emu sucks\" complaint", 0},
};
const MenuItem kOptionsItems[] = {
    {kCmdVideo, "Video", 0}, kSeparator, {kCmdSound, "Sound", MF_GRAYED}, kSeparator,
    {kCmdInput, "Input", 0}, kSeparator, kSeparator, {kCmdOptions, "Options you want but can't have.", 0},
};
const MenuItem kHelpItems[] = {
    {kCmdAbout, "About this l33t emu...", 0}, {kCmdHelp, "You're dumb if you need help, kthx", 0},
    kSeparator, kSeparator, kSeparator, {kCmdReadMe, "Read The Readme Ya Fool.", 0}, kSeparator,
};

// clang-format on
template <size_t N>
constexpr int32_t countOf(const MenuItem (&)[N]) {
    return static_cast<int32_t>(N);
}

uint32_t savedBrush = 0;
int32_t showCommand = SW_SHOWNORMAL;

// The rescue: what the close would have saved, without the display. The
// log's held lines go too (the main loop is stuck in the display then, not
// in a frame's lines).
void saveBeforeEnding() {
    saveSettingsLast();
    logFlush();
}

CanvasTarget pictureTarget(const char* name) {
    const ResourcePicture* picture = resourcePicture(name);
    return picture ? canvasCreatePicture(picture->width, picture->height, picture->pixels.data()) : nullptr;
}

void onCreate(WindowHandle window, intptr_t createParam) {
    mainWindow = window;
    windowDC = canvasWindowTarget(window);
    composeTarget = canvasCreateTarget(kComposeWidth, kComposeHeight);
    logoDC = pictureTarget("logo");
    fileDC = pictureTarget("FILE");
    isRunning = 0;
    inputInit(window);
    panelInit();  // the stack starts empty
    savedBrush = canvasSetBrush(composeTarget, kPanelGrey);
    scanRomDirectory();
    // Ended without the close (the display lost, or a signal the display
    // keeps us from answering), the program still keeps its settings: they
    // are in memory and need no display to be saved.
    endingSetRescue(saveBeforeEnding);
    platformShowWindow(window, *reinterpret_cast<const int32_t*>(createParam));
    canvasCopy(composeTarget, 0, 0, kComposeWidth, kComposeHeight, logoDC, 0, 0);
    canvasCopy(windowDC, 0, 0, kComposeWidth, kComposeHeight, composeTarget, 0, 0);
}

void onDestroy() {
    saveSettings();
    endingSetRescue(nullptr);
    inputRelease();
    soundRelease();
    canvasSetBrush(composeTarget, savedBrush);
    canvasDeleteTarget(composeTarget);
    canvasDeleteTarget(fileDC);
    canvasDeleteTarget(logoDC);
    canvasDeleteTarget(windowDC);
    composeTarget = fileDC = logoDC = windowDC = nullptr;
    platformPostQuit(0);
}

// Every panel opens at (0, 0). It is shown at once: nothing else would
// repaint a window whose picture was not lost until the next press or key.
void showPanel(int32_t width, int32_t height, PanelPaintRoutine paint, PanelContentClickRoutine click) {
    openPanel(0, 0, width, height, paint, click);
    composeScreen();
}

void onCommand(uint16_t id) {
    if (isRunning) return;  // during a game only Esc leads out
    switch (id) {
        case kCmdExit: exitCommand(); break;
        case kCmdReset: resetSession(); break;
        case kCmdRun: startSession(); break;
        case kCmdStop: stopCommand(); break;
        case kCmdInput: showPanel(190, 250, inputConfigPaint, inputConfigClick); break;
        case kCmdAbout: showPanel(160, 135, aboutPaint, noClick); break;
        case kCmdHelp: showPanel(160, 135, helpPaint, noClick); break;
        case kCmdRomFinder: showPanel(136, 350, romFinderPaint, romFinderClick); break;
        case kCmdVideo: showPanel(160, 145, videoConfigPaint, videoConfigClick); break;
        case kCmdReadMe: showPanel(160, 135, readMePaint, noClick); break;
        case kCmdOptions: showPanel(160, 135, optionsPaint, noClick); break;
        case kCmdComplaint: showPanel(160, 115, complaintPaint, noClick); break;
        default: break;  // Debug, Sound and the empty item do nothing
    }
}

// F1 and F5, which the menu texts name, are not keys of this window.
void onKey(uintptr_t key) {
    switch (key) {
        case VK_ESCAPE: escapeSession(); break;
        case VK_UP: scrollListUp(); break;
        case VK_DOWN: scrollListDown(); break;
        case VK_F2: videoToggle(); break;
        default: break;
    }
    if (!isRunning) composeScreen();
}

}  // namespace

const MenuPopup shellMenu[kShellMenuPopups] = {
    {"&File", kFileItems, countOf(kFileItems)},
    {"&Cpu", kCpuItems, countOf(kCpuItems)},
    {"O&ptions", kOptionsItems, countOf(kOptionsItems)},
    {"&help", kHelpItems, countOf(kHelpItems)},
};

intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const int32_t x = platformMouseX(lParam);
    const int32_t y = platformMouseY(lParam);
    switch (message) {
        case WM_CREATE: onCreate(window, lParam); return 0;
        case WM_DESTROY: onDestroy(); return 0;
        // Never validated: the paint message keeps coming whenever nothing else
        // waits, and serves as the shell's tick.
        case WM_PAINT: panelPaint(); return 0;
        case WM_KEYDOWN: onKey(wParam); return 0;
        case WM_COMMAND: onCommand(static_cast<uint16_t>(wParam & 0xFFFF)); return 0;
        case WM_MOUSEMOVE: panelMouseMove(x, y); return 0;
        case WM_LBUTTONDOWN: panelMouseDown(x, y, 0); return 0;
        case WM_LBUTTONUP: panelMouseUp(); return 0;
        case WM_LBUTTONDBLCLK: panelMouseDown(x, y, 1); return 0;
        default: return platformDefWindowProc(window, message, wParam, lParam);
    }
}

WindowHandle createMainWindow(int32_t show) {
    showCommand = show;
    const ResourcePicture* icon = resourcePicture("ICO");
    WindowDesc desc = {kWindowTitle, WndProc, shellMenu, kShellMenuPopups, kShellX, kShellY, kShellWidth, kShellHeight,
                       nullptr,      0,       0,         &showCommand};
    if (icon) {
        desc.iconPixels = icon->pixels.data();
        desc.iconWidth = icon->width;
        desc.iconHeight = icon->height;
    }
    return platformCreateWindow(desc);
}
