// Every colour that reaches the screen: the 64-entry master palette, its
// per-depth pixel tables, the 8-bit display palette and the backdrop fills.
#pragma once
#include <cstdint>

extern const uint8_t masterPalette[64][3];  // red, green, blue

// Indexed by a palette-RAM byte. Entries 64-255 are black at every depth, as
// the 8-bit palette has them, so a byte of 64 or more never reads past the table.
extern uint16_t colourTable16[256];        // 5-6-5
extern const uint32_t colourTable32[256];  // X8R8G8B8

// The pixel a palette-RAM byte gives on a surface of that pixel type: the
// byte itself at 8 bits, a table entry at 16 and 32.
template <typename Pixel>
Pixel pixelOf(uint8_t b);
template <>
inline uint8_t pixelOf<uint8_t>(uint8_t b) {
    return b;
}
template <>
inline uint16_t pixelOf<uint16_t>(uint8_t b) {
    return colourTable16[b];
}
template <>
inline uint32_t pixelOf<uint32_t>(uint8_t b) {
    return colourTable32[b];
}

// One entry of the 8-bit display palette.
struct PaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};
// As 0xRRGGBB, the way the displays take a palette.
constexpr uint32_t paletteEntryRgb(const PaletteEntry& e) {
    return uint32_t{e.peRed} << 16 | uint32_t{e.peGreen} << 8 | e.peBlue;
}
constexpr uint8_t PC_NOCOLLAPSE = 4;
// Entries 0-63 the master palette with PC_NOCOLLAPSE, 64-255 black.
extern PaletteEntry hardwarePalette[256];

void buildColourTable16();
void buildHardwarePalette();

void fillBackdrop8();
void fillBackdrop16();
void fillBackdrop32();
void fillBackdropBlit();
