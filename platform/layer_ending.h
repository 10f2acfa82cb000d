// Ending without the window's own close: the display lost, or a hang-up,
// interrupt or termination request the display keeps it from answering.
#pragma once

// What must still be done then: called at most once, on any thread, without
// using the display. The process ends with 1 for a lost display, 128 + the
// signal otherwise.
using EndingRescueRoutine = void (*)();
void endingSetRescue(EndingRescueRoutine routine);
