// The emulator driver's program-wide state: timing, the start context every
// session loads and the frame flag the PPU reads. The debug log is
// driver/log.h.
#pragma once
#include <cstdint>

#include "cpu/cpu.h"

constexpr uint32_t kPassIntervalMs = 8;
constexpr uint32_t kCyclesPerLine = 115;
constexpr uint32_t kVisibleCycles = 27485;  // 239 lines
constexpr uint32_t kVblankCycles = 2875;    // 25 lines

extern CpuContext startContext;
// 1 exactly while the CPU runs the visible part of a frame.
extern int32_t inFrame;

// Start-up steps that need no window: zero the CPU image and prepare the
// start context (memory, both maps of the run's machine, zero registers).
void prepareMachine();
// The machine's part of every session start, after a load (the run's
// machine's start): the CPU from the start context and its reset vector,
// the PPU's reset, both controller ports disarmed and the keyboard state all up. The program's sessions and
// the headless start (driver/headless_start.h) both begin with it.
void startMachine();

// One frame: the visible run (inFrame set), the picture, the vertical-blank
// interrupt if the game enabled it, the vertical-blank run, the frame's end.
// With a hook both runs go through the CPU's traced loop, which runs exactly
// what the plain one runs; without one the frame is the plain loop's.
// A stop hook sees each stop at an unknown opcode; when it moved the CPU on
// and returns true, the run goes on where it stopped (a test's stubs).
using FrameStopHook = bool (*)(uint32_t stop, void* user);
void emulateFrame(CpuTraceHook traceHook = nullptr, void* traceUser = nullptr, FrameStopHook stopHook = nullptr,
                  void* stopUser = nullptr);

// The console machine's frame (driver/machine.h), with the same hooks: its
// core run through the frame's cycles, the picture at the end.
constexpr uint32_t kConsoleFrameCycles = 29781;  // 341 x 262 dots at 3 a cycle, rounded up
void emulateConsoleFrame(CpuTraceHook traceHook, void* traceUser, FrameStopHook stopHook, void* stopUser);
