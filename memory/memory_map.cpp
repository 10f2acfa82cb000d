#include "memory/memory_map.h"

#include "input/input.h"
#include "memory/cartridge.h"
#include "ppu/ppu.h"
#include "sound/latch.h"

uint8_t cpuMemory[65536];

// Search order matters only for speed here: no two rows of a map overlap.
const WriteRange cpuWriteMap[] = {
    {0x2000, 0x3FFF, ppuWriteRegister, 0}, {0x4014, 0x4014, oamDma, 0},        {0x4016, 0x4016, writeStrobe, 0},
    {0x4017, 0x4017, writeStrobe, 0},      {0x4000, 0x4013, soundRegWrite, 0}, {0x4015, 0x4015, soundRegWrite, 0},
    {0x8000, 0xFFFF, prgWrite, 0},         {kMapEnd, kMapEnd, nullptr, 0},
};

const ReadRange cpuReadMap[] = {
    {0x2000, 0x3FFF, ppuReadRegister, 0}, {0x4016, 0x4016, readPort1, 0},    {0x4017, 0x4017, readPort2, 0},
    {0x4000, 0x4013, soundRegRead, 0},    {0x4015, 0x4015, soundRegRead, 0}, {0x8000, 0xFFFF, prgRead, 0},
    {kMapEnd, kMapEnd, nullptr, 0},
};

uint8_t cpuMapRead(uint16_t address) {
    const ReadRange* row = mapFindRead(cpuReadMap, address);
    return row ? row->handler(address, row) : cpuMemory[address];
}

void cpuMapWrite(uint16_t address, uint8_t value) {
    const WriteRange* row = mapFindWrite(cpuWriteMap, address);
    if (row)
        row->handler(address, value, row);
    else
        cpuMemory[address] = value;
}

namespace {

uint8_t peekProgramRom(uint16_t address, const ReadRange*) {
    return prgRom ? prgRom[address - 0x8000] : cpuMemory[address];
}

// Each read handler with the peek that stands in for it; the latch reads
// change nothing and are their own peeks.
const struct {
    ReadHandler read;
    ReadHandler peek;
} kPeeks[] = {
    {ppuReadRegister, ppuPeekRegister}, {readPort1, peekPort1},    {readPort2, peekPort2},
    {soundRegRead, soundRegRead},       {prgRead, peekProgramRom},
};

}  // namespace

uint8_t cpuPeek(uint16_t address) {
    const ReadRange* row = mapFindRead(cpuReadMap, address);
    if (!row) return cpuMemory[address];
    for (const auto& p : kPeeks)
        if (p.read == row->handler) return p.peek(address, row);
    return cpuMemory[address];
}
