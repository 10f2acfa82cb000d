// The picture processor as the CPU sees it (registers $2000-$2007 repeated to
// $3FFF, sprite DMA at $4014, its memories) and the renderers that draw a
// frame from whole tiles and whole sprites. The PPU does not run beside the
// CPU: the scanline is worked out from cpuCyclesRun when a register is touched.
#pragma once
#include <cstdint>

#include "memory/cartridge.h"
#include "memory/memory_map.h"

struct PpuState {
    uint8_t ppuRegs[8];    // [0] control, [1] mask, [2] status, [3] OAM address, [6] $2006 write flag
    uint16_t vramAddress;  // kept within 14 bits
    uint16_t addressHigh;  // first $2006 write, already shifted
    int32_t scrollToggle;  // 0: next $2005 write is the first (horizontal)
    uint8_t scrollX;
    uint8_t scrollY;
    uint8_t readBuffer;  // the delayed $2007 read
    uint8_t mirroring;   // copied from headerMirroring at reset
    uint8_t patternDirty;
    int32_t lastScanline;
    int32_t splitStart;  // first line of background not yet drawn this frame
    uint8_t oam[256];
    uint8_t ppuMemory[16384];  // by PPU address: name tables at $2000-$27FF, palette at $3F00
};

extern PpuState ppu;

// The register bits, by register. Control ($2000, ppuRegs[0]):
constexpr uint8_t kControlNameTable = 0x03;        // bits 0-1: the selected name table
constexpr uint8_t kControlIncrement32 = 0x04;      // $2007 steps by 32, not 1
constexpr uint8_t kControlSpritePlane = 0x08;      // 8 x 8 sprites from pattern plane 1
constexpr uint8_t kControlBackgroundPlane = 0x10;  // background from pattern plane 1
constexpr uint8_t kControlTallSprites = 0x20;      // 8 x 16 sprites
constexpr uint8_t kControlNmi = 0x80;              // NMI at the vertical blank
// Mask ($2001, ppuRegs[1]):
constexpr uint8_t kMaskGreyscale = 0x01;       // the console's: colours as greys
constexpr uint8_t kMaskBackgroundLeft = 0x02;  // background in the left-most tiles
constexpr uint8_t kMaskSpritesLeft = 0x04;     // sprites in the left-most columns
constexpr uint8_t kMaskBackground = 0x08;      // background shown
constexpr uint8_t kMaskSprites = 0x10;         // sprites shown
// Status ($2002, ppuRegs[2]):
constexpr uint8_t kStatusOverflow = 0x20;  // the console's sprite overflow
constexpr uint8_t kStatusSprite0 = 0x40;   // sprite-0 hit
constexpr uint8_t kStatusVblank = 0x80;    // vertical blank has begun

// ---- registers, memories, DMA ----
void ppuWriteRegister(uint16_t address, uint8_t value, const WriteRange* row = nullptr);
uint8_t ppuReadRegister(uint16_t address, const ReadRange* row = nullptr);
// The byte ppuReadRegister would return now, with none of its effects.
uint8_t ppuPeekRegister(uint16_t address, const ReadRange* row = nullptr);
void oamDma(uint16_t address, uint8_t value, const WriteRange* row = nullptr);
// Position 0x000-0x7FF in the name-table storage at ppuMemory[0x2000].
// Mirroring 1: $2000/$2800 and $2400/$2C00 share; 0: $2000/$2400 share, and
// everything from $2800 on is the second table.
inline uint16_t mirrorNameTable(uint16_t address) {
    if (ppu.mirroring) return address & 0x07FF;
    if (address < 0x2800) return address & 0x03FF;
    return (address & 0x03FF) | 0x0400;
}
// The PPU bus as the renderers and $2007 see it: pattern tables in the
// cartridge's character memory, everything from $2000 up through the
// name-table mirroring (palette reads of $2007 never come here). Inline:
// the renderers read it for every tile.
inline uint8_t ppuRead(uint16_t address) {
    if (address < 0x2000) return chrMem ? chrMem[address] : 0;
    return ppu.ppuMemory[0x2000 + mirrorNameTable(address)];
}
void nameTableWrite(uint16_t address, uint8_t value);
void ppuReset();

// ---- pattern cache and background ----
// Plane p decodes the pattern table at p * 0x1000: 256 tiles of 64 bytes, one
// 2-bit pixel per byte, column-major (tile * 64 + column * 8 + row).
extern uint8_t patternCache[2][16384];
void rebuildPatternCache();
// Draws tile rows startLine / 8 up to, not including, endLine / 8 of all four
// name tables around the scroll position. The frame surface must be locked.
void renderBackgroundLines(int32_t startLine, int32_t endLine);
// The tile's palette group times 4: 0, 4, 8 or 12.
uint8_t attributeGroup(uint8_t nameTable, uint8_t row, uint8_t column);
void drawTile8(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile);
void drawTile16(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile);
void drawTile32(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile);

// ---- sprites ----
constexpr uint8_t passFront = 0;
constexpr uint8_t passBehind = 1;
void drawSprite8(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane, uint8_t pass);
void drawSprite16(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane, uint8_t pass);
void drawSprite32(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane, uint8_t pass);
// 8 x 16: tile of plane 0 on top, the same tile of plane 1 below.
void drawSpritePair(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint8_t pass);

// ---- frame composition ----
void renderFrame();
void endFrame();
// True when the locked frame target can take a whole frame: a surface, the
// routines installed, a known depth and lines at least 256 pixels apart.
bool ppuFrameDrawable();
