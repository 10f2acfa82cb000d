#include "memory/console_map.h"

#include "cpu/console_cpu.h"
#include "input/input.h"
#include "ppu/console_ppu.h"
#include "sound/console_apu.h"

namespace {

constexpr ReadHandler kPpuRead = consolePpuReadRegister;
constexpr WriteHandler kPpuWrite = consolePpuWriteRegister;
constexpr ReadHandler kPpuPeek = consolePpuPeekRegister;

// $0800-$1FFF: the 2 KiB of RAM again, three times.
uint8_t ramMirrorRead(uint16_t address, const ReadRange*) { return cpuMemory[address & 0x07FF]; }
void ramMirrorWrite(uint16_t address, uint8_t value, const WriteRange*) { cpuMemory[address & 0x07FF] = value; }

// A write nothing takes: the open-bus addresses and the program ROM.
void ignoreWrite(uint16_t, uint8_t, const WriteRange*) {}

}  // namespace

uint8_t consoleOpenBus(uint16_t, const ReadRange*) { return consoleCpuDataBus(); }

uint8_t consolePort1(uint16_t address, const ReadRange* row) {
    return static_cast<uint8_t>((consoleOpenBus(address, row) & 0xE0) | (readPort1(address, row) & 0x1F));
}
uint8_t consolePort2(uint16_t address, const ReadRange* row) {
    return static_cast<uint8_t>((consoleOpenBus(address, row) & 0xE0) | (readPort2(address, row) & 0x1F));
}

namespace {

// A DMA's read through the CPU's map, its byte left on the bus.
uint8_t readThrough(const CpuContext& cpu, uint16_t address) {
    const ReadRange* row = cpu.readMap ? mapFindRead(cpu.readMap, address) : nullptr;
    const uint8_t byte = row ? row->handler(address, row) : cpu.memory[address];
    consoleCpuDriveBus(byte);
    return byte;
}

}  // namespace

uint8_t consoleDmaRead(uint16_t address) {
    CpuContext cpu;
    cpuGetContext(&cpu);
    return readThrough(cpu, address);
}

void consoleOamDma(uint16_t, uint8_t value, const WriteRange*) {
    // The parity counts from power-on's first cycle: a write on an odd cycle
    // waits one more for the DMA's reads to fall on read cycles.
    const uint32_t stall = (consoleCpuCycleCount() & 1) ? 514 : 513;
    CpuContext cpu;
    cpuGetContext(&cpu);
    // The halt: the CPU's next read (the next opcode's fetch) is made and
    // dropped, so its byte is on the bus before the DMA's first read ("DMA").
    readThrough(cpu, cpu.pc);
    const uint16_t page = static_cast<uint16_t>(value << 8);
    for (unsigned i = 0; i < 256; ++i) kPpuWrite(0x2004, readThrough(cpu, static_cast<uint16_t>(page + i)), nullptr);
    // The DMC's fetches that fall inside it take cycles of their own.
    consoleCpuStall(stall + consoleApuDuringOamDma(stall));
}

// The first matching row wins, as in VopNES's map.
const WriteRange consoleWriteMap[] = {
    {0x0800, 0x1FFF, ramMirrorWrite, 0},  {0x2000, 0x3FFF, kPpuWrite, 0},       {0x4014, 0x4014, consoleOamDma, 0},
    {0x4016, 0x4016, writeStrobe, 0},     {0x4017, 0x4017, consoleApuWrite, 0}, {0x4000, 0x4013, consoleApuWrite, 0},
    {0x4015, 0x4015, consoleApuWrite, 0}, {0x4018, 0x5FFF, ignoreWrite, 0},     {0x8000, 0xFFFF, ignoreWrite, 0},
    {kMapEnd, kMapEnd, nullptr, 0},
};

// The sound registers are write-only, $4015 aside (the APU's status), and
// $4000-$4014 read open bus.
const ReadRange consoleReadMap[] = {
    {0x0800, 0x1FFF, ramMirrorRead, 0},        {0x2000, 0x3FFF, kPpuRead, 0},
    {0x4016, 0x4016, consolePort1, 0},         {0x4017, 0x4017, consolePort2, 0},
    {0x4015, 0x4015, consoleApuReadStatus, 0}, {0x4000, 0x4014, consoleOpenBus, 0},
    {0x4018, 0x5FFF, consoleOpenBus, 0},       {kMapEnd, kMapEnd, nullptr, 0},
};

namespace {

uint8_t peekPortBits(uint16_t address, uint8_t port) {
    return static_cast<uint8_t>((consoleOpenBus(address) & 0xE0) | (port & 0x1F));
}
uint8_t peekConsolePort1(uint16_t address, const ReadRange* row) {
    return peekPortBits(address, peekPort1(address, row));
}
uint8_t peekConsolePort2(uint16_t address, const ReadRange* row) {
    return peekPortBits(address, peekPort2(address, row));
}

// Each read handler with the peek that stands in for it; the others change
// nothing and are their own peeks.
const struct {
    ReadHandler read;
    ReadHandler peek;
} kPeeks[] = {
    {kPpuRead, kPpuPeek},
    {consolePort1, peekConsolePort1},
    {consolePort2, peekConsolePort2},
    {consoleApuReadStatus, consoleApuPeekStatus},
};

}  // namespace

uint8_t consolePeek(uint16_t address) {
    const ReadRange* row = mapFindRead(consoleReadMap, address);
    if (!row) return cpuMemory[address];
    for (const auto& p : kPeeks)
        if (p.read == row->handler) return p.peek(address, row);
    return row->handler(address, row);
}
