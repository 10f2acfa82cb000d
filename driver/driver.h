// The emulator driver's program-wide state: timing, the start context every
// session loads, the frame flag the PPU reads and the debug log.
#pragma once
#include <cstdint>
#include <cstdio>

#include "cpu/cpu.h"

constexpr uint32_t kPassIntervalMs = 8;
constexpr uint32_t kCyclesPerLine = 115;
constexpr uint32_t kVisibleCycles = 27485;  // 239 lines
constexpr uint32_t kVblankCycles = 2875;    // 25 lines

extern CpuContext startContext;
// 1 exactly while the CPU runs the visible part of a frame.
extern int32_t inFrame;
// "Log.txt"; may be null when it could not be created, and then nothing is logged.
extern FILE* logFile;

constexpr const char* kLogFile = "Log.txt";
// A game decides how often it splits the screen; a normal one logs about
// 1.3 KB a second, one that does nothing else 14 KB a frame. Past this size
// one last line says the log was cut, and nothing more is written until the
// next start.
constexpr uint64_t kLogCapBytes = 64ull << 20;

// Start-up steps that need no window: zero the CPU image and prepare the
// start context (memory, both maps, zero registers).
void prepareMachine();
// The machine's part of every session start, after a load: the CPU from
// the start context and its reset vector, the PPU's reset, both controller
// ports disarmed and the keyboard state all up. The program's sessions and
// the headless start (driver/headless_start.h) both begin with it.
void startMachine();
// Opens "Log.txt" for writing, emptying it; a log that cannot be made is no error.
void openLog();
void closeLog();
// True while "Log.txt" is open: openLog left a link, a file with a second
// name or anything but a regular file alone.
bool logIsOpen();
// The errno of the first line (or flush, or close) since openLog that did
// not reach the file, or 0. The program goes on without it; the frame tool
// reports it.
int logLostWrite();
// One scroll-split line, "%d %d\n": the tile row, then the value written.
// Lines collect in the stream's buffer until logFlush or the buffer is full.
void logSplit(int32_t row, int32_t value);
// Hands the lines collected so far to the file; the frame ends with it, so
// that the file is never more than a frame behind.
void logFlush();

// One frame: the visible run (inFrame set), the picture, the vertical-blank
// interrupt if the game enabled it, the vertical-blank run, the frame's end.
// With a hook both runs go through the CPU's traced loop, which runs exactly
// what the plain one runs; without one the frame is the plain loop's.
// A stop hook sees each stop at an unknown opcode; when it moved the CPU on
// and returns true, the run goes on where it stopped (a test's stubs).
using FrameStopHook = bool (*)(uint32_t stop, void* user);
void emulateFrame(CpuTraceHook traceHook = nullptr, void* traceUser = nullptr, FrameStopHook stopHook = nullptr,
                  void* stopUser = nullptr);
