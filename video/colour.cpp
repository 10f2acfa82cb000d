#include "video/colour.h"

#include <cstddef>
#include <cstring>

#include "ppu/ppu.h"
#include "video/video.h"

// Entry n is NES colour n, as red, green, blue; sixteen to a row.
constexpr uint8_t masterPalette[64][3] = {
    {0x7F, 0x7F, 0x7F}, {0x00, 0x00, 0xFF}, {0x00, 0x00, 0xBF}, {0x47, 0x2B, 0xBF},
    {0x97, 0x00, 0x87}, {0xAB, 0x00, 0x23}, {0xAB, 0x13, 0x00}, {0x8B, 0x17, 0x00},
    {0x53, 0x30, 0x00}, {0x00, 0x78, 0x00}, {0x00, 0x6B, 0x00}, {0x00, 0x5B, 0x00},
    {0x00, 0x43, 0x58}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},

    {0xBF, 0xBF, 0xBF}, {0x00, 0x78, 0xF8}, {0x00, 0x58, 0xF8}, {0x6B, 0x47, 0xFF},
    {0xDB, 0x00, 0xCD}, {0xE7, 0x00, 0x5B}, {0xF8, 0x38, 0x00}, {0xE7, 0x5F, 0x13},
    {0xAF, 0x7F, 0x00}, {0x00, 0xB8, 0x00}, {0x00, 0xAB, 0x00}, {0x00, 0xAB, 0x47},
    {0x00, 0x8B, 0x8B}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},

    {0xF8, 0xF8, 0xF8}, {0x3F, 0xBF, 0xFF}, {0x6B, 0x88, 0xFF}, {0x98, 0x78, 0xF8},
    {0xF8, 0x78, 0xF8}, {0xF8, 0x58, 0x98}, {0xF8, 0x78, 0x58}, {0xFF, 0xA3, 0x47},
    {0xF8, 0xB8, 0x00}, {0xB8, 0xF8, 0x18}, {0x5B, 0xDB, 0x57}, {0x58, 0xF8, 0x98},
    {0x00, 0xEB, 0xDB}, {0x78, 0x78, 0x78}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},

    {0xFF, 0xFF, 0xFF}, {0xA7, 0xE7, 0xFF}, {0xB8, 0xB8, 0xF8}, {0xD8, 0xB8, 0xF8},
    {0xF8, 0xB8, 0xF8}, {0xFB, 0xA7, 0xC3}, {0xF0, 0xD0, 0xB0}, {0xFF, 0xE3, 0xAB},
    {0xFB, 0xDB, 0x7B}, {0xD8, 0xF8, 0x78}, {0xB8, 0xF8, 0xB8}, {0xB8, 0xF8, 0xD8},
    {0x00, 0xFF, 0xFF}, {0xF8, 0xD8, 0xF8}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
};

namespace {

constexpr uint32_t pixel32(int n) {
    return uint32_t(masterPalette[n][0]) << 16 | uint32_t(masterPalette[n][1]) << 8 | masterPalette[n][2];
}

uint8_t backdropByte() { return ppu.ppuMemory[0x3F00]; }

}  // namespace

// Palette RAM keeps all eight bits of what the game writes. A byte of 64 or
// more selects one of the black entries 64-255 of the 8-bit palette, so the
// 16- and 32-bit tables are 256 entries long and black from 64 on as well:
// the picture looks the same at every depth and no lookup leaves the table.
#define VOP_C1(n) pixel32(n)
#define VOP_C4(n) VOP_C1(n), VOP_C1(n + 1), VOP_C1(n + 2), VOP_C1(n + 3)
#define VOP_C16(n) VOP_C4(n), VOP_C4(n + 4), VOP_C4(n + 8), VOP_C4(n + 12)
constexpr uint32_t colourTable32[256] = {VOP_C16(0), VOP_C16(16), VOP_C16(32), VOP_C16(48)};
#undef VOP_C16
#undef VOP_C4
#undef VOP_C1
static_assert(colourTable32[0x16] == 0xF83800 && colourTable32[0x3F] == 0 && colourTable32[64] == 0);

uint16_t colourTable16[256];
PaletteEntry hardwarePalette[256];

void buildColourTable16() {
    for (int n = 0; n < 64; ++n) {
        const uint8_t* c = masterPalette[n];
        colourTable16[n] = uint16_t((c[0] & 0xF8) << 8 | (c[1] & 0xFC) << 3 | c[2] >> 3);
    }
    for (int n = 64; n < 256; ++n) colourTable16[n] = 0;  // see colourTable32
}

void buildHardwarePalette() {
    std::memset(hardwarePalette, 0, sizeof hardwarePalette);
    for (int n = 0; n < 64; ++n)
        hardwarePalette[n] = {masterPalette[n][0], masterPalette[n][1], masterPalette[n][2], PC_NOCOLLAPSE};
}

// The software fills lock the surface themselves and leave it unlocked; a
// lock that fails gives no pointer and nothing is written.

void fillBackdrop8() {
    uint8_t* p = frameLock(0);
    if (!p) return;
    if (frameTargetFits() && frameTarget.pitch > 0) {  // a bottom-up surface is none of ours
        // Every byte of the 240 lines, the columns past 255 up to the pitch
        // included: a back buffer wider than the picture is cleared whole.
        std::memset(p, backdropByte(), size_t(240) * size_t(frameTarget.pitch));
    }
    frameUnlock();
}

namespace {

// Columns 0-255 of lines 0-239 in the backdrop's pixel; the columns past 255
// are left as they were.
template <typename Pixel>
void fillFrameLines() {
    uint8_t* p = frameLock(0);
    if (!p) return;
    if (frameTargetFits()) {
        // Eight bytes a store, two or four pixels: in a release build as fast
        // as a store per pixel at 16 bits and a third faster at 32 (bench
        // BM_BackdropFill: 1.5 and 3.1 against 1.5 and 4.7 us a frame), and a
        // half or a quarter of the checked stores under the sanitizers.
        constexpr uint64_t kRepeat = sizeof(Pixel) == 2 ? 0x0001000100010001ull : 0x0000000100000001ull;
        const uint64_t word = uint64_t(pixelOf<Pixel>(backdropByte())) * kRepeat;
        const int32_t stride = frameTarget.pitch / static_cast<int32_t>(sizeof(Pixel));
        uint8_t* line = p;
        for (int y = 0; y < 240; ++y, line += std::ptrdiff_t(stride) * std::ptrdiff_t(sizeof(Pixel)))
            for (size_t i = 0; i < 256 * sizeof(Pixel); i += 8) std::memcpy(line + i, &word, 8);
    }
    frameUnlock();
}

}  // namespace

void fillBackdrop16() { fillFrameLines<uint16_t>(); }

void fillBackdrop32() { fillFrameLines<uint32_t>(); }

void fillBackdropBlit() {
    if (!frameDisplay || !frameDisplay->colourFill) return;
    const uint8_t v = backdropByte();
    switch (frameTarget.depth) {
        case 8: frameDisplay->colourFill(v); break;
        case 16: frameDisplay->colourFill(colourTable16[v]); break;
        case 24:
        case 32: frameDisplay->colourFill(colourTable32[v]); break;
        default: break;  // no pixel form for this depth, so no colour to fill with
    }
}
