// The window system as the shell and the main loop see it: one window with a
// menu bar, a message queue in the window system's own terms, mouse capture,
// the cursor and the millisecond clock. No SDL here: the program includes it.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatformWindow;
using WindowHandle = PlatformWindow*;
using WndProcRoutine = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

constexpr uint32_t WM_CREATE = 0x0001;  // sent inside platformCreateWindow; lParam = the creation parameter
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;  // wParam = the exit code
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;  // a key with Alt held, and Alt itself
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_COMMAND = 0x0111;  // wParam low word = the menu item's id
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_USER = 0x0400;

// Mouse messages: lParam is the client position, x in the low signed word.
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr int32_t platformMouseX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
constexpr int32_t platformMouseY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// Key messages carry the virtual-key code (letters and digits as upper-case
// ASCII). Keys the open menu takes make no message.
constexpr uint32_t VK_RETURN = 13;
constexpr uint32_t VK_SHIFT = 16;
constexpr uint32_t VK_MENU = 18;  // Alt
constexpr uint32_t VK_ESCAPE = 27;
constexpr uint32_t VK_LEFT = 37;
constexpr uint32_t VK_UP = 38;
constexpr uint32_t VK_RIGHT = 39;
constexpr uint32_t VK_DOWN = 40;
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F2 = 0x71;
constexpr uint32_t VK_F5 = 0x74;
// Only in the keyboard's state (layer_input.h): messages carry VK_SHIFT.
constexpr uint32_t VK_LSHIFT = 0xA0;
constexpr uint32_t VK_RSHIFT = 0xA1;

// The menu bar: a table the program keeps for the window's whole life. "&"
// marks the mnemonic letter; "&&" is a plain "&".
constexpr uint32_t MF_GRAYED = 0x0001;
constexpr uint32_t MF_SEPARATOR = 0x0800;
struct MenuItem {
    uint16_t id;
    const char* text;
    uint32_t flags;
};
struct MenuPopup {
    const char* title;
    const MenuItem* items;
    int32_t itemCount;
};

struct PlatformPoint {
    int32_t x;
    int32_t y;
};
struct PlatformRect {
    int32_t left;
    int32_t top;
    int32_t right;  // right and bottom are exclusive
    int32_t bottom;
};

// Placement is in the original's outer sizes, frame included; a Linux
// window manager draws its own frame, so they convert through these.
constexpr int32_t kFrameBorder = 4;     // left, right and bottom
constexpr int32_t kFrameCaption = 23;   // top border and caption
constexpr int32_t kMenuBarHeight = 19;  // drawn by the layer above the client area

constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;

struct WindowDesc {
    const char* title;
    WndProcRoutine wndProc;
    const MenuPopup* menu;  // may be null: the bar is then empty (its height stays)
    int32_t menuPopupCount;
    int32_t x, y, width, height;  // outer position and size
    const uint32_t* iconPixels;   // 0xRRGGBB, row after row; null for none
    int32_t iconWidth, iconHeight;
    void* createParam;  // handed to WM_CREATE as lParam
};

struct PlatformMessage {
    WindowHandle window;  // null for WM_QUIT
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// False when there is no video at all. A hang-up, an interrupt or a
// termination request becomes the window's WM_CLOSE.
bool layerInit();
// Everything goes, the window without WM_DESTROY.
void layerShutdown();

// The one window, created hidden. A WM_CREATE answered with -1 gives null.
WindowHandle platformCreateWindow(const WindowDesc& desc);
void platformShowWindow(WindowHandle window, int32_t showCommand);
// The cooperative level: in full screen the window covers the display.
void platformSetFullScreen(bool fullScreen);
void platformSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height);
PlatformPoint platformClientToScreen(WindowHandle window, PlatformPoint point);
// WM_CLOSE destroys the window, WM_PAINT validates it.
intptr_t platformDefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Posted and input messages as they came, then WM_QUIT once posted, then
// WM_PAINT while the shown window is not validated.
bool platformPeekMessage(PlatformMessage* message);  // removes nothing
bool platformGetMessage(PlatformMessage* message);   // false for WM_QUIT
// No character messages: the key messages carry all the program reads.
inline void platformTranslateMessage(const PlatformMessage&) {}
intptr_t platformDispatchMessage(const PlatformMessage& message);
void platformPostQuit(int32_t exitCode);

void platformSetCapture(WindowHandle window);
void platformReleaseCapture();
// Until the mouse next moves.
void platformHideCursor();

uint32_t platformTicks();  // milliseconds since the program started
// Presents the picture if it changed, then sleeps until the millisecond.
void platformWaitUntil(uint32_t time);

// With VOP_TRACE_START set, a "vop-trace:" line on stderr with the monotonic
// clock, for timing a session's start; the second once the next picture is
// shown.
void platformTimeMark(const char* what);
void platformTimeMarkAtPresent(const char* what);
