// A headless window with the shell's menu, a window procedure that records
// what reaches it, and pushed SDL input addressed to the window.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/layer_canvas.h"
#include "platform/layer_headless.h"
#include "platform/layer_window.h"

namespace platform_test {

inline constexpr const char* kTitle = "VopNES v.0.1.0 (Public Alpha) *Vop* *Vop* *Vop*";

inline constexpr MenuItem kSeparator{0, nullptr, MF_SEPARATOR};
inline const MenuItem kFileItems[] = {{40014, "Rom Finder", 0},
                                      kSeparator,
                                      {40003, "E&xit", 0},
                                      kSeparator,
                                      kSeparator,
                                      kSeparator,
                                      kSeparator,
                                      kSeparator,
                                      kSeparator,
                                      {40019, "", 0}};
inline const MenuItem kCpuItems[] = {{40005, "Run    (F5)", 0},
                                     {40004, "Reset (F1)", 0},
                                     {40012, "Stop", 0},
                                     kSeparator,
                                     kSeparator,
                                     kSeparator,
                                     {40006, "Debug", MF_GRAYED},
                                     kSeparator,
                                     kSeparator,
                                     kSeparator,
                                     kSeparator,
                                     {40018, "Submit a \"your emu sucks\" complaint", 0}};
inline const MenuItem kOptionsItems[] = {{40015, "Video", 0},
                                         kSeparator,
                                         {65535, "Sound", MF_GRAYED},
                                         kSeparator,
                                         {40010, "Input", 0},
                                         kSeparator,
                                         kSeparator,
                                         {40017, "Options you want but can't have.", 0}};
inline const MenuItem kHelpItems[] = {{40011, "About this l33t emu...", 0},
                                      {40013, "You're dumb if you need help, kthx", 0},
                                      kSeparator,
                                      kSeparator,
                                      kSeparator,
                                      {40016, "Read The Readme Ya Fool.", 0},
                                      kSeparator};
inline const MenuPopup kMenu[] = {
    {"&File", kFileItems, 10}, {"&Cpu", kCpuItems, 12}, {"O&ptions", kOptionsItems, 8}, {"&help", kHelpItems, 7}};

struct Received {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
inline std::vector<Received> received;

// Paint is left unvalidated, as the shell leaves it; the rest goes to the
// default handling.
inline intptr_t recordingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    received.push_back({window, message, wParam, lParam});
    if (message == WM_DESTROY) platformPostQuit(0);
    if (message == WM_PAINT) return 0;
    return platformDefWindowProc(window, message, wParam, lParam);
}

inline int createParam = 0;

inline WindowDesc shellWindow() {
    return {kTitle, recordingProc, kMenu, 4, 30, 30, 512, 412, nullptr, 0, 0, &createParam};
}

inline void pushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = platformSdlWindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

// Client coordinates; the menu bar lies at negative y.
inline void pushMouse(uint32_t type, int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.windowID = platformSdlWindowId();
        event.motion.x = x;
        event.motion.y = y + kMenuBarHeight;
    } else {
        event.button.windowID = platformSdlWindowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = x;
        event.button.y = y + kMenuBarHeight;
    }
    SDL_PushEvent(&event);
}

inline void click(int32_t x, int32_t y) {
    pushMouse(SDL_MOUSEBUTTONDOWN, x, y);
    pushMouse(SDL_MOUSEBUTTONUP, x, y);
}

inline PlatformPoint centre(const PlatformRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Every message that waits before the paint message (which then always comes).
inline std::vector<PlatformMessage> drain() {
    std::vector<PlatformMessage> messages;
    PlatformMessage message;
    while (platformPeekMessage(&message) && message.message != WM_PAINT) {
        platformGetMessage(&message);
        messages.push_back(message);
        if (message.message == WM_QUIT) break;
    }
    return messages;
}

class PlatformFixture : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        ASSERT_TRUE(platformInit());
        window = platformCreateWindow(shellWindow());
        ASSERT_NE(window, nullptr);
        platformShowWindow(window, SW_SHOWNORMAL);
        received.clear();
    }
    void TearDown() override { platformShutdown(); }

    WindowHandle window = nullptr;
};

}  // namespace platform_test
