// What the display (layer_display.cpp) offers the window and its picture.
#pragma once
#include <SDL.h>

#include "platform/layer_window.h"

// For the layer's end: every surface and the modes gone.
void displayReset();
