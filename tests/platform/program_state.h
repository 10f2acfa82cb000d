// The program-wide state around a whole program run in a test process: as a
// fresh process finds it, and let go again after the run.
#pragma once

#include "driver/driver.h"
#include "driver/log.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "input/input_device_setup.h"
#include "memory/cartridge.h"
#include "platform/layer_window.h"
#include "shell/rom_finder.h"
#include "sound/sound_device_setup.h"
#include "video/window_display.h"

namespace platform_test {

// What start-up does not set itself, as a fresh process has it.
inline void freshProgramState() {
    settings = Settings{};
    isRunning = 0;
    coopLevel = 0;
    romListTop = romSelected = 0;
    scrollUpHeld = scrollDownHeld = 0;
}

// What a run holds, also after a failure half-way; each step does nothing
// when nothing is held.
inline void releaseProgram() {
    videoShutdown();
    releaseImage();
    inputRelease();
    soundRelease();
    isRunning = 0;
    closeLog();
    layerShutdown();
}

}  // namespace platform_test
