// The pattern cache and the background: whole tile rows of all four name
// tables laid out as one 512 x 480 plane around the selected table, of which
// the frame shows the 256 x 240 window at the scroll position.
#include <cstddef>
#include <cstring>

#include "ppu/ppu.h"
#include "video/colour.h"
#include "video/video.h"

uint8_t patternCache[2][16384];

namespace {

constexpr int kTableRows = 30;  // rows of tiles; the attribute bytes follow

// rows x columns pixels of a tile from its top-left; colour 0 is transparent.
// Always inlined: where a whole tile is drawn the bounds are the constant 8
// and the loops unroll, as they cannot for a tile cut at the frame's edge.
template <typename Pixel>
[[gnu::always_inline]] inline void copyTile(Pixel* line, ptrdiff_t stride, const uint8_t* src, const Pixel* colour,
                                            int rows, int columns) {
    for (int r = 0; r < rows; ++r, line += stride)
        for (int c = 0; c < columns; ++c)
            if (const uint8_t v = src[c * 8 + r]) line[c] = colour[v];
}

enum class Coverage { blank, opaque, mixed };

// Cache bytes are 0-3, so adding 0x7F to each of eight at once sets a
// byte's top bit exactly when it is not 0, without carries between bytes.
Coverage coverage(const uint8_t* tile) {
    constexpr uint64_t kAdd = 0x7F7F7F7F7F7F7F7Full, kTop = 0x8080808080808080ull;
    uint64_t any = 0, all = kTop;
    for (int i = 0; i < 64; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, tile + i, 8);
        any |= eight;
        all &= (eight + kAdd) & kTop;
    }
    return !any ? Coverage::blank : all == kTop ? Coverage::opaque : Coverage::mixed;
}

// A tile without transparent pixels: every pixel written, no test.
template <typename Pixel>
inline void copyOpaqueTile(Pixel* line, ptrdiff_t stride, const uint8_t* src, const Pixel* colour) {
    for (int r = 0; r < 8; ++r, line += stride)
        for (int c = 0; c < 8; ++c) line[c] = colour[src[c * 8 + r]];
}

template <typename Pixel>
void drawTileAs(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile) {
    // 16-bit unsigned on purpose: a corner left of or above the frame becomes
    // a large number, and such a tile is skipped whole.
    const uint16_t x = static_cast<uint16_t>(column * 8 + ((code & 1) ? 256 : 0) - ppu.scrollX);
    const uint16_t y = static_cast<uint16_t>(row * 8 + ((code & 2) ? 0 : 240) - ppu.scrollY);
    if (x > 255 || y > 239) return;

    const uint8_t* src = patternCache[(ppu.ppuRegs[0] & kControlBackgroundPlane) ? 1 : 0] + tile * 64;
    const Coverage cover = coverage(src);
    if (cover == Coverage::blank) return;

    const uint8_t* palette = ppu.ppuMemory + 0x3F00 + attributeGroup(nameTable, row, column);
    const Pixel colour[4] = {0, pixelOf<Pixel>(palette[1]), pixelOf<Pixel>(palette[2]), pixelOf<Pixel>(palette[3])};
    const ptrdiff_t stride = frameTarget.pitch / static_cast<int32_t>(sizeof(Pixel));
    Pixel* line = reinterpret_cast<Pixel*>(frameTarget.pixels) + y * stride + x;
    if (x > 248 || y > 232)
        copyTile(line, stride, src, colour, y <= 232 ? 8 : 240 - y, x <= 248 ? 8 : 256 - x);
    else if (cover == Coverage::opaque)
        copyOpaqueTile(line, stride, src, colour);
    else
        copyTile(line, stride, src, colour, 8, 8);
}

}  // namespace

void rebuildPatternCache() {
    for (int p = 0; p < 2; ++p) {
        for (int t = 0; t < 256; ++t) {
            uint8_t* out = patternCache[p] + t * 64;
            for (int r = 0; r < 8; ++r) {
                const uint16_t address = static_cast<uint16_t>(p * 0x1000 + t * 16 + r);
                const uint8_t lo = ppuRead(address);
                const uint8_t hi = ppuRead(address + 8);
                for (int c = 0; c < 8; ++c)
                    out[c * 8 + r] = static_cast<uint8_t>(((hi >> (7 - c)) & 1) * 2 + ((lo >> (7 - c)) & 1));
            }
        }
    }
    ppu.patternDirty = 0;
}

uint8_t attributeGroup(uint8_t nameTable, uint8_t row, uint8_t column) {
    const uint8_t a = ppuRead(static_cast<uint16_t>(0x23C0 + nameTable * 0x400 + (row / 4) * 8 + column / 4));
    const int shift = ((row & 2) ? 4 : 0) + ((column & 2) ? 2 : 0);
    return static_cast<uint8_t>(((a >> shift) & 3) * 4);
}

void drawTile8(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile) {
    drawTileAs<uint8_t>(code, nameTable, row, column, tile);
}
void drawTile16(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile) {
    drawTileAs<uint16_t>(code, nameTable, row, column, tile);
}
void drawTile32(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile) {
    drawTileAs<uint32_t>(code, nameTable, row, column, tile);
}

void renderBackgroundLines(int32_t startLine, int32_t endLine) {
    const uint16_t base0 = static_cast<uint16_t>(0x2000 + (ppu.ppuRegs[0] & kControlNameTable) * 0x400);
    const uint16_t bases[4] = {base0, static_cast<uint16_t>(base0 ^ 0x400), static_cast<uint16_t>(base0 ^ 0x800),
                               static_cast<uint16_t>(base0 ^ 0xC00)};
    // Where each table lies: bit 0 on the right, bit 1 on the top.
    constexpr uint8_t kCodes[4] = {2, 3, 0, 1};
    // Hiding the left-most background drops column 0 of every table,
    // wherever the scroll puts it.
    const int firstColumn = (ppu.ppuRegs[1] & kMaskBackgroundLeft) ? 0 : 1;
    if (!(ppu.ppuRegs[1] & kMaskBackground)) return;
    if (!ppuFrameDrawable()) return;

    const int32_t startRow = static_cast<uint8_t>(startLine / 8);
    int32_t endRow = endLine / 8;
    if (endRow > kTableRows) endRow = kTableRows;
    const DrawTileRoutine drawTile = renderRoutines.drawTile;

    for (int32_t row = startRow; row < endRow; ++row) {
        for (int k = 0; k < 4; ++k) {
            // A table whose row lies above or below the frame has nothing to
            // draw in it; the tile routine would skip every one of them anyway.
            const uint16_t y = static_cast<uint16_t>(row * 8 + ((kCodes[k] & 2) ? 0 : 240) - ppu.scrollY);
            if (y > 239) continue;
            const uint8_t table = static_cast<uint8_t>((bases[k] - 0x2000) / 0x400);
            // Each table is one kilobyte of the storage whatever the
            // mirroring, so a row of tile numbers can be read in a run.
            const uint8_t* names = ppu.ppuMemory + 0x2000 + mirrorNameTable(bases[k]) + row * 32;
            for (int column = firstColumn; column < 32; ++column)
                drawTile(kCodes[k], table, static_cast<uint8_t>(row), static_cast<uint8_t>(column), names[column]);
        }
    }
}
