// The machine a run emulates: VopNES's own (the program's, the default) or
// the console's. Everything that differs between the two is a field of
// this record; a run chooses one before its load (the tool's --machine) and
// every start, frame and look at memory goes through it. The program never
// chooses: its design has one machine.
#pragma once
#include <cstdint>

#include "cpu/cpu.h"
#include "driver/driver.h"

struct Machine {
    const char* name;  // "vop", "nes": the tool's word for it
    uint8_t tag;       // 0, 1: the snapshots' and state files' mark of it
    const CpuCore* cpu;
    const ReadRange* readMap;  // the machine's rows; a tool may put its own in front
    const WriteRange* writeMap;
    void (*start)();  // after a load: CPU, PPU and ports as a session starts them
    void (*reset)();  // the reset of a session, its image loaded again
    void (*frame)(CpuTraceHook traceHook, void* traceUser, FrameStopHook stopHook, void* stopUser);
    uint8_t (*peek)(uint16_t address);  // a read without effects
    uint32_t frameCycles;               // a frame's CPU cycles (the console's rounded up)
    // Cycles since power-on, between runs, and the cycle a run's cycle 0
    // is (its trace steps count from there); null for VopNES's core, which
    // counts no time of its own (its frames have fixed cycles).
    uint64_t (*cycles)();
    uint64_t (*runBase)();
    bool characterRam;     // 8 KiB of RAM when the header declares no character ROM
    const char* stopName;  // what the opcodes the core stops at are called
};

extern const Machine kVopMachine;
extern const Machine kConsoleMachine;

// The run's machine; kVopMachine unless a caller chose another.
extern const Machine* currentMachine;
void machineChoose(const Machine& chosen);
// By its name; null for a name no machine has.
const Machine* machineNamed(const char* name);
