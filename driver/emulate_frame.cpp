// One emulated frame: the visible run, the picture, the vertical blank.
// Hiding the mouse cursor while a game runs is the window's business and is
// not done here.
#include "driver/driver.h"
#include "ppu/ppu.h"

void emulateFrame() {
    inFrame = 1;
    cpuExec(kVisibleCycles);
    inFrame = 0;
    renderFrame();
    // Decided after the picture: a game that enables the interrupt during the
    // visible run gets it in the same frame.
    if (ppu.ppuRegs[0] & kControlNmi) cpuNmi();
    cpuExec(kVblankCycles);
    endFrame();
    logFlush();
}
