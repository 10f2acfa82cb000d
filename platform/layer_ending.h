// Ending without the window's own close: the display lost, or a hang-up,
// interrupt or termination request the display keeps it from answering.
#pragma once

// What must still be done then: called at most once, on any thread, without
// using the display. The process ends with 1 for a lost display, 128 + the
// signal otherwise.
using EndingRescueRoutine = void (*)();
void endingSetRescue(EndingRescueRoutine routine);

// The handlers of SIGHUP, SIGINT and SIGTERM, and the watch that ends the
// process when the close a signal asked for is stuck. Requested is true once
// a signal, when the program should be sent the close.
void endingStart();
void endingStop();
bool endingRequested();
[[noreturn]] void endingWithoutDisplay(const char* why, int exitCode);
