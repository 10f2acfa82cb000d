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

// The window's activation: 0 while the window is hidden, gone or without
// the input focus; otherwise a number that changes every time it becomes
// active again, so that a device can tell a focus lost and regained.
uint32_t layerWindowActivation(WindowHandle window);
