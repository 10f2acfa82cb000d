// The window's picture, for the layer's own files: what they draw into, and
// its way to the screen.
#pragma once
#include <SDL.h>

#include <cstdint>

// The layer's pictures are SDL surfaces of 0xRRGGBB pixels.
constexpr uint32_t kLayerFormat = SDL_PIXELFORMAT_RGB888;
struct PixelView {
    SDL_Surface* surface;  // null: nothing to draw into
    int32_t width;
    int32_t height;
};

// False, with nothing held, when no renderer can be made. SDL's software
// renderer stands in for an OpenGL one drawn by the CPU unless
// SDL_RENDER_DRIVER names one.
bool pictureOpen(SDL_Window* window, int32_t clientWidth, int32_t clientHeight);
void pictureClose();
void pictureResize(int32_t clientWidth, int32_t clientHeight);  // keeps what overlaps
void pictureSetFullScreen(bool fullScreen);
bool picturePresent();  // false when nothing changed

// The full screen's own picture, the display's, handed over whenever it
// changes; without one the full screen shows the window's content.
void pictureShowScreen(SDL_Surface* picture);
bool pictureScreenShown();

// The menu paints the bar into the content's top rows, and the open popup
// where it fits; an open popup is painted over a copy.
using PicturePainter = void (*)(const PixelView& content);
void pictureSetBarPainter(PicturePainter painter);
void pictureSetMenuOpen(bool open);

PixelView pictureClient();  // empty without a window
void pictureChanged();      // all of it
// Only this part of the client area (a frame): the rest is not uploaded again.
void pictureClientChanged(const SDL_Rect& rect);
