// The sound device set-up on the platform layer. Part of the program, not
// of the machine: the latch (sound/latch.h) never reaches a device.
#pragma once

// Set up at every session start, released at Exit and when the window goes.
// Nothing is ever played.
void soundInit();
void soundRelease();
