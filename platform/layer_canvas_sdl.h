// What the canvas offers the layer's other files.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/layer_picture.h"

void canvasFontOpen();
void canvasFontClose();
void canvasFreeTargets();
void canvasFill(const PixelView& view, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
int32_t canvasTextWidth(std::string_view text);
int32_t canvasFontAscent();
// Opaque text in a cell of kCanvasLineHeight rows; returns its width.
int32_t canvasDrawText(const PixelView& view, int32_t x, int32_t y, std::string_view text, uint32_t colour,
                       uint32_t background);
