// Drawing targets for the shell, after the window system's device contexts:
// the window's client area and memory targets holding pictures, with a solid
// brush, a one-pixel pen, an opaque text background, lines, rectangles, text
// in one font (DejaVu Sans, 12 pixels, lines 14 pixels high), copies and
// pixel reads. Colours are 0xRRGGBB. The canvas prefix keeps these apart
// from the renderers' draw routines, which write the frame surface.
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
constexpr int32_t kCanvasLineHeight = 14;        // the height of a text cell

// Every target starts with a white brush, a black pen and a white text
// background; text is black.
// The window's client area (it follows the window's size). Drawing into it
// after the window is gone does nothing.
CanvasTarget canvasWindowTarget(WindowHandle window);
// A memory target of w x h black pixels.
CanvasTarget canvasCreateTarget(int32_t width, int32_t height);
// A memory target holding a picture: w x h pixels 0xRRGGBB, row after row.
CanvasTarget canvasCreatePicture(int32_t width, int32_t height, const uint32_t* pixels);
// Null does nothing. The window target may be deleted like any other.
void canvasDeleteTarget(CanvasTarget target);
PlatformPoint canvasTargetSize(CanvasTarget target);

// Copies w x h pixels from (sx, sy) of src to (dx, dy) of another target
// dst; what lies outside either target is left out.
void canvasCopy(CanvasTarget dst, int32_t dx, int32_t dy, int32_t width, int32_t height, CanvasTarget src, int32_t sx,
                int32_t sy);
// Each returns the colour it replaces, so that it can be put back.
uint32_t canvasSetBrush(CanvasTarget target, uint32_t colour);
uint32_t canvasSetPen(CanvasTarget target, uint32_t colour);
uint32_t canvasSetBackColour(CanvasTarget target, uint32_t colour);
// A level or upright line from (x0, y0) up to, not including, (x1, y1),
// with the pen; any other draws nothing.
void canvasLine(CanvasTarget target, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Outline with the pen on columns left and right - 1 and rows top and
// bottom - 1, the inside with the brush.
void canvasRectangle(CanvasTarget target, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The text (UTF-8), every byte of it, black on the background colour, in
// a cell of kCanvasLineHeight rows with its top-left corner at (x, y).
// Trailing blanks draw background.
// Without the font the cells are drawn as blank boxes.
void canvasText(CanvasTarget target, int32_t x, int32_t y, std::string_view text);
// kCanvasInvalid outside the target.
uint32_t canvasGetPixel(CanvasTarget target, int32_t x, int32_t y);
