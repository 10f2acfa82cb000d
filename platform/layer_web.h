// The layer's part for a web page, built only under emscripten (selected by
// CMake; the rest of the layer is the desktop's, on SDL's browser driver):
// the passes paced by the browser's animation callback, and the program's
// folder kept in the browser's IndexedDB.
#pragma once
#include <cstdint>

// Names SDL's browser driver, mounts the folder `folder` on IndexedDB, reads
// back what an earlier visit left there and makes it the current directory;
// `ready` is called once it is (from a later callback of the browser). Every
// file renamed into the folder (how the program saves "vop.ini") is handed
// back to IndexedDB in the background.
void webOpenFolder(const char* folder, void (*ready)());

// Runs `pass` from the browser's animation callback, once for every
// `intervalMs` due since the last (no wait on the page's thread), until it
// returns false. Returns at once; the browser calls back.
void webRunPaced(bool (*pass)(), uint32_t intervalMs);

// Stops the page's own pacing (tests step the passes themselves).
void webStopPacing();
