// The surfaces, after DirectDraw: modes, a primary surface with an optional
// back buffer, off-screen surfaces, stretching copies, colour fills and an
// 8-bit palette. (A display, in the machine's words, is where a frame is
// shown; the window display draws with these.)
//
// In a window the primary is the screen seen through the client area: copies
// into it are placed by screen position and clipped to the client area. In
// full screen it is a picture of the mode's size and depth, scaled over the
// display once anything is drawn into it; the desktop's mode never changes.
#pragma once
#include <cstdint>

#include "platform/layer_window.h"

struct PlatformSurface;
using Surface = PlatformSurface*;

// Closing releases every surface still held and leaves full screen; the
// window then shows black until drawn again.
bool surfacesOpen();
void surfacesClose();
uint16_t surfacesDesktopDepth();      // 15-bit desktops count as 16
PlatformPoint surfacesDesktopSize();  // {0, 0} when it cannot be learnt
// In full screen, the next primary's size and depth (from 320 x 240 x 8).
void surfacesSetMode(int32_t width, int32_t height, int32_t bits);

// Null when not open, a primary exists, or a back buffer is asked for in a
// window.
Surface surfacesCreatePrimary(int32_t backBufferCount);
Surface surfacesBackBuffer(Surface primary);
// Depth 8, 16, 24 (held as 32) or 32; 0 takes the display's.
Surface surfacesCreate(int32_t width, int32_t height, int32_t depth);
// An attached back buffer goes with its primary only.
void surfacesRelease(Surface surface);

// Null when already locked, or for a window's primary (the screen is not ours).
uint8_t* surfacesLock(Surface surface, int32_t* pitch);
void surfacesUnlock(Surface surface);
// Null rectangles are the whole surfaces; nearest-pixel stretching, depths
// converted, all 8-bit surfaces through the one palette. An 8-bit
// destination takes 8-bit sources only. False for a locked surface or an
// empty or out-of-range source.
bool surfacesBlit(Surface dst, const PlatformRect* dstRect, Surface src, const PlatformRect* srcRect);
// In the surface's format; not into a window's primary (the screen is not ours).
bool surfacesColourFill(Surface surface, uint32_t pixel);
// There is no blank to wait for: both kinds show at the next presentation.
bool surfacesFlip(Surface primary, bool waitVblank);
void surfacesSetPalette(Surface primary, const uint32_t colours[256]);
