// The cartridge: the simplest board only. Up to 32 KiB of program ROM fixed at
// $8000-$FFFF and 8 KiB of character memory at PPU $0000-$1FFF; no banking,
// the mapper number is not looked at.
#pragma once
#include <cstdint>

#include "memory/memory_map.h"

extern uint8_t* prgRom;  // max(prgSize, 32768) bytes while an image is held
extern int32_t prgSize;
extern uint8_t* chrMem;  // chrSize bytes (at least 8192) while an image is held
extern int32_t chrSize;
extern uint8_t headerMirroring;  // bit 0 of header byte 6
// The character memory is RAM on the board, not bytes of the file.
extern bool chrIsRam;

// 1 when the file was opened and read (short files read as 0xFF), 0 when it
// could not be opened; then nothing changes. With characterRam (the console
// machine), a header that declares no character ROM gets 8 KiB of RAM, all
// zero; without it those 8 KiB are read from the file as ever.
int loadImage(const char* name, bool characterRam = false);
void releaseImage();

uint8_t prgRead(uint16_t address, const ReadRange* row = nullptr);
void prgWrite(uint16_t address, uint8_t value, const WriteRange* row = nullptr);

// The byte that sprite DMA copies from a CPU address: no handler is called.
uint8_t dmaRead(uint16_t address);
