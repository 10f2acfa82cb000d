// The session start without a window, for the frame tool, the tests, the
// benchmarks and the fuzz targets: the program's own start, with the memory
// display standing in for the devices and keyState for the keyboard. In two
// steps, so that a caller can write RAM between the load and the start (a
// cartridge keeps RAM from an earlier session, as the program does).
#pragma once
#include <cstdint>

// The machine as a freshly started program holds it: the CPU image zeroed
// and the start context prepared, as start-up does, and the PPU, the sound
// latch and the frame flag as the program begins with them; then the image
// is loaded into it. Nothing of an earlier headless session carries over.
// False when the image could not be loaded.
bool headlessLoad(const char* path);
// The start after a load, in the program's order: the machine's part
// (startMachine), then the memory display at depth 8, 16, 24 or 32 with the
// backdrop fill chosen as the Video panel's "Hardware fill" chooses it.
// False for a depth the memory display cannot serve.
bool headlessStart(uint16_t depth, uint32_t hardwareFill = 0);
// The program's Reset of a session, its machine part: the image loaded
// again (RAM is kept, as in the program) and the machine started; the memory
// display stays as it is. False when the image could not be loaded again.
bool headlessReset(const char* path);
// The end of a headless session: the memory display closed, the image
// released. Harmless when nothing is held.
void headlessStop();
