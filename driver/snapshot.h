// The whole machine as plain data: everything the frames after it depend
// on, so that a snapshot restored runs the same frames as the machine it
// was taken of. The image it belongs to is the caller's to know: a restore
// puts the snapshot's program ROM window and character memory into the
// image held now.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cpu/console_cpu.h"
#include "input/input.h"
#include "ppu/console_ppu.h"
#include "ppu/ppu.h"
#include "sound/console_apu.h"
#include "video/memory_display.h"

struct MachineSnapshot {
    // The machine it was taken of (Machine::tag): a restore on the other
    // is refused. The console's core's lines and count, and its PPU's and
    // APU's own state, belong to the console machine's.
    uint8_t machine = 0;
    ConsoleCpuState consoleCpu = {};
    ConsolePpuState consolePpu = {};
    ConsoleApuState consoleApu = {};
    // The CPU's registers; its maps and memory are always the machine's own.
    uint8_t a = 0, x = 0, y = 0, p = 0, s = 0;
    uint16_t pc = 0;
    uint8_t irqPending = 0;
    // Where the frame stands: the PPU reads its scanline from cpuCyclesRun.
    uint32_t cyclesLeft = 0;
    uint32_t cyclesRun = 0;
    int32_t inFrame = 0;
    uint8_t memory[65536] = {};
    // The CPU writes program ROM through $8000-$FFFF, and $2007 writes
    // character memory: only these first bytes of each can change.
    uint8_t programWindow[32768] = {};
    uint8_t characterMemory[8192] = {};
    PpuState ppu = {};
    // While ppu.patternDirty is set a split draws from the cache as it
    // stands, which then differs from character memory: copied, not rebuilt.
    uint8_t patternCache[2][16384] = {};
    ControllerPort ports[2] = {};
    uint8_t keys[256] = {};
    uint8_t sound[16] = {};
    MemoryDisplayFrames display;
    // The console's renderer: the line it draws and the frame's rows so
    // far (a snapshot may be taken inside a frame); empty on VopNES's.
    std::vector<uint8_t> consolePicture;
};

// Both between CPU runs only, never from a handler or a trace hook: the
// CPU's loop holds the registers while it runs.
// Into `into`, whose picture storage is kept from one take to the next.
// False when no image is held (nothing to take the ROM window from).
bool snapshotTake(MachineSnapshot& into);
// False, and nothing changes, when no image is held, the snapshot is of
// the other machine, or it has pictures and the open display is not of
// their depth. A snapshot taken
// with no display leaves the display as it is.
bool snapshotRestore(const MachineSnapshot& from);
// Every byte of a snapshot that a restore copies, for the benchmark's figure.
size_t snapshotBytes(const MachineSnapshot& snapshot);
