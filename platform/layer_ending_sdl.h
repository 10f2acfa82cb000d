// What the ending offers the layer's other files.
#pragma once

#include "platform/layer_ending.h"

// The handlers of SIGHUP, SIGINT and SIGTERM, and the watch that ends the
// process when the close a signal asked for is stuck. Requested is true once
// a signal, when the program should be sent the close.
void endingStart();
void endingStop();
bool endingRequested();
[[noreturn]] void endingWithoutDisplay(const char* why, int exitCode);
