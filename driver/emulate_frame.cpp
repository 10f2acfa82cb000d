// One emulated frame: the visible run, the picture, the vertical blank.
// Hiding the mouse cursor while a game runs is the window's business and is
// not done here.
#include "driver/driver.h"
#include "driver/log.h"
#include "ppu/ppu.h"

namespace {

// A stop the hook took (it moved the CPU on) goes on with the rest of the
// part's budget, on the same time base.
void runPart(uint32_t budget, CpuTraceHook traceHook, void* traceUser, FrameStopHook stopHook, void* stopUser) {
    uint32_t stop = cpuExecTraced(budget, traceHook, traceUser);
    while (stop != kCpuBudgetSpent && stopHook && stopHook(stop, stopUser))
        stop = cpuExecContinue(traceHook, traceUser);
}

}  // namespace

void emulateFrame(CpuTraceHook traceHook, void* traceUser, FrameStopHook stopHook, void* stopUser) {
    inFrame = 1;
    runPart(kVisibleCycles, traceHook, traceUser, stopHook, stopUser);
    inFrame = 0;
    renderFrame();
    // Decided after the picture: a game that enables the interrupt during the
    // visible run gets it in the same frame.
    if (ppu.ppuRegs[0] & kControlNmi) cpuNmi();
    runPart(kVblankCycles, traceHook, traceUser, stopHook, stopUser);
    endFrame();
    logFrameEnd();
}
