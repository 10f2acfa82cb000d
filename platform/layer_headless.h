// What tests need beyond the program's own calls: where the menu sits, the
// picture as presented, the SDL window to address pushed events to, and a
// desktop depth of their choosing. Run with SDL_VIDEODRIVER=dummy.
#pragma once
#include <cstdint>

#include "platform/layer_window.h"

// SDL's id of the window (the windowID of pushed events); 0 without one.
uint32_t platformSdlWindowId();
// Client coordinates: the menu bar lies above the client area, at negative y.
// False for an index out of range. An item's rectangle is where it shows
// while its popup is open.
bool platformMenuTitleRect(int32_t popup, PlatformRect* rect);
bool platformMenuItemRect(int32_t popup, int32_t item, PlatformRect* rect);
int32_t platformMenuOpenPopup();  // -1 when none is open
// The pixel as the renderer shows it, 0xRRGGBB, in the SDL window's own
// coordinates (the menu bar at the top; in full screen the whole display).
// kCanvasInvalid (0xFFFFFFFF) outside.
uint32_t platformPresentedPixel(int32_t x, int32_t y);
// The popup that does not fit in the window shows in a window of its own:
// its SDL id (0 while there is none) and its pixels as presented.
uint32_t platformPopupWindowId();
uint32_t platformPopupWindowPixel(int32_t x, int32_t y);
// 0 gives back the real desktop's depth.
void displaySetDesktopDepthForTests(uint16_t depth);
