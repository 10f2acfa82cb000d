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

#include "platform/layer_ending_sdl.h"
#include "platform/layer_picture.h"
#include "platform/layer_window_sdl.h"
#include "platform/layer_x11.h"

// Keeps the program's one window and turns SDL events into window-system messages for its window
// procedure. A look at the queue pumps SDL; each event passes through translate(), where the menu
// hooks may take it, and what is left is queued. platformGetMessage() then hands out queued
// messages first, a posted quit next and a paint last, and platformDispatchMessage() calls the
// procedure. The state is plain file-level variables without a lock, shared by input, drawing and
// window calls. platformWindowStart() has to run before platformCreateWindow(), and
// platformWindowStop() clears the state for another start.
struct PlatformWindow {
    // Set just before WM_CREATE and cleared just after WM_DESTROY, so the handle works inside both
    // calls.
    bool alive;
    bool shown;
    bool needsPaint;      // until the default handling validates it
    uint32_t activation;  // see platformWindowActivation
    WndProcRoutine wndProc;
    int32_t x, y, width, height;  // outer
    // Derived from the outer size by placeOuter(); the menu bar is not part of it.
    int32_t clientWidth, clientHeight;
    SDL_Window* sdl;
};

namespace {

// Our own clock: a wait knows when its millisecond begins and sleeps once.
using Clock = std::chrono::steady_clock;
// platformTicks() counts from here and platformWaitUntil() adds to it, so both agree on where a
// millisecond begins.
const Clock::time_point clockStart = Clock::now();

// A key message carries the key's place in the keys held (the virtual key,
// or which Shift), applied when it is taken.
struct Queued {
    PlatformMessage message;
    uint8_t heldKey;
};

struct WindowState {
    bool initialised;
    PlatformWindow window;
    std::deque<Queued> queue;
    bool quitPosted;
    bool peekFound;  // the last look was a peek that found a message
    int32_t quitCode;
    bool captured;
    bool cursorHidden;
    bool fullScreen;
    bool leftHeld;
    uint8_t pairBegan;      // SDL's click count of a pair's first press; 0 for none
    uint8_t keysDown[256];  // by virtual key, bit 7 while down; the keyboard device reads it
};
WindowState win{};  // one start of the layer's: platformWindowStop resets it

// What outlives a start: the activations count on, so that a device never
// takes a later one for its own; the menu's hooks and the marks stay set.
struct {
    uint32_t activations;
    const PlatformMenuHooks* menu;  // see platformSetMenuHooks
    bool timeMarks;                 // VOP_TRACE_START, read at start
    const char* markAtPresent;      // printed after the next present
} kept{};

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

// Each coordinate is cut to 16 bits before joining, or a negative x would spill its sign into y.
// (-1, 2) packs to 0x0002FFFF, and platformMouseX() reads -1 back.
intptr_t packPosition(int32_t x, int32_t y) {
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

void post(uint32_t message, uintptr_t wParam, intptr_t lParam, uint8_t heldKey = 0) {
    // A move behind a move replaces it: a slow reader sees no backlog.
    if (message == WM_MOUSEMOVE && !win.queue.empty() && win.queue.back().message.message == WM_MOUSEMOVE &&
        win.queue.back().message.window == &win.window) {
        win.queue.back().message.wParam = wParam;
        win.queue.back().message.lParam = lParam;
        return;
    }
    win.queue.push_back({{&win.window, message, wParam, lParam}, heldKey});
}

void placeSdlWindow() {
    if (!win.window.sdl || win.fullScreen) return;
    SDL_SetWindowSize(win.window.sdl, std::max(platformContentWidth(), 1), std::max(platformContentHeight(), 1));
    SDL_SetWindowPosition(win.window.sdl, win.window.x + kFrameBorder, win.window.y + kFrameCaption);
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
    // The outputs are filled even when this is false, because a captured mouse still reports them:
    // y = 5 becomes -14.
    return y >= kMenuBarHeight;
}

void closeMenu() {
    if (kept.menu) kept.menu->close();
}

void onMotion(int32_t x, int32_t y) {
    if (win.cursorHidden) {
        SDL_ShowCursor(SDL_ENABLE);
        win.cursorHidden = false;
    }
    if (kept.menu && kept.menu->motion(x, y)) return;
    int32_t clientX = 0;
    int32_t clientY = 0;
    if (!toClient(x, y, &clientX, &clientY) && !win.captured) return;
    post(WM_MOUSEMOVE, win.leftHeld ? MK_LBUTTON : 0, packPosition(clientX, clientY));
}

// Every second press of SDL's series is a double-click, so a third is a
// press again; a press the menu takes breaks the pair.
void onPress(int32_t x, int32_t y, uint8_t clicks) {
    int32_t clientX = 0;
    int32_t clientY = 0;
    const bool onBar = !toClient(x, y, &clientX, &clientY) && !win.captured;
    if ((kept.menu && kept.menu->press(x, y, onBar)) || onBar) {
        win.pairBegan = 0;
        return;
    }
    win.leftHeld = true;
    if (win.pairBegan != 0 && clicks == win.pairBegan + 1) {
        win.pairBegan = 0;
        post(WM_LBUTTONDBLCLK, MK_LBUTTON, packPosition(clientX, clientY));
    } else {
        win.pairBegan = clicks;
        post(WM_LBUTTONDOWN, MK_LBUTTON, packPosition(clientX, clientY));
    }
}

void onRelease(int32_t x, int32_t y) {
    int32_t command = -1;
    if (kept.menu && kept.menu->release(x, y, &command)) {
        if (command >= 0) post(WM_COMMAND, static_cast<uintptr_t>(command), 0);
        return;
    }
    int32_t clientX = 0;
    int32_t clientY = 0;
    bool inClient = toClient(x, y, &clientX, &clientY);
    win.leftHeld = false;
    if (!inClient && !win.captured) return;
    post(WM_LBUTTONUP, 0, packPosition(clientX, clientY));
}

// An open menu keeps the key presses; releases still reach the program, so
// that nothing it tracks stays held.
void onKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    const KeyRow row = keyOf(key.keysym.scancode);
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || row.vk == VK_MENU;
    int32_t command = -1;
    if (down && kept.menu && kept.menu->key(row.vk, alt, &command)) {
        if (command >= 0) post(WM_COMMAND, static_cast<uintptr_t>(command), 0);
        return;
    }
    if (row.vk == 0) return;
    const uint32_t message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    post(message, row.vk, 0, row.heldKey);
}

bool live(WindowHandle window) { return window == &win.window && win.window.alive; }

// Shown counts as active: under a bare X server no focus event may come.
void activate() {
    if (win.window.activation) return;
    if (++kept.activations == 0) ++kept.activations;
    win.window.activation = kept.activations;
}

bool ours(uint32_t windowId) { return win.window.sdl && windowId == SDL_GetWindowID(win.window.sdl); }

// Without a window manager the popup's own window takes the focus when
// shown (the menu gives it back): the window stays active.
uint32_t popupWindowId() { return kept.menu ? kept.menu->popupWindowId() : 0; }
bool focusOnPopup() {
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus && popupWindowId() != 0 && SDL_GetWindowID(focus) == popupWindowId();
}
bool focusWithUs() { return popupWindowId() != 0 && (focusOnPopup() || SDL_GetKeyboardFocus() == win.window.sdl); }

bool oursOrPopup(uint32_t windowId, int32_t* x, int32_t* y) {
    if (ours(windowId)) return true;
    if (windowId == 0 || windowId != popupWindowId()) return false;
    const PlatformPoint origin = kept.menu->popupOrigin();
    *x += origin.x;
    *y += origin.y;
    return true;
}

void translate(const SDL_Event& event) {
    if (!win.window.alive) return;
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
                win.window.needsPaint = true;
                pictureChanged();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !focusWithUs()) {
                closeMenu();
                win.window.activation = 0;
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
    if (win.window.alive && endingRequested()) post(WM_CLOSE, 0, 0);
    // Destroyed by someone else: the same end as a close, through WM_DESTROY.
    if (win.window.alive && x11WindowLost(nullptr)) platformDestroyWindow(&win.window);
}

Source firstWaiting(PlatformMessage* message) {
    if (!win.queue.empty()) {
        *message = win.queue.front().message;
        return Source::queued;
    }
    if (win.quitPosted) {
        *message = {nullptr, WM_QUIT, static_cast<uintptr_t>(win.quitCode), 0};
        return Source::quit;
    }
    if (win.window.alive && win.window.shown && win.window.needsPaint) {
        *message = {&win.window, WM_PAINT, 0, 0};
        return Source::paint;
    }
    return Source::none;
}

// The outer rectangle, as the original's frame would have it; true when the
// client size changed.
bool placeOuter(int32_t x, int32_t y, int32_t width, int32_t height) {
    const int32_t clientWidth = std::max(width - 2 * kFrameBorder, 0);
    const int32_t clientHeight = std::max(height - kFrameCaption - kMenuBarHeight - kFrameBorder, 0);
    const bool resized = clientWidth != win.window.clientWidth || clientHeight != win.window.clientHeight;
    win.window.x = x;
    win.window.y = y;
    win.window.width = width;
    win.window.height = height;
    win.window.clientWidth = clientWidth;
    win.window.clientHeight = clientHeight;
    return resized;
}

void releaseSdlWindow() {
    pictureClose();
    if (win.window.sdl) SDL_DestroyWindow(win.window.sdl);
    x11ForgetWindow();
    win.window.sdl = nullptr;
}

}  // namespace

void platformSetMenuHooks(const PlatformMenuHooks* hooks) { kept.menu = hooks; }

const uint8_t* platformKeysDown() { return win.keysDown; }

uint32_t platformWindowActivation(WindowHandle window) { return live(window) ? win.window.activation : 0; }

PlatformPoint platformClientOrigin() {
    return {win.window.x + kFrameBorder, win.window.y + kFrameCaption + kMenuBarHeight};
}

SDL_Window* platformSdlWindow() { return win.window.sdl; }

int32_t platformContentWidth() { return win.window.clientWidth; }
int32_t platformContentHeight() { return win.window.clientHeight + kMenuBarHeight; }

bool platformFullScreen() { return win.fullScreen; }

void platformSetFullScreen(bool on) {
    if (on == win.fullScreen) return;
    win.fullScreen = on;
    closeMenu();
    pictureSetFullScreen(on);
    if (!win.window.sdl) return;
    if (on) {
        // Placed over the display first: without a window manager nobody
        // else would, and SDL would wait for an answer that never comes.
        SDL_Rect display{};
        int index = SDL_GetWindowDisplayIndex(win.window.sdl);
        if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) == 0 && display.w > 0 && display.h > 0) {
            SDL_SetWindowPosition(win.window.sdl, display.x, display.y);
            SDL_SetWindowSize(win.window.sdl, display.w, display.h);
        }
        if (x11WindowManagerRuns(win.window.sdl))
            SDL_SetWindowFullscreen(win.window.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        else
            SDL_RaiseWindow(win.window.sdl);
        return;
    }
    SDL_SetWindowFullscreen(win.window.sdl, 0);
    win.window.needsPaint = true;
    placeSdlWindow();
}

void platformWindowStart() {
    kept.timeMarks = std::getenv("VOP_TRACE_START") != nullptr;
    win.initialised = true;
}

void platformWindowStop() {
    releaseSdlWindow();
    win = {};
}

WindowHandle platformCreateWindow(const WindowDesc& desc) {
    if (!win.initialised || win.window.alive) return nullptr;
    win.window = PlatformWindow{};
    win.window.wndProc = desc.wndProc;
    placeOuter(desc.x, desc.y, desc.width, desc.height);
    if (kept.menu) kept.menu->setBar(desc.menu, desc.menuPopupCount);
    win.window.sdl =
        SDL_CreateWindow(desc.title ? desc.title : "", desc.x + kFrameBorder, desc.y + kFrameCaption,
                         std::max(platformContentWidth(), 1), std::max(platformContentHeight(), 1), SDL_WINDOW_HIDDEN);
    if (!win.window.sdl) return nullptr;
    if (!pictureOpen(win.window.sdl, win.window.clientWidth, win.window.clientHeight)) {
        releaseSdlWindow();
        return nullptr;
    }
    // After the renderer: an OpenGL one makes SDL create the X window anew.
    x11WatchWindow(win.window.sdl);
    if (desc.iconPixels && desc.iconWidth > 0 && desc.iconHeight > 0) {
        SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(desc.iconPixels), desc.iconWidth, desc.iconHeight,
                                               32, desc.iconWidth * 4, SDL_PIXELFORMAT_RGB888);
        if (icon) {
            SDL_SetWindowIcon(win.window.sdl, icon);
            SDL_FreeSurface(icon);
        }
    }
    win.window.alive = true;
    win.window.needsPaint = true;
    pictureChanged();
    intptr_t created = win.window.wndProc
                           ? win.window.wndProc(&win.window, WM_CREATE, 0, reinterpret_cast<intptr_t>(desc.createParam))
                           : 0;
    if (created == -1) {
        platformDestroyWindow(&win.window);
        return nullptr;
    }
    return win.window.alive ? &win.window : nullptr;
}

void platformDestroyWindow(WindowHandle window) {
    if (!live(window)) return;
    if (win.window.wndProc) win.window.wndProc(&win.window, WM_DESTROY, 0, 0);
    win.window.alive = false;
    win.window.shown = false;
    std::erase_if(win.queue, [](const Queued& q) { return q.message.window == &win.window; });
    platformReleaseCapture();
    if (kept.menu) kept.menu->setBar(nullptr, 0);
    releaseSdlWindow();
}

void platformShowWindow(WindowHandle window, int32_t showCommand) {
    if (!live(window)) return;
    win.window.shown = showCommand != SW_HIDE;
    if (win.window.shown) {
        SDL_ShowWindow(win.window.sdl);
        win.window.needsPaint = true;
        activate();
    } else {
        SDL_HideWindow(win.window.sdl);
        win.window.activation = 0;
    }
    pictureChanged();
}

void platformSetWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!live(window)) return;
    if (placeOuter(x, y, width, height)) {
        pictureResize(win.window.clientWidth, win.window.clientHeight);
        win.window.needsPaint = true;
    }
    closeMenu();
    placeSdlWindow();
    if (win.window.shown && !win.fullScreen) SDL_RaiseWindow(win.window.sdl);
    pictureChanged();
}

PlatformRect platformGetWindowRect(WindowHandle window) {
    if (!live(window)) return {0, 0, 0, 0};
    return {win.window.x, win.window.y, win.window.x + win.window.width, win.window.y + win.window.height};
}

PlatformPoint platformGetClientSize(WindowHandle window) {
    if (!live(window)) return {0, 0};
    return {win.window.clientWidth, win.window.clientHeight};
}

PlatformPoint platformClientToScreen(WindowHandle window, PlatformPoint point) {
    if (!live(window)) return point;
    PlatformPoint origin = platformClientOrigin();
    return {origin.x + point.x, origin.y + point.y};
}

intptr_t platformDefWindowProc(WindowHandle window, uint32_t message, uintptr_t, intptr_t) {
    if (!live(window)) return 0;
    if (message == WM_CLOSE) platformDestroyWindow(window);
    if (message == WM_PAINT) win.window.needsPaint = false;
    return 0;
}

bool platformPeekMessage(PlatformMessage* message) {
    takeEvents();
    const bool found = firstWaiting(message) != Source::none;
    win.peekFound = found;
    return found;
}

bool platformGetMessage(PlatformMessage* message) {
    // A get right after a peek that found a message takes it without asking
    // SDL again: the idle pass (peek, then get) asks once, not twice.
    Source source = Source::none;
    if (std::exchange(win.peekFound, false)) source = firstWaiting(message);
    while (source == Source::none) {
        takeEvents();
        source = firstWaiting(message);
        if (source == Source::none) SDL_WaitEventTimeout(nullptr, 10);
    }
    if (source == Source::queued) {
        const uint8_t heldKey = win.queue.front().heldKey;
        win.queue.pop_front();
        const uint32_t kind = message->message;
        if (kind == WM_KEYDOWN || kind == WM_KEYUP || kind == WM_SYSKEYDOWN || kind == WM_SYSKEYUP)
            if (heldKey != 0) win.keysDown[heldKey] = kind == WM_KEYDOWN || kind == WM_SYSKEYDOWN ? 0x80 : 0;
    }
    if (source == Source::quit) win.quitPosted = false;
    return message->message != WM_QUIT;
}

intptr_t platformDispatchMessage(const PlatformMessage& message) {
    if (!live(message.window) || !win.window.wndProc) return 0;
    return win.window.wndProc(message.window, message.message, message.wParam, message.lParam);
}

bool platformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!live(window)) return false;
    win.queue.push_back({{window, message, wParam, lParam}, 0});
    return true;
}

void platformPostQuit(int32_t exitCode) {
    win.quitPosted = true;
    win.quitCode = exitCode;
}

void platformSetCapture(WindowHandle window) {
    if (!live(window)) return;
    win.captured = true;
    SDL_CaptureMouse(SDL_TRUE);
}

void platformReleaseCapture() {
    if (!win.captured) return;
    win.captured = false;
    SDL_CaptureMouse(SDL_FALSE);
}

void platformHideCursor() {
    if (win.cursorHidden) return;
    SDL_ShowCursor(SDL_DISABLE);
    win.cursorHidden = true;
}

// Wraps to 0 after about 49.7 days.
uint32_t platformTicks() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clockStart).count());
}

void platformWaitUntil(uint32_t time) {
    win.peekFound = false;  // the pass is over: the next get looks again
    platformPresent();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clockStart);
    const auto now = static_cast<uint32_t>(elapsed.count());
    if (now >= time) return;
    std::this_thread::sleep_until(clockStart + elapsed + std::chrono::milliseconds(time - now));
}

void platformPresent() {
    if (!win.window.alive || !picturePresent()) return;
    if (kept.menu) kept.menu->present();
    if (kept.markAtPresent) platformTimeMark(std::exchange(kept.markAtPresent, nullptr));
}

void platformTimeMark(const char* what) {
    if (!kept.timeMarks) return;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "vop-trace: %.3f %s\n", std::chrono::duration<double, std::milli>(now).count(), what);
}

void platformTimeMarkAtPresent(const char* what) {
    if (kept.timeMarks) kept.markAtPresent = what;
}
