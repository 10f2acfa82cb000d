// The console's address map, beside VopNES's (memory/memory_map.h): the same
// flat image with rows for what the console adds. $0000-$07FF is the image's
// and answers through $1FFF; $2000-$3FFF the PPU's registers, every 8;
// $4000-$4017 the APU's registers (sound/console_apu.h), OAM DMA and the
// ports, $4016's write their strobe;
// open bus where nothing answers ($4018-$5FFF, the write-only registers,
// the unused bits of a port read); $6000-$7FFF 8 KiB of cartridge RAM and
// $8000-$FFFF the program ROM, both the image's own bytes. Only the rows'
// pages go through handlers (see the console's core), so RAM, cartridge
// RAM and the ROM cost nothing more than in a flat image.
#pragma once
#include <cstdint>

#include "memory/memory_map.h"

extern const ReadRange consoleReadMap[];
extern const WriteRange consoleWriteMap[];

// The byte the data bus still carries at a read nothing answers: the last
// byte it carried (consoleCpuDataBus), whatever access made it.
uint8_t consoleOpenBus(uint16_t address, const ReadRange* row = nullptr);
// The controller ports with bits 5-7 from the bus, as the console drives only
// the low bits.
uint8_t consolePort1(uint16_t address, const ReadRange* row = nullptr);
uint8_t consolePort2(uint16_t address, const ReadRange* row = nullptr);
// A DMA's read through the current maps (a tool's rows in front included),
// its byte left on the data bus.
uint8_t consoleDmaRead(uint16_t address);
// OAM DMA: the halted CPU's read of PC, then 256 reads of the page through
// the current maps, each byte on the data bus and handed to the PPU's $2004,
// and the CPU stalled for 513 cycles, 514 when the write
// falls on an odd cycle, and 2 more for each DMC fetch inside them.
void consoleOamDma(uint16_t address, uint8_t value, const WriteRange* row = nullptr);

// What a read through the console's map would give now, with no effect on
// any device (as cpuPeek for VopNES's).
uint8_t consolePeek(uint16_t address);
