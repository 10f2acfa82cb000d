// What the window (layer_window.cpp) offers the layer's other files.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/layer_window.h"

PlatformPoint layerClientOrigin();
int32_t layerContentWidth();  // the SDL window's content: menu bar and client area
int32_t layerContentHeight();
void layerSetFullScreen(bool fullScreen);
SDL_Window* layerSdlWindow();  // null when there is none
// For the layer's start and end (layer_start.cpp): the window's own part.
void layerWindowStart();
void layerWindowStop();  // the window, its queue and its state gone
// The keyboard state: 256 bytes by key code (see layer_input.h), bit 7 set
// while down, following each key message as the program takes it from the
// queue; 0 is no key the ports read.
const uint8_t* layerKeyboardState();

// The window's activation: 0 while the window is hidden, gone or without
// the input focus; otherwise a number that changes every time it becomes
// active again, so that a device can tell a focus lost and regained.
uint32_t layerWindowActivation(WindowHandle window);
