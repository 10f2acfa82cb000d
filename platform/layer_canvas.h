// Drawing targets for the shell, after the window system's device contexts:
// the window's client area and memory pictures, a brush, a one-pixel pen,
// opaque text in one font (DejaVu Sans, 12 pixels, lines 14 high). Colours
// are 0xRRGGBB.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/layer_window.h"

struct CanvasRecord;
using CanvasTarget = CanvasRecord*;

constexpr uint32_t canvasRgb(uint8_t red, uint8_t green, uint8_t blue) {
    return (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) | blue;
}
constexpr uint32_t kCanvasInvalid = 0xFFFFFFFF;  // a pixel read outside the target
constexpr int32_t kCanvasLineHeight = 14;

// Targets start with a white brush, a black pen and a white text background.
// The window's follows its client area; once the window is gone it draws
// nothing.
CanvasTarget canvasWindowTarget(WindowHandle window);
CanvasTarget canvasCreateTarget(int32_t width, int32_t height);  // black
CanvasTarget canvasCreatePicture(int32_t width, int32_t height, const uint32_t* pixels);
void canvasDeleteTarget(CanvasTarget target);
PlatformPoint canvasTargetSize(CanvasTarget target);

// Between two targets; what lies outside either is left out.
void canvasCopy(CanvasTarget dst, int32_t dx, int32_t dy, int32_t width, int32_t height, CanvasTarget src, int32_t sx,
                int32_t sy);
// Each returns the colour it replaces.
uint32_t canvasSetBrush(CanvasTarget target, uint32_t colour);
uint32_t canvasSetPen(CanvasTarget target, uint32_t colour);
uint32_t canvasSetBackColour(CanvasTarget target, uint32_t colour);
// Level or upright only, the end point left out.
void canvasLine(CanvasTarget target, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Outlined with the pen, filled with the brush.
void canvasRectangle(CanvasTarget target, int32_t left, int32_t top, int32_t right, int32_t bottom);
// UTF-8, black on the background colour, in a cell kCanvasLineHeight high;
// trailing blanks draw background. Without the font, blank boxes.
void canvasText(CanvasTarget target, int32_t x, int32_t y, std::string_view text);
uint32_t canvasGetPixel(CanvasTarget target, int32_t x, int32_t y);
