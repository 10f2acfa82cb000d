// Ending without the display (layer_ending.cpp): the program's rescue, and
// for the window and the X11 side the signals and the end itself.
#pragma once

// What must still be done when the process ends without its window's own
// close (the connection to the display lost, or a hang-up, interrupt or
// termination request that the display keeps the window from answering
// within a moment): called at most once, on any thread, and it must not use
// the display. The process then ends with a message on stderr and a non-zero
// code (1 for a lost display, 128 + the signal's number otherwise). Null for
// nothing.
using EndingRescueRoutine = void (*)();
void endingSetRescue(EndingRescueRoutine routine);

// Start installs the handlers of SIGHUP, SIGINT and SIGTERM (SDL's are kept off) and the watch that ends
// the process when the close a signal asked for is stuck on the display;
// stop, at the end of the layer's shutdown, puts the old handlers back.
// Requested is true once for each signal, when the program should be sent
// the close. End runs the rescue, says why on stderr and exits with the code
// without the exit handlers; it never returns.
void endingStart();
void endingStop();
bool endingRequested();
[[noreturn]] void endingWithoutDisplay(const char* why, int exitCode);
