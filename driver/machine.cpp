// The machine's start-up and session-start steps: the start context every
// session loads and the frame flag.
#include <cstring>

#include "driver/driver.h"
#include "input/input.h"
#include "ppu/ppu.h"

CpuContext startContext;
int32_t inFrame = 0;

void prepareMachine() {
    std::memset(cpuMemory, 0, sizeof cpuMemory);
    startContext = CpuContext{};
    startContext.memory = cpuMemory;
    startContext.readMap = cpuReadMap;
    startContext.writeMap = cpuWriteMap;
}

void startMachine() {
    cpuSetContext(&startContext);
    cpuReset();
    ppuReset();
    std::memset(controllerPorts, 0, sizeof controllerPorts);
    // A key left down in the array from before would read as held until the
    // keyboard's first fetch.
    std::memset(keyState, 0, sizeof keyState);
}
