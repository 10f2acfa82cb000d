// The menu bar (layer_menu.cpp), for the window and its picture, in the SDL
// window's content coordinates.
#pragma once
#include <cstdint>

#include "platform/layer_picture.h"
#include "platform/layer_window.h"

// At the layer's start: the window hands the menu its input, and the
// picture lets it paint the bar.
void menuStart();
void menuSetBar(const MenuPopup* popups, int32_t count);
int32_t menuOpenPopup();
void menuOpen(int32_t popup);  // -1 closes
int32_t menuTitleAt(int32_t x, int32_t y);
bool menuPopupContains(int32_t x, int32_t y);
int32_t menuItemAt(int32_t x, int32_t y);  // in the open popup, -1 elsewhere
// The id of an item that can be chosen; -1 for separators and grayed items.
int32_t menuItemCommand(int32_t popup, int32_t item);
void menuHover(int32_t x, int32_t y);
bool menuTitleRect(int32_t popup, PlatformRect* rect);
bool menuItemRect(int32_t popup, int32_t item, PlatformRect* rect);
// Draws the bar, and the open popup when it fits in the window.
void menuPaint(const PixelView& content);
// Shows the open popup that does not fit in the window in its own window,
// and closes that window when no such popup is open.
void menuPresentPopupWindow();
uint32_t menuPopupWindowId();  // 0 without one
PlatformPoint menuPopupWindowOrigin();  // its top-left corner in content coordinates
// Keys, as virtual-key codes. With Alt, a letter opens the popup whose title
// underlines it (or, where none does, begins with it) with its first item
// highlighted; true when one opened.
bool menuAltLetter(uint32_t vk);
// A key pressed while a popup is open: Esc closes it, Up and Down move the
// highlight, Left and Right go to the next popup, Enter and the letters
// choose. The command chosen, -1 for none.
int32_t menuKey(uint32_t vk, bool alt);
