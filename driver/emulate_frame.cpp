// One emulated frame: the visible run, the picture, the vertical blank.
// Hiding the mouse cursor while a game runs is the window's business and is
// not done here.
#include "driver/driver.h"
#include "driver/log.h"
#include "ppu/ppu.h"

void emulateFrame(CpuTraceHook traceHook, void* traceUser) {
    inFrame = 1;
    cpuExecTraced(kVisibleCycles, traceHook, traceUser);
    inFrame = 0;
    renderFrame();
    // Decided after the picture: a game that enables the interrupt during the
    // visible run gets it in the same frame.
    if (ppu.ppuRegs[0] & kControlNmi) cpuNmi();
    cpuExecTraced(kVblankCycles, traceHook, traceUser);
    endFrame();
    logFrameEnd();
}
