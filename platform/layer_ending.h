// Ending without the display (layer_ending.cpp), for the window and the X11 side.
#pragma once

// Start installs the handlers
// of SIGHUP, SIGINT and SIGTERM (SDL's are kept off) and the watch that ends
// the process when the close a signal asked for is stuck on the display;
// stop, at the end of the layer's shutdown, puts the old handlers back.
// Requested is true once for each signal, when the program should be sent
// the close. End runs the rescue, says why on stderr and exits with the code
// without the exit handlers; it never returns.
void endingStart();
void endingStop();
bool endingRequested();
[[noreturn]] void endingWithoutDisplay(const char* why, int exitCode);
