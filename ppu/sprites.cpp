// Whole sprites from object memory, drawn over what is already in the frame.
// A sprite lands one line below its Y byte; from Y = 233 on it is not drawn.
#include <cstddef>

#include "ppu/ppu.h"
#include "video/colour.h"
#include "video/video.h"

namespace {

constexpr uint8_t kAttrBehind = 0x20;
constexpr uint8_t kAttrFlipH = 0x40;
constexpr uint8_t kAttrFlipV = 0x80;
constexpr uint8_t kLowestY = 232;
// Without the left-most sprites shown, screen columns 0 to 8 (nine, not
// eight) take no sprite pixel.
constexpr int kHiddenColumns = 9;

// Destination rows 0..lastRow and columns firstColumn..lastColumn of the
// sprite, line pointing at its top-left pixel; colour 0 is transparent.
template <typename Pixel, bool kFlipH, bool kFlipV>
inline void copySprite(Pixel* line, ptrdiff_t stride, const uint8_t* src, const Pixel* colour, int firstColumn,
                       int lastColumn, int lastRow) {
    for (int q = 0; q <= lastRow; ++q, line += stride) {
        const int r = kFlipV ? 7 - q : q;
        for (int o = firstColumn; o <= lastColumn; ++o) {
            const int c = kFlipH ? 7 - o : o;
            if (const uint8_t v = src[c * 8 + r]) line[o] = colour[v];
        }
    }
}

template <typename Pixel, bool kFlipH, bool kFlipV>
void placeSprite(Pixel* line, ptrdiff_t stride, const uint8_t* src, const Pixel* colour, int firstColumn,
                 int lastColumn, int lastRow) {
    // The whole sprite inside the frame: constant bounds, unrolled.
    if (firstColumn == 0 && lastColumn == 7 && lastRow == 7)
        copySprite<Pixel, kFlipH, kFlipV>(line, stride, src, colour, 0, 7, 7);
    else
        copySprite<Pixel, kFlipH, kFlipV>(line, stride, src, colour, firstColumn, lastColumn, lastRow);
}

template <typename Pixel>
void drawSpriteAs(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane, uint8_t pass) {
    const bool behind = attributes & kAttrBehind;
    if ((behind && pass == passFront) || (!behind && pass == passBehind)) return;
    if (y > kLowestY) return;

    const uint8_t* src = patternCache[plane ? 1 : 0] + tile * 64;
    const uint8_t* palette = ppu.ppuMemory + 0x3F10 + (attributes & 3) * 4;
    const Pixel colour[4] = {0, pixelOf<Pixel>(palette[1]), pixelOf<Pixel>(palette[2]), pixelOf<Pixel>(palette[3])};

    // The cuts: the hidden left columns, column 255 and line 239.
    int firstColumn = 0;
    if (!(ppu.ppuRegs[1] & kMaskSpritesLeft) && x < kHiddenColumns) firstColumn = kHiddenColumns - x;
    const int lastColumn = x <= 248 ? 7 : 255 - x;
    const int lastRow = y <= 231 ? 7 : 238 - y;
    if (firstColumn > lastColumn) return;

    const ptrdiff_t stride = frameTarget.pitch / static_cast<int32_t>(sizeof(Pixel));
    Pixel* line = reinterpret_cast<Pixel*>(frameTarget.pixels) + (y + 1) * stride + x;
    switch (attributes & (kAttrFlipH | kAttrFlipV)) {
        case 0: placeSprite<Pixel, false, false>(line, stride, src, colour, firstColumn, lastColumn, lastRow); break;
        case kAttrFlipH:
            placeSprite<Pixel, true, false>(line, stride, src, colour, firstColumn, lastColumn, lastRow);
            break;
        case kAttrFlipV:
            placeSprite<Pixel, false, true>(line, stride, src, colour, firstColumn, lastColumn, lastRow);
            break;
        default: placeSprite<Pixel, true, true>(line, stride, src, colour, firstColumn, lastColumn, lastRow); break;
    }
}

}  // namespace

void drawSprite8(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane, uint8_t pass) {
    drawSpriteAs<uint8_t>(y, x, tile, attributes, plane, pass);
}
void drawSprite16(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane, uint8_t pass) {
    drawSpriteAs<uint16_t>(y, x, tile, attributes, plane, pass);
}
void drawSprite32(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane, uint8_t pass) {
    drawSpriteAs<uint32_t>(y, x, tile, attributes, plane, pass);
}

void drawSpritePair(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint8_t pass) {
    const DrawSpriteRoutine drawSprite = renderRoutines.drawSprite;
    if (!drawSprite) return;
    // Each half flips in place; the halves keep their order. Y + 8 wraps in
    // eight bits, so a pair near the bottom shows its lower half at the top.
    drawSprite(y, x, tile, attributes, 0x0000, pass);
    drawSprite(static_cast<uint8_t>(y + 8), x, tile, attributes, 0x1000, pass);
}
