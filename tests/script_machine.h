// The machine a test script drives, started the headless way from an image
// (scriptMachineImage) at each power-on; both controllers read the
// keyboard's keys, which a script's buttons hold. For the tests, the
// benchmarks and the fuzz target of test scripts.
#pragma once
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "input/input.h"
#include "tools/script/frames_script.h"

inline std::string scriptMachineImage;
inline uint16_t scriptMachineDepth = 32;

inline bool scriptMachinePowerOn(void*, std::string& error) {
    headlessStop();
    std::memset(keyState, 0, sizeof keyState);
    if (headlessLoad(scriptMachineImage.c_str()) && headlessStart(scriptMachineDepth)) return true;
    error = "not loaded";
    return false;
}
inline void scriptMachineFrame(void*, FrameStopHook stop, void* stopUser) { emulateFrame(nullptr, nullptr, stop, stopUser); }
inline void scriptMachineButtons(void*, int, uint8_t mask) {
    for (int b = 0; b < 8; ++b) keyState[kButtonKeys[b]] = (mask >> b & 1) ? 0x80 : 0;
}
inline ScriptMachine scriptHeadlessMachine() {
    return {scriptMachinePowerOn, scriptMachineFrame, scriptMachineButtons, nullptr};
}
