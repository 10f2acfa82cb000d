// What the ending offers the layer's other files.
#pragma once

#include "platform/layer_ending.h"

#if defined(__EMSCRIPTEN__)
// A page has no signals (it ends when it is left: layer_web.cpp).
inline void endingStart() {}
inline void endingStop() {}
inline bool endingRequested() { return false; }
#else
// The handlers of SIGHUP, SIGINT and SIGTERM, and the watch that ends the
// process when the close a signal asked for is stuck. Requested is true once
// a signal, when the program should be sent the close.
void endingStart();
void endingStop();
bool endingRequested();
#endif
[[noreturn]] void endingWithoutDisplay(const char* why, int exitCode);
