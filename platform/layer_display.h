// Display surfaces, after DirectDraw: a display object with a cooperative
// level (window or full screen) and display modes, a primary surface, an
// attached back buffer for flipping, off-screen surfaces with lock and pitch,
// stretching copies, colour fills and an 8-bit palette.
//
// In a window the primary surface is the screen seen through the window's
// client area: copies into it are placed by screen position (see
// platformClientToScreen) and land in the window's picture, clipped to the
// client area. In full screen the primary is a screen of the display mode's
// size and depth, shown scaled to the whole display, keeping its shape, once
// anything has been drawn into it (until then the display shows the window's
// content scaled the same way); the desktop's own mode never changes.
#pragma once
#include <cstdint>

#include "platform/layer_window.h"

struct PlatformSurface;
using Surface = PlatformSurface*;

// The display object. Closing it releases every surface still held and
// leaves full screen; a window that comes back from full screen shows black
// until it is drawn again. Close without open does nothing.
bool displayOpen();
void displayClose();
// For the layer's end: every surface and the modes gone, open or not.
void displayReset();
// The desktop's bits per pixel (15-bit desktops count as 16).
uint16_t displayDesktopDepth();
// The desktop's size in pixels; {0, 0} when it cannot be learnt.
PlatformPoint displayDesktopSize();
// In full screen, the size and depth of the next primary surface (the
// display starts at 320 x 240 x 8); in a window it changes nothing.
void displaySetMode(int32_t width, int32_t height, int32_t bits);

// Null when the display is not open, a primary already exists, or a back
// buffer is asked for in a window.
Surface displayCreatePrimary(int32_t backBufferCount);
Surface displayBackBuffer(Surface primary);  // null without one
// Off-screen. Depth 8, 16, 24 or 32; 0 takes the display's depth (the
// desktop's in a window, the mode's in full screen). Depth 24 is held as 32.
Surface displayCreateSurface(int32_t width, int32_t height, int32_t depth);
// An attached back buffer goes with its primary; releasing it alone does nothing.
void displayReleaseSurface(Surface surface);
// Width, height and the depth of the pixels as stored (8, 16 or 32).
void displaySurfaceSize(Surface surface, int32_t* width, int32_t* height, int32_t* depth);

// The whole surface; null (and pitch untouched) when it cannot be locked:
// already locked, or the primary of a window (the screen is not ours).
uint8_t* displayLock(Surface surface, int32_t* pitch);
void displayUnlock(Surface surface);
// Copies the source rectangle (null: all of src) into the destination
// rectangle (null: all of dst), stretching as needed (nearest pixel). Pixels
// convert between depths; all 8-bit surfaces share one palette, the one set
// on the primary. An 8-bit destination takes 8-bit sources only. False when
// refused (a locked surface, an empty or out-of-range source rectangle).
bool displayBlit(Surface dst, const PlatformRect* dstRect, Surface src, const PlatformRect* srcRect);
// Every pixel of the surface, with the value in its own format.
bool displayColourFill(Surface surface, uint32_t pixel);
// Swaps the primary's pictures with its back buffer's. Both kinds show the
// new picture at the next presentation: there is no blank to wait for.
bool displayFlip(Surface primary, bool waitVblank);
// The display's one palette, 0xRRGGBB by index; the 8-bit pictures show
// through it.
void displaySetPalette(Surface primary, const uint32_t colours[256]);
