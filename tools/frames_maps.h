// The tool's own rows in front of the machine's maps, only when asked: the
// print and exit ports, the ports' buttons from a script, and the stop byte
// of a script's call.
#pragma once
#include <cstdint>

struct FramesRun;

// The maps of the run's options, for the next start; an exit port's byte
// is told to run.
void framesBuildMaps(FramesRun& run);
// The buttons of this frame: the script's for each port, or the keyboard
// both ports read (--press).
void framesHoldInput(const FramesRun& run);
// A test script's buttons of a port, held until it changes them.
void framesSetPortButtons(int port, uint8_t mask);
