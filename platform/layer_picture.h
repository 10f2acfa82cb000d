// The window's picture (layer_picture.cpp), for the layer's own files: what
// the window, the canvas, the display and the menu draw into, and its way to
// the screen. It brings in SDL; nothing outside platform/ includes it.
#pragma once
#include <SDL.h>

#include <cstdint>

// The layer's pictures are SDL surfaces of 0xRRGGBB pixels
// (SDL_PIXELFORMAT_RGB888, whose top byte means nothing): the window's
// client area, the drawing targets and the menu bar are drawn into them with
// SDL's own fills and copies.
constexpr uint32_t kLayerFormat = SDL_PIXELFORMAT_RGB888;
struct PixelView {
    SDL_Surface* surface;  // null: nothing to draw into
    int32_t width;
    int32_t height;
};

// The renderer for the SDL window and a content of the client size (black);
// false, with nothing held, when no renderer can be made. SDL's software
// renderer stands in for an OpenGL one drawn by the CPU unless
// SDL_RENDER_DRIVER names one.
bool pictureOpen(SDL_Window* window, int32_t clientWidth, int32_t clientHeight);
void pictureClose();
// A content of the new size, the old client area kept where it overlaps.
void pictureResize(int32_t clientWidth, int32_t clientHeight);
// In full screen the picture is scaled over the display; back in the window
// the client area is black until it is drawn again.
void pictureSetFullScreen(bool fullScreen);
// Draws and presents the picture if anything changed; false when nothing was presented.
bool picturePresent();

// The full screen's own picture in kLayerFormat, handed over by the display
// whenever it changes (it stays the display's); null while the full screen
// has none, and shows the window's content instead.
void pictureShowScreen(SDL_Surface* picture);
bool pictureScreenShown();

// The menu bar's painter (set by the menu, which sits above): it paints the
// bar into the content's top rows, and the open popup where it fits. While
// a popup is open it is painted over a copy, since it reaches over the
// client area.
using PicturePainter = void (*)(const PixelView& content);
void pictureSetBarPainter(PicturePainter painter);
void pictureSetMenuOpen(bool open);

// The client area's pixels; empty without a window.
PixelView pictureClient();
// The whole picture must be shown again.
void pictureChanged();
// Only this rectangle of the client area changed (a frame's picture): the
// menu bar and the rest need not be drawn or handed to the renderer again.
void pictureClientChanged(const SDL_Rect& rect);
// A stretched copy of from (a kLayerFormat picture) into place in the client
// area, by a whole factor: the renderer scales it when the picture is shown,
// and it is made into the client's pixels only once something reads or
// draws them.
void pictureClientStretch(SDL_Surface* source, const SDL_Rect& from, const SDL_Rect& place);
