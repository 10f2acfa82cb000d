#include "driver/headless_start.h"

#include <cstring>

#include "driver/driver.h"
#include "driver/machine.h"
#include "memory/cartridge.h"
#include "ppu/ppu.h"
#include "sound/latch.h"
#include "video/memory_display.h"

bool headlessLoad(const char* path) {
    ppu = PpuState{};
    std::memset(soundRegs, 0, sizeof soundRegs);
    inFrame = 0;
    prepareMachine();
    return loadImage(path, currentMachine->characterRam) == 1;
}

bool headlessStart(uint16_t depth, uint32_t hardwareFill) {
    startMachine();
    return memoryDisplayOpen(depth, hardwareFill);
}

bool headlessReset(const char* path) {
    if (loadImage(path, currentMachine->characterRam) != 1) return false;
    currentMachine->reset();
    return true;
}

void headlessStop() {
    memoryDisplayClose();
    releaseImage();
}
