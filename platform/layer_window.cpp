// The window, its message queue and the clock, on SDL2. SDL events become
// messages when the queue is looked at.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "platform/layer_ending.h"
#include "platform/layer_picture.h"
#include "platform/layer_window_sdl.h"
#include "platform/layer_x11.h"

struct PlatformWindow {
    bool alive;
    bool shown;
    bool needsPaint;      // until the default handling validates it
    uint32_t activation;  // see platformWindowActivation
    WndProcRoutine wndProc;
    int32_t x, y, width, height;  // outer
    int32_t clientWidth, clientHeight;
    SDL_Window* sdl;
};

namespace {

// Our own clock: a wait knows when its millisecond begins and sleeps once.
using Clock = std::chrono::steady_clock;
const Clock::time_point clockStart = Clock::now();

bool initialised = false;
PlatformWindow theWindow{};
// A key message carries the key's place in the keys held (the virtual key,
// or which Shift), applied when it is taken.
struct Queued {
    PlatformMessage message;
    uint8_t heldKey;
};
std::deque<Queued> queue;
bool quitPosted = false;
bool peekFound = false;  // the last look was a peek that found a message
int32_t quitCode = 0;
bool captured = false;
bool cursorHidden = false;
bool fullScreen = false;
bool leftHeld = false;
uint32_t activations = 0;
const PlatformMenuHooks* menu = nullptr;  // see platformSetMenuHooks
uint8_t pairBegan = 0;                    // SDL's click count of a pair's first press; 0 for none
bool timeMarks = false;                   // VOP_TRACE_START, read at start
const char* markAtPresent = nullptr;      // printed after the next present

// By virtual key, bit 7 while down; the keyboard device reads it.
uint8_t keysDown[256];

// Scancodes to virtual-key codes and each key's place in keysDown (the two
// Shifts apart there); letters, digits and F keys follow from SDL's order.
struct KeyRow {
    SDL_Scancode scancode;
    uint8_t vk;
    uint8_t heldKey;
};
const KeyRow kKeys[] = {
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT},  {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT},
    {SDL_SCANCODE_RETURN, VK_RETURN, VK_RETURN}, {SDL_SCANCODE_UP, VK_UP, VK_UP},
    {SDL_SCANCODE_DOWN, VK_DOWN, VK_DOWN},       {SDL_SCANCODE_LEFT, VK_LEFT, VK_LEFT},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, VK_RIGHT},    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_LALT, VK_MENU, VK_MENU},       {SDL_SCANCODE_RALT, VK_MENU, VK_MENU},
};

// vk 0: a key nothing reads, which makes no message.
KeyRow keyOf(SDL_Scancode scancode) {
    for (const KeyRow& row : kKeys)
        if (row.scancode == scancode) return row;
    uint8_t vk = 0;
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        vk = static_cast<uint8_t>('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        const int i = scancode - SDL_SCANCODE_1;  // 1 .. 9, then 0
        vk = static_cast<uint8_t>(i == 9 ? '0' : '1' + i);
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        vk = static_cast<uint8_t>(VK_F1 + (scancode - SDL_SCANCODE_F1));
    return {scancode, vk, vk};
}

intptr_t packPosition(int32_t x, int32_t y) {
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

void post(uint32_t message, uintptr_t wParam, intptr_t lParam, uint8_t heldKey = 0) {
    // A move behind a move replaces it: a slow reader sees no backlog.
    if (message == WM_MOUSEMOVE && !queue.empty() && queue.back().message.message == WM_MOUSEMOVE &&
        queue.back().message.window == &theWindow) {
        queue.back().message.wParam = wParam;
        queue.back().message.lParam = lParam;
        return;
    }
    queue.push_back({{&theWindow, message, wParam, lParam}, heldKey});
}

void placeSdlWindow() {
    if (!theWindow.sdl || fullScreen) return;
    SDL_SetWindowSize(theWindow.sdl, std::max(platformContentWidth(), 1), std::max(platformContentHeight(), 1));
    SDL_SetWindowPosition(theWindow.sdl, theWindow.x + kFrameBorder, theWindow.y + kFrameCaption);
}

// Content to client coordinates (in full screen SDL's logical size has
// scaled the mouse already); false in the menu bar.
bool toClient(int32_t x, int32_t y, int32_t* clientX, int32_t* clientY) {
    if (pictureScreenShown()) {
        PlatformPoint origin = platformClientOrigin();
        *clientX = x - origin.x;
        *clientY = y - origin.y;
        return true;
    }
    *clientX = x;
    *clientY = y - kMenuBarHeight;
    return y >= kMenuBarHeight;
}

void closeMenu() {
    if (menu) menu->close();
}

void onMotion(int32_t x, int32_t y) {
    if (cursorHidden) {
        SDL_ShowCursor(SDL_ENABLE);
        cursorHidden = false;
    }
    if (menu && menu->motion(x, y)) return;
    int32_t clientX = 0;
    int32_t clientY = 0;
    if (!toClient(x, y, &clientX, &clientY) && !captured) return;
    post(WM_MOUSEMOVE, leftHeld ? MK_LBUTTON : 0, packPosition(clientX, clientY));
}

// Every second press of SDL's series is a double-click, so a third is a
// press again; a press the menu takes breaks the pair.
void onPress(int32_t x, int32_t y, uint8_t clicks) {
    int32_t clientX = 0;
    int32_t clientY = 0;
    const bool onBar = !toClient(x, y, &clientX, &clientY) && !captured;
    if ((menu && menu->press(x, y, onBar)) || onBar) {
        pairBegan = 0;
        return;
    }
    leftHeld = true;
    if (pairBegan != 0 && clicks == pairBegan + 1) {
        pairBegan = 0;
        post(WM_LBUTTONDBLCLK, MK_LBUTTON, packPosition(clientX, clientY));
    } else {
        pairBegan = clicks;
        post(WM_LBUTTONDOWN, MK_LBUTTON, packPosition(clientX, clientY));
    }
}

void onRelease(int32_t x, int32_t y) {
    int32_t command = -1;
    if (menu && menu->release(x, y, &command)) {
        if (command >= 0) post(WM_COMMAND, static_cast<uintptr_t>(command), 0);
        return;
    }
    int32_t clientX = 0;
    int32_t clientY = 0;
    bool inClient = toClient(x, y, &clientX, &clientY);
    leftHeld = false;
    if (!inClient && !captured) return;
    post(WM_LBUTTONUP, 0, packPosition(clientX, clientY));
}

// An open menu keeps the key presses; releases still reach the program, so
// that nothing it tracks stays held.
void onKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const KeyRow row = keyOf(key.keysym.scancode);
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || row.vk == VK_MENU;
    int32_t command = -1;
    if (down && menu && menu->key(row.vk, alt, &command)) {
        if (command >= 0) post(WM_COMMAND, static_cast<uintptr_t>(command), 0);
        return;
    }
    if (row.vk == 0) return;
    const uint32_t message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    post(message, row.vk, 0, row.heldKey);
}

bool live(WindowHandle window) { return window == &theWindow && theWindow.alive; }

// Shown counts as active: under a bare X server no focus event may come.
void activate() {
    if (theWindow.activation) return;
    if (++activations == 0) ++activations;
    theWindow.activation = activations;
}

bool ours(uint32_t windowId) { return theWindow.sdl && windowId == SDL_GetWindowID(theWindow.sdl); }

// Without a window manager the popup's own window takes the focus when
// shown (the menu gives it back): the window stays active.
uint32_t popupWindowId() { return menu ? menu->popupWindowId() : 0; }
bool focusOnPopup() {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus && popupWindowId() != 0 && SDL_GetWindowID(focus) == popupWindowId();
}
bool focusWithUs() { return popupWindowId() != 0 && (focusOnPopup() || SDL_GetKeyboardFocus() == theWindow.sdl); }

bool oursOrPopup(uint32_t windowId, int32_t* x, int32_t* y) {
    if (ours(windowId)) return true;
    if (windowId == 0 || windowId != popupWindowId()) return false;
    const PlatformPoint origin = menu->popupOrigin();
    *x += origin.x;
    *y += origin.y;
    return true;
}

void translate(const SDL_Event& event) {
    if (!theWindow.alive) return;
    if (event.type == SDL_SYSWMEVENT) {
        x11WindowLost(&event);
        return;
    }
    switch (event.type) {
        case SDL_QUIT: post(WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT:
            if (!ours(event.window.windowID)) break;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                post(WM_CLOSE, 0, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_RESTORED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                theWindow.needsPaint = true;
                pictureChanged();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !focusWithUs()) {
                closeMenu();
                theWindow.activation = 0;
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                activate();
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (ours(event.key.windowID) || focusOnPopup()) onKey(event.key);
            break;
        case SDL_MOUSEMOTION: {
            int32_t x = event.motion.x;
            int32_t y = event.motion.y;
            if (oursOrPopup(event.motion.windowID, &x, &y)) onMotion(x, y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int32_t x = event.button.x;
            int32_t y = event.button.y;
            if (event.button.button != SDL_BUTTON_LEFT || !oursOrPopup(event.button.windowID, &x, &y)) break;
            if (event.type == SDL_MOUSEBUTTONDOWN)
                onPress(x, y, event.button.clicks);
            else
                onRelease(x, y);
            break;
        }
        default: break;
    }
}

enum class Source { none, queued, quit, paint };

void takeEvents() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) translate(event);
    if (theWindow.alive && endingRequested()) post(WM_CLOSE, 0, 0);
    // Destroyed by someone else: the same end as a close, through WM_DESTROY.
    if (theWindow.alive && x11WindowLost(nullptr)) platformDestroyWindow(&theWindow);
}

Source firstWaiting(PlatformMessage* message) {
    if (!queue.empty()) {
        *message = queue.front().message;
        return Source::queued;
    }
    if (quitPosted) {
        *message = {nullptr, WM_QUIT, static_cast<uintptr_t>(quitCode), 0};
        return Source::quit;
    }
    if (theWindow.alive && theWindow.shown && theWindow.needsPaint) {
        *message = {&theWindow, WM_PAINT, 0, 0};
        return Source::paint;
    }
    return Source::none;
}

// The outer rectangle, as the original's frame would have it; true when the
// client size changed.
bool placeOuter(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t clientWidth = std::max(width - 2 * kFrameBorder, 0);
    const int32_t clientHeight = std::max(height - kFrameCaption - kMenuBarHeight - kFrameBorder, 0);
    const bool resized = clientWidth != theWindow.clientWidth || clientHeight != theWindow.clientHeight;
    theWindow.x = x;
    theWindow.y = y;
    theWindow.width = width;
    theWindow.height = height;
    theWindow.clientWidth = clientWidth;
    theWindow.clientHeight = clientHeight;
    return resized;
}

void releaseSdlWindow() {
    pictureClose();
    if (theWindow.sdl) SDL_DestroyWindow(theWindow.sdl);
    x11ForgetWindow();
    theWindow.sdl = nullptr;
}

}  // namespace

void platformSetMenuHooks(const PlatformMenuHooks* hooks) { menu = hooks; }

const uint8_t* platformKeysDown() { return keysDown; }

uint32_t platformWindowActivation(WindowHandle window) { return live(window) ? theWindow.activation : 0; }

PlatformPoint platformClientOrigin() {
    return {theWindow.x + kFrameBorder, theWindow.y + kFrameCaption + kMenuBarHeight};
}

SDL_Window* platformSdlWindow() { return theWindow.sdl; }

int32_t platformContentWidth() { return theWindow.clientWidth; }
int32_t platformContentHeight() { return theWindow.clientHeight + kMenuBarHeight; }

bool platformFullScreen() { return fullScreen; }

void platformSetFullScreen(bool on) {
    if (on == fullScreen) return;
    fullScreen = on;
    closeMenu();
    pictureSetFullScreen(on);
    if (!theWindow.sdl) return;
    if (on) {
        // Placed over the display first: without a window manager nobody
        // else would, and SDL would wait for an answer that never comes.
        SDL_Rect display{};
        int index = SDL_GetWindowDisplayIndex(theWindow.sdl);
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) == 0 && display.w > 0 && display.h > 0) {
            SDL_SetWindowPosition(theWindow.sdl, display.x, display.y);
            SDL_SetWindowSize(theWindow.sdl, display.w, display.h);
        }
        if (x11WindowManagerRuns(theWindow.sdl))
            SDL_SetWindowFullscreen(theWindow.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        else
            SDL_RaiseWindow(theWindow.sdl);
        return;
    }
    SDL_SetWindowFullscreen(theWindow.sdl, 0);
    theWindow.needsPaint = true;
    placeSdlWindow();
}

void platformWindowStart() {
    timeMarks = std::getenv("VOP_TRACE_START") != nullptr;
    initialised = true;
}

void platformWindowStop() {
    releaseSdlWindow();
    theWindow = PlatformWindow{};
    queue.clear();
    quitPosted = false;
    peekFound = false;
    quitCode = 0;
    captured = false;
    cursorHidden = false;
    fullScreen = false;
    leftHeld = false;
    pairBegan = 0;
    std::memset(keysDown, 0, sizeof keysDown);
    initialised = false;
}

WindowHandle platformCreateWindow(const WindowDesc& desc) {
    if (!initialised || theWindow.alive) return nullptr;
    theWindow = PlatformWindow{};
    theWindow.wndProc = desc.wndProc;
    placeOuter(desc.x, desc.y, desc.width, desc.height);
    if (menu) menu->setBar(desc.menu, desc.menuPopupCount);
    theWindow.sdl =
        SDL_CreateWindow(desc.title ? desc.title : "", desc.x + kFrameBorder, desc.y + kFrameCaption,
                         std::max(platformContentWidth(), 1), std::max(platformContentHeight(), 1), SDL_WINDOW_HIDDEN);
    if (!theWindow.sdl) return nullptr;
    if (!pictureOpen(theWindow.sdl, theWindow.clientWidth, theWindow.clientHeight)) {
        releaseSdlWindow();
        return nullptr;
    }
    // After the renderer: an OpenGL one makes SDL create the X window anew.
    x11WatchWindow(theWindow.sdl);
    if (desc.iconPixels && desc.iconWidth > 0 && desc.iconHeight > 0) {
        SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(desc.iconPixels), desc.iconWidth, desc.iconHeight,
                                               32, desc.iconWidth * 4, SDL_PIXELFORMAT_RGB888);
        if (icon) {
            SDL_SetWindowIcon(theWindow.sdl, icon);
            SDL_FreeSurface(icon);
        }
    }
    theWindow.alive = true;
    theWindow.needsPaint = true;
    pictureChanged();
    intptr_t created = theWindow.wndProc
                           ? theWindow.wndProc(&theWindow, WM_CREATE, 0, reinterpret_cast<intptr_t>(desc.createParam))
                           : 0;
    if (created == -1) {
        platformDestroyWindow(&theWindow);
        return nullptr;
    }
    return theWindow.alive ? &theWindow : nullptr;
}

void platformDestroyWindow(WindowHandle window) {
    if (!live(window)) return;
    if (theWindow.wndProc) theWindow.wndProc(&theWindow, WM_DESTROY, 0, 0);
    theWindow.alive = false;
    theWindow.shown = false;
    std::erase_if(queue, [](const Queued& q) { return q.message.window == &theWindow; });
    platformReleaseCapture();
    if (menu) menu->setBar(nullptr, 0);
    releaseSdlWindow();
}

void platformShowWindow(WindowHandle window, int32_t showCommand) {
    if (!live(window)) return;
    theWindow.shown = showCommand != SW_HIDE;
    if (theWindow.shown) {
        SDL_ShowWindow(theWindow.sdl);
        theWindow.needsPaint = true;
        activate();
    } else {
        SDL_HideWindow(theWindow.sdl);
        theWindow.activation = 0;
    }
    pictureChanged();
}

void platformSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!live(window)) return;
    if (placeOuter(x, y, width, height)) {
        pictureResize(theWindow.clientWidth, theWindow.clientHeight);
        theWindow.needsPaint = true;
    }
    closeMenu();
    placeSdlWindow();
    if (theWindow.shown && !fullScreen) SDL_RaiseWindow(theWindow.sdl);
    pictureChanged();
}

PlatformRect platformGetWindowRect(WindowHandle window) {
    if (!live(window)) return {0, 0, 0, 0};
    return {theWindow.x, theWindow.y, theWindow.x + theWindow.width, theWindow.y + theWindow.height};
}

PlatformPoint platformGetClientSize(WindowHandle window) {
    if (!live(window)) return {0, 0};
    return {theWindow.clientWidth, theWindow.clientHeight};
}

PlatformPoint platformClientToScreen(WindowHandle window, PlatformPoint point) {
    if (!live(window)) return point;
    PlatformPoint origin = platformClientOrigin();
    return {origin.x + point.x, origin.y + point.y};
}

intptr_t platformDefWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    if (!live(window)) return 0;
    if (message == WM_CLOSE) platformDestroyWindow(window);
    if (message == WM_PAINT) theWindow.needsPaint = false;
    return 0;
}

bool platformPeekMessage(PlatformMessage* message) {
    takeEvents();
    const bool found = firstWaiting(message) != Source::none;
    peekFound = found;
    return found;
}

bool platformGetMessage(PlatformMessage* message) {
    // A get right after a peek that found a message takes it without asking
    // SDL again: the idle pass (peek, then get) asks once, not twice.
    Source source = Source::none;
    if (std::exchange(peekFound, false)) source = firstWaiting(message);
    while (source == Source::none) {
        takeEvents();
        source = firstWaiting(message);
        if (source == Source::none) SDL_WaitEventTimeout(nullptr, 10);
    }
    if (source == Source::queued) {
        const uint8_t heldKey = queue.front().heldKey;
        queue.pop_front();
        const uint32_t kind = message->message;
        if (kind == WM_KEYDOWN || kind == WM_KEYUP || kind == WM_SYSKEYDOWN || kind == WM_SYSKEYUP)
            if (heldKey != 0) keysDown[heldKey] = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN ? 0x80 : 0;
    }
    if (source == Source::quit) quitPosted = false;
    return message->message != WM_QUIT;
}

// No character messages: the key messages carry all the program reads.
void platformTranslateMessage(const PlatformMessage&) {}

intptr_t platformDispatchMessage(const PlatformMessage& message) {
    if (!live(message.window) || !theWindow.wndProc) return 0;
    return theWindow.wndProc(message.window, message.message, message.wParam, message.lParam);
}

bool platformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!live(window)) return false;
    queue.push_back({{window, message, wParam, lParam}, 0});
    return true;
}

void platformPostQuit(int32_t exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

void platformSetCapture(WindowHandle window) {
    if (!live(window)) return;
    captured = true;
    SDL_CaptureMouse(SDL_TRUE);
}

void platformReleaseCapture() {
    if (!captured) return;
    captured = false;
    SDL_CaptureMouse(SDL_FALSE);
}

void platformHideCursor() {
    if (cursorHidden) return;
    SDL_ShowCursor(SDL_DISABLE);
    cursorHidden = true;
}

uint32_t platformTicks() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clockStart).count());
}

void platformWaitUntil(uint32_t time) {
    peekFound = false;  // the pass is over: the next get looks again
    platformPresent();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clockStart);
    const auto now = static_cast<uint32_t>(elapsed.count());
    if (now >= time) return;
    std::this_thread::sleep_until(clockStart + elapsed + std::chrono::milliseconds(time - now));
}

void platformPresent() {
    if (!theWindow.alive || !picturePresent()) return;
    if (menu) menu->present();
    if (markAtPresent) platformTimeMark(std::exchange(markAtPresent, nullptr));
}

void platformTimeMark(const char* what) {
    if (!timeMarks) return;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "vop-trace: %.3f %s\n", std::chrono::duration<double, std::milli>(now).count(), what);
}

void platformTimeMarkAtPresent(const char* what) {
    if (timeMarks) markAtPresent = what;
}
