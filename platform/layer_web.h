// The layer's part for a web page, built only under emscripten (the rest
// of the layer is the desktop's, on SDL's browser driver).
#pragma once
#include <cstdint>

// Names SDL's browser driver, mounts `folder` on IndexedDB with what an
// earlier visit left there and makes it the current directory; `ready` is
// called once it is, from a later callback. Each file renamed into it (how
// "vop.ini" is saved) is kept there.
void webOpenFolder(const char* folder, void (*ready)());

// Runs `pass` from the browser's animation callback, once for every
// `intervalMs` due since the last (a page's thread must not wait), until it
// returns false. Returns at once.
void webRunPaced(bool (*pass)(), uint32_t intervalMs);

// Stops the page's own pacing (tests step the passes themselves).
void webStopPacing();
