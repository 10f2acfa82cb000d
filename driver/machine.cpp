// The machine's start-up and session-start steps: the start context every
// session loads and the frame flag; the table of the two machines.
#include "driver/machine.h"

#include <cstring>

#include "cpu/console_cpu.h"
#include "input/input.h"
#include "memory/cartridge.h"
#include "memory/console_map.h"
#include "ppu/console_ppu.h"
#include "ppu/ppu.h"
#include "sound/console_apu.h"

CpuContext startContext;
int32_t inFrame = 0;

namespace {

void clearInput() {
    std::memset(controllerPorts, 0, sizeof controllerPorts);
    // A key left down in the array from before would read as held until the
    // keyboard's first fetch.
    std::memset(keyState, 0, sizeof keyState);
}

void startVop() {
    cpuSetContext(&startContext);
    cpuReset();
    ppuReset();
    clearInput();
}

// The console's power-on: its registers as the console has them, then the
// reset sequence through the console's maps.
void startConsole() {
    cpuSetContext(&startContext);
    consoleCpuPowerOn();
    consolePpuPowerOn();
    consoleApuPowerOn();
    consolePpuSetChrRam(chrIsRam);
    clearInput();
}

// The reset button: the registers stay, as on the console.
void resetConsole() {
    consoleCpuReset();
    consolePpuReset();
    consoleApuReset();
    consolePpuSetChrRam(chrIsRam);
    clearInput();
}

// The console core's base moves on at a run's end only: inside a run it is
// where the run's cycle 0 stands.
uint64_t consoleRunBase() {
    ConsoleCpuState state;
    consoleCpuGetState(&state);
    return state.cycles;
}

}  // namespace

const Machine kVopMachine = {
    .name = "vop",
    .tag = 0,
    .cpu = &kVopCpu,
    .readMap = cpuReadMap,
    .writeMap = cpuWriteMap,
    .start = startVop,
    .reset = startVop,
    .frame = emulateFrame,
    .peek = cpuPeek,
    .frameCycles = kVisibleCycles + kVblankCycles,
    .cycles = nullptr,
    .runBase = nullptr,
    .characterRam = false,
    .stopName = "unknown opcode",
};

const Machine kConsoleMachine = {
    .name = "nes",
    .tag = 1,
    .cpu = &kConsoleCpu,
    .readMap = consoleReadMap,
    .writeMap = consoleWriteMap,
    .start = startConsole,
    .reset = resetConsole,
    .frame = emulateConsoleFrame,
    .peek = consolePeek,
    .frameCycles = kConsoleFrameCycles,
    .cycles = consoleCpuCycleCount,
    .runBase = consoleRunBase,
    .characterRam = true,
    .stopName = "JAM opcode",
};

const Machine* currentMachine = &kVopMachine;

void machineChoose(const Machine& chosen) { currentMachine = &chosen; }

const Machine* machineNamed(const char* name) {
    for (const Machine* m : {&kVopMachine, &kConsoleMachine})
        if (std::strcmp(m->name, name) == 0) return m;
    return nullptr;
}

void prepareMachine() {
    std::memset(cpuMemory, 0, sizeof cpuMemory);
    startContext = CpuContext{};
    startContext.memory = cpuMemory;
    startContext.readMap = currentMachine->readMap;
    startContext.writeMap = currentMachine->writeMap;
}

void startMachine() { currentMachine->start(); }
