// What the window (layer_window.cpp) offers the layer's other files.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/layer_window.h"

PlatformPoint platformClientOrigin();
int32_t platformContentWidth();  // the SDL window's content: menu bar and client area
int32_t platformContentHeight();
SDL_Window* platformSdlWindow();  // null when there is none
// For the layer's start and end (layer_start.cpp): the window's own part.
void platformWindowStart();
void platformWindowStop();  // the window, its queue and its state gone
// The keyboard state: 256 bytes by key code (see layer_input.h), bit 7 set
// while down, following each key message as the program takes it from the
// queue; 0 is no key the ports read.
const uint8_t* platformKeyboardState();

// What the menu bar does with the window's input (set by the menu, which
// sits above the window): the mouse in the SDL window's content coordinates,
// the keys as virtual-key codes. Each answers whether the menu took it; a
// command chosen is -1 for none.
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

// The window's activation: 0 while the window is hidden, gone or without
// the input focus; otherwise a number that changes every time it becomes
// active again, so that a device can tell a focus lost and regained.
uint32_t platformWindowActivation(WindowHandle window);
