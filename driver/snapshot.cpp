#include "driver/snapshot.h"

#include <cstring>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/machine.h"
#include "memory/cartridge.h"
#include "memory/memory_map.h"
#include "ppu/console_picture.h"
#include "sound/latch.h"

namespace {

bool imageHeld() { return prgRom && chrMem && chrSize >= int32_t(sizeof MachineSnapshot::characterMemory); }

}  // namespace

bool snapshotTake(MachineSnapshot& into) {
    if (!imageHeld()) return false;
    CpuContext context{};
    cpuGetContext(&context);
    into.machine = currentMachine->tag;
    consoleCpuGetState(&into.consoleCpu);
    consolePpuGetState(&into.consolePpu);
    consoleApuGetState(&into.consoleApu);
    into.a = context.a;
    into.x = context.x;
    into.y = context.y;
    into.p = context.p;
    into.s = context.s;
    into.pc = context.pc;
    into.irqPending = context.irqPending;
    into.cyclesLeft = cpuCyclesLeft;
    into.cyclesRun = cpuCyclesRun;
    into.inFrame = inFrame;
    std::memcpy(into.memory, cpuMemory, sizeof into.memory);
    std::memcpy(into.programWindow, prgRom, sizeof into.programWindow);
    std::memcpy(into.characterMemory, chrMem, sizeof into.characterMemory);
    into.ppu = ppu;
    std::memcpy(into.patternCache, patternCache, sizeof into.patternCache);
    std::memcpy(into.ports, controllerPorts, sizeof into.ports);
    std::memcpy(into.keys, keyState, sizeof into.keys);
    std::memcpy(into.sound, soundRegs, sizeof into.sound);
    memoryDisplaySave(into.display);
    if (currentMachine == &kConsoleMachine)
        consolePictureSaveTo(&into.consolePicture);
    else
        into.consolePicture.clear();
    return true;
}

bool snapshotRestore(const MachineSnapshot& from) {
    if (!imageHeld() || from.machine != currentMachine->tag) return false;
    // The display first: it and the console's picture are the only parts that can refuse.
    if (!from.consolePicture.empty() && from.consolePicture.size() != consolePictureStateBytes()) return false;
    if (from.display.depth != 0 && !memoryDisplayLoad(from.display)) return false;
    if (!from.consolePicture.empty()) consolePictureLoadFrom(from.consolePicture);
    // The maps stay those the session runs with: a tool's own rows (its
    // ports, a script's controllers) in front of the program's.
    CpuContext context{};
    cpuGetContext(&context);
    context.memory = cpuMemory;
    if (!context.readMap) context.readMap = cpuReadMap;
    if (!context.writeMap) context.writeMap = cpuWriteMap;
    context.a = from.a;
    context.x = from.x;
    context.y = from.y;
    context.p = from.p;
    context.s = from.s;
    context.pc = from.pc;
    context.irqPending = from.irqPending;
    cpuSetContext(&context);
    consoleCpuSetState(&from.consoleCpu);
    consolePpuSetState(&from.consolePpu);
    consoleApuSetState(&from.consoleApu);  // after the core's: it arms the core's lines
    cpuCyclesLeft = from.cyclesLeft;
    cpuCyclesRun = from.cyclesRun;
    inFrame = from.inFrame;
    std::memcpy(cpuMemory, from.memory, sizeof from.memory);
    std::memcpy(prgRom, from.programWindow, sizeof from.programWindow);
    std::memcpy(chrMem, from.characterMemory, sizeof from.characterMemory);
    ppu = from.ppu;
    std::memcpy(patternCache, from.patternCache, sizeof from.patternCache);
    std::memcpy(controllerPorts, from.ports, sizeof from.ports);
    std::memcpy(keyState, from.keys, sizeof from.keys);
    std::memcpy(soundRegs, from.sound, sizeof from.sound);
    return true;
}

size_t snapshotBytes(const MachineSnapshot& snapshot) {
    return sizeof(MachineSnapshot) - sizeof(MemoryDisplayFrames) - sizeof snapshot.consolePicture +
           snapshot.display.surface.size() + snapshot.display.presented.size() + snapshot.consolePicture.size();
}
