// Start-up and the paced main loop around the window.
#pragma once
#include <cstdint>

extern uint32_t lastPassTime;

// Settings, CPU image, ROM list, start context, log, window: in that order.
// False when no window could be made.
bool startUp(int32_t showCommand);
// One pass: at most one message, the wait to 8 ms after the previous pass,
// then a frame while a session runs. False once the quit message was taken;
// its code is then in exitCode.
bool mainLoopPass(int32_t* exitCode);
// Passes until the quit message; then the log is closed. Returns its code.
int32_t runMainLoop();
