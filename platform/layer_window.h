// The window system as the shell and the main loop see it: one window with a
// menu bar, a message queue in the window system's own terms (message numbers,
// virtual-key codes, packed mouse positions), mouse capture, the cursor and
// the millisecond clock. Implemented on SDL2 in layer_window.cpp; no SDL
// in this header, which the program includes.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatformWindow;
using WindowHandle = PlatformWindow*;
using WndProcRoutine = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Message numbers, as the window system numbers them.
constexpr uint32_t WM_CREATE = 0x0001;  // sent inside platformCreateWindow; lParam = the creation parameter
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_PAINT = 0x000F;  // made whenever nothing else waits and the window is not validated
constexpr uint32_t WM_CLOSE = 0x0010;  // the close button; the default handling destroys the window
constexpr uint32_t WM_QUIT = 0x0012;   // wParam = the exit code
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

// Mouse messages: wParam holds MK_LBUTTON while the left button is down,
// lParam the client position as two signed 16-bit words (x low, y high).
constexpr uintptr_t MK_LBUTTON = 0x0001;
constexpr int32_t platformMouseX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
constexpr int32_t platformMouseY(intptr_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

// Key messages: wParam the virtual-key code, lParam 0. Every key press comes
// as WM_KEYDOWN, auto-repeats included, and every release as WM_KEYUP; with
// Alt held (and for Alt itself) they are WM_SYSKEYDOWN and WM_SYSKEYUP, as
// the window system sends them. Alt and a letter that opens a menu make no
// message, nor do the keys pressed while a menu is open.

// Virtual-key codes of the keys the program and the menu read (letters and
// digits are their upper-case ASCII codes, F1 to F12 follow each other).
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

// The keyboard state's key codes (DirectInput's numbers, see layer_input.h) of the keys the
// controller ports read; no other key is held in it.
constexpr uint8_t kKeyReturn = 0x1C;
constexpr uint8_t kKeyA = 0x1E;
constexpr uint8_t kKeyS = 0x1F;
constexpr uint8_t kKeyLeftShift = 0x2A;
constexpr uint8_t kKeyUp = 0xC8;
constexpr uint8_t kKeyLeft = 0xCB;
constexpr uint8_t kKeyRight = 0xCD;
constexpr uint8_t kKeyDown = 0xD0;
constexpr uint32_t kKeyboardStateSize = 256;

// The menu bar, as a table the program keeps for the window's whole life.
// "&" marks the mnemonic letter (shown underlined); "&&" is a plain "&".
constexpr uint32_t MF_GRAYED = 0x0001;     // shown grey, chooses nothing
constexpr uint32_t MF_SEPARATOR = 0x0800;  // a dividing line, chooses nothing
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

// The frame that the window system of the original draws around the client
// area. A Linux window manager draws its own, so placement converts through
// these: an outer 512 x 412 has a 504 x 366 client area.
constexpr int32_t kFrameBorder = 4;     // left, right and bottom
constexpr int32_t kFrameCaption = 23;   // top border and caption
constexpr int32_t kMenuBarHeight = 19;  // drawn by the layer above the client area

// Show commands.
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

// SDL video and the font. False when there is no video at all. A hang-up,
// an interrupt or a termination request becomes the window's WM_CLOSE.
bool layerInit();
// Releases everything the layer still holds, the window included (without
// sending it WM_DESTROY).
void layerShutdown();

// The one window. WM_CREATE reaches the window procedure before this returns;
// a result of -1 from it destroys the window again and gives null. The window
// starts hidden.
WindowHandle platformCreateWindow(const WindowDesc& desc);
// Sends WM_DESTROY, then the window and its queued messages are gone.
void platformDestroyWindow(WindowHandle window);
void platformShowWindow(WindowHandle window, int32_t showCommand);
// The window's cooperative level: in full screen it covers the display
// and shows the display's full-screen picture (see layer_display.h).
void platformSetFullScreen(bool fullScreen);
bool platformFullScreen();
// Outer position and size, as the original's frame would have them.
void platformSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height);
PlatformRect platformGetWindowRect(WindowHandle window);
PlatformPoint platformGetClientSize(WindowHandle window);
PlatformPoint platformClientToScreen(WindowHandle window, PlatformPoint point);
// What the window system does with a message the program does not handle:
// WM_CLOSE destroys the window, WM_PAINT validates it (no paint messages
// until it needs painting again), everything else gives 0.
intptr_t platformDefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The queue. Order: posted and input messages as they came, then WM_QUIT once
// posted, then WM_PAINT while the shown window is not validated.
bool platformPeekMessage(PlatformMessage* message);  // false: nothing waits; nothing removed
bool platformGetMessage(PlatformMessage* message);   // waits for one; false when it is WM_QUIT
void platformTranslateMessage(const PlatformMessage& message);
intptr_t platformDispatchMessage(const PlatformMessage& message);
bool platformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void platformPostQuit(int32_t exitCode);

// Moves and the release keep reaching the window while the mouse is outside it.
void platformSetCapture(WindowHandle window);
void platformReleaseCapture();
// Hides the pointer until the mouse next moves (the window's arrow comes back then).
void platformHideCursor();

uint32_t platformTicks();  // milliseconds since the program started
// Returns once platformTicks() >= time (unsigned). Shows the window's picture
// first if it changed, then sleeps until the millisecond begins.
void platformWaitUntil(uint32_t time);
// Shows the window's picture (or the full screen) now, if it changed.
void platformPresent();

// With VOP_TRACE_START set in the environment, a line on stderr with the
// monotonic clock in milliseconds, so that a script can time a session's
// start; off otherwise. The second form prints once the next picture has
// been handed to the screen.
void platformTimeMark(const char* what);
void platformTimeMarkAtPresent(const char* what);
