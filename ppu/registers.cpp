// Placeholder until the PPU lands.
#include "ppu/ppu.h"
PpuState ppu;
void ppuWriteRegister(uint16_t, uint8_t, const WriteRange*) {}
uint8_t ppuReadRegister(uint16_t, const ReadRange*) { return 0; }
void oamDma(uint16_t, uint8_t, const WriteRange*) {}
