// What the window offers the layer's other files.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/layer_window.h"

PlatformPoint platformClientOrigin();
int32_t platformContentWidth();  // the SDL window's content: menu bar and client area
int32_t platformContentHeight();
SDL_Window* platformSdlWindow();  // null when there is none
void platformWindowStart();
void platformWindowStop();
const uint8_t* platformKeysDown();  // 256 bytes by virtual-key code, bit 7 while down

bool platformFullScreen();
void platformDestroyWindow(WindowHandle window);  // with WM_DESTROY
PlatformRect platformGetWindowRect(WindowHandle window);
PlatformPoint platformGetClientSize(WindowHandle window);
bool platformPostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void platformPresent();  // the picture, if it changed

// The menu's part of the window's input, in the content's coordinates. Each
// answers whether the menu took it; a command of -1 is none.
struct PlatformMenuHooks {
    void (*setBar)(const MenuPopup* popups, int32_t count);
    void (*close)();
    bool (*motion)(int32_t x, int32_t y);
    bool (*press)(int32_t x, int32_t y, bool onBar);  // onBar: outside the client area, not captured
    bool (*release)(int32_t x, int32_t y, int32_t* command);
    bool (*key)(uint32_t vk, bool alt, int32_t* command);  // key presses only
    void (*present)();                                     // after the window's picture is shown
    uint32_t (*popupWindowId)();                           // the popup's own SDL window; 0 without one
    PlatformPoint (*popupOrigin)();                        // its top-left corner in content coordinates
};
void platformSetMenuHooks(const PlatformMenuHooks* hooks);

// 0 while hidden, gone or without the focus; else a number that changes at
// every activation, so a device can tell a focus lost and regained.
uint32_t platformWindowActivation(WindowHandle window);
