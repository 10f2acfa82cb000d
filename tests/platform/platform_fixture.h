// A headless window made as the shell makes its own (the shell's menu
// table, title and placement), a window procedure that records what reaches
// it, and pushed SDL input addressed to the window.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/layer_canvas.h"
#include "tests/platform/support/layer_support.h"
#include "platform/layer_window.h"
#include "shell/window.h"

namespace platform_test {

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
    return {kWindowTitle,
            recordingProc,
            shellMenu,
            kShellMenuPopups,
            kShellX,
            kShellY,
            kShellWidth,
            kShellHeight,
            nullptr,
            0,
            0,
            &createParam};
}

inline void pushKey(SDL_Scancode scancode, bool down, bool repeat = false, uint16_t mod = KMOD_NONE) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = platformSdlWindowId();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

// Client coordinates; the menu bar lies at negative y. clicks is SDL's count
// of a press (or release) in its series of quick presses close together.
inline void pushMouse(uint32_t type, int32_t x, int32_t y, uint8_t clicks = 1) {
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
        event.button.clicks = clicks;
        event.button.x = x;
        event.button.y = y + kMenuBarHeight;
    }
    SDL_PushEvent(&event);
}

inline void click(int32_t x, int32_t y, uint8_t clicks = 1) {
    pushMouse(SDL_MOUSEBUTTONDOWN, x, y, clicks);
    pushMouse(SDL_MOUSEBUTTONUP, x, y, clicks);
}

// The joystick subsystem outlives the layer's starts, and with it the
// virtual joysticks a test attached: each test takes its own away.
inline void detachVirtualJoysticks() {
    for (int index = SDL_NumJoysticks() - 1; index >= 0; --index)
        if (SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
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
        ASSERT_TRUE(layerInit());
        window = platformCreateWindow(shellWindow());
        ASSERT_NE(window, nullptr);
        platformShowWindow(window, SW_SHOWNORMAL);
        received.clear();
    }
    void TearDown() override { layerShutdown(); }

    WindowHandle window = nullptr;
};

}  // namespace platform_test
