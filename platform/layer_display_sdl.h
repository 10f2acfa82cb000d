// What the display (layer_display.cpp) offers the window and its picture.
#pragma once
#include <SDL.h>

#include "platform/layer_window.h"

void layerDisplayReset();
// True while the full screen shows a picture of its own: once something has
// been copied, filled or flipped into the full-screen primary. Until then
// (F2 while no game runs) the full screen shows the window's content.
bool layerScreenShown();
// The full-screen primary's front picture in kLayerFormat; null without one.
SDL_Surface* layerScreenPicture();
PlatformPoint layerScreenSize();
