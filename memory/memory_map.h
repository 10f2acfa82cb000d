// The CPU's 64 KiB: one flat image plus two short constant tables that hand
// chosen ranges to device handlers. Only the data accesses of instructions go
// through the tables; fetches, the stack and the vectors use the image.
#pragma once
#include <cstdint>

struct ReadRange;
struct WriteRange;
using ReadHandler = uint8_t (*)(uint16_t address, const ReadRange* row);
using WriteHandler = void (*)(uint16_t address, uint8_t value, const WriteRange* row);

// Only the low 16 bits of low and high take part; a row whose low is $FFFF ends a map.
struct ReadRange {
    uint32_t low;
    uint32_t high;
    ReadHandler handler;
    uint32_t user;
};
struct WriteRange {
    uint32_t low;
    uint32_t high;
    WriteHandler handler;
    uint32_t user;
};

constexpr uint32_t kMapEnd = 0xFFFFFFFFu;

// Byte n is address n; no mirroring. Zeroed once at start-up.
extern uint8_t cpuMemory[65536];

extern const ReadRange cpuReadMap[];
extern const WriteRange cpuWriteMap[];

// The first matching row wins; without one the access is cpuMemory's.
inline const ReadRange* mapFindRead(const ReadRange* map, uint16_t address) {
    for (; (map->low & 0xFFFF) != 0xFFFF; ++map)
        if (address >= (map->low & 0xFFFF) && address <= (map->high & 0xFFFF)) return map;
    return nullptr;
}
inline const WriteRange* mapFindWrite(const WriteRange* map, uint16_t address) {
    for (; (map->low & 0xFFFF) != 0xFFFF; ++map)
        if (address >= (map->low & 0xFFFF) && address <= (map->high & 0xFFFF)) return map;
    return nullptr;
}

uint8_t cpuMapRead(uint16_t address);
void cpuMapWrite(uint16_t address, uint8_t value);

// What cpuMapRead(address) would give now, with no effect on any device: no
// handler that changes state is called. The image, the sound latch and the
// program ROM answer as for a read. $2000-$3FFF give the register's byte as
// a read would, without clearing a flag, latching the scanline or moving an
// address ($2007: the buffered byte, or the palette byte). $4016/$4017 give
// what the next read gives when it needs no device (0 before the first
// strobe, the 1 of the marker read, 0 after it); a button read does not ask
// the device and gives 0. A row whose handler has no peek answers with the
// image byte.
uint8_t cpuPeek(uint16_t address);
