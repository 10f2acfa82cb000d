// The console machine's frame. Its core carries a run's overrun into the
// next, so the frame's cycles add up to the console's time.
#include "cpu/console_cpu.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "ppu/ppu.h"

namespace {

void runPart(uint32_t budget, CpuTraceHook traceHook, void* traceUser, FrameStopHook stopHook, void* stopUser) {
    uint32_t stop = consoleCpuExecTraced(budget, traceHook, traceUser);
    while (stop != kCpuBudgetSpent && stopHook && stopHook(stop, stopUser))
        stop = consoleCpuExecContinue(traceHook, traceUser);
}

}  // namespace

void emulateConsoleFrame(CpuTraceHook traceHook, void* traceUser, FrameStopHook stopHook, void* stopUser) {
    inFrame = 1;
    runPart(kVisibleCycles, traceHook, traceUser, stopHook, stopUser);
    inFrame = 0;
    renderFrame();
    if (ppu.ppuRegs[0] & kControlNmi) consoleCpuNmi();
    runPart(kConsoleFrameCycles - kVisibleCycles, traceHook, traceUser, stopHook, stopUser);
    endFrame();
    logFrameEnd();
}
