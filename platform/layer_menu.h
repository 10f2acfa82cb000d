// The menu bar (layer_menu.cpp), above the window and its picture: it takes
// the window's input through the window's hooks and paints into its picture.
#pragma once
#include <cstdint>

#include "platform/layer_window.h"

// At the layer's start: the window hands the menu its input, and the
// picture lets it paint the bar.
void menuStart();
void menuSetBar(const MenuPopup* popups, int32_t count);
// For the tests, in the SDL window's content coordinates: the open popup
// (-1 for none), where titles and items show, the popup's own window.
int32_t menuOpenPopup();
bool menuTitleRect(int32_t popup, PlatformRect* rect);
bool menuItemRect(int32_t popup, int32_t item, PlatformRect* rect);
uint32_t menuPopupWindowId();  // 0 without one
