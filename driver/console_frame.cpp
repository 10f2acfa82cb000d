// The console machine's frame: one run of its core to the frame's end as
// the console's PPU counts it, the picture after it. The core carries a
// run's overrun into the next, so the frames add up to the console's time.
#include "cpu/console_cpu.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "ppu/console_ppu.h"
#include "sound/console_apu.h"

void emulateConsoleFrame(CpuTraceHook traceHook, void* traceUser, FrameStopHook stopHook, void* stopUser) {
    uint32_t stop = consoleCpuExecTraced(consolePpuCyclesToFrameEnd(), traceHook, traceUser);
    // A stop the hook took (it moved the CPU on) goes on with the rest of the
    // frame's budget, on the same time base.
    while (stop != kCpuBudgetSpent && stopHook && stopHook(stop, stopUser))
        stop = consoleCpuExecContinue(traceHook, traceUser);
    consoleApuFrameDone();
    consolePpuFrameDone();
    logFrameEnd();
}
