// What the CPU's hook sees in a run: the trace (to a file, a pipe, a
// device or standard output, or with --trace-last into a ring written at
// the end), the count of a last frame, and the coverage of the whole run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "tools/debug/trace.h"
#include "tools/debug/trace_compare.h"
#include "tools/files/output_file.h"

struct CoverageCounts;
struct DebugInfo;
struct FrameOptions;
struct FramesRun;

constexpr uint64_t kFrameCycles = kVisibleCycles + kVblankCycles;

struct FramesHook {
    OutputFile trace;
    bool toStandardOutput = false;
    bool tracing = false;     // this frame's instructions are traced
    uint64_t frameStart = 0;  // the cycle the current frame began at
    std::vector<uint32_t>* hot = nullptr;
    CoverageCounts* coverage = nullptr;  // --coverage
    const DebugInfo* debug = nullptr;
    bool noting = false;  // every instruction's address is kept in at
    uint16_t at = 0;
    // --trace-last keeps what a line is made of and formats only the last
    // lines, at the end: formatting every instruction's line cost 50 times
    // the run.
    uint32_t keep = 0;
    std::vector<TraceRecord> ring;
    size_t next = 0;                  // the ring's oldest record once it is full
    TraceCompare compareLog;          // --trace-compare
    TraceCompare* compare = nullptr;  // &compareLog when it is given
};

// The CPU's hook; user is the FramesHook.
void framesHookStep(const CpuTraceStep& step, void* user);
// Whether anything the hook does is asked for: without, the CPU runs its
// untraced loop.
inline bool framesHookWanted(const FramesHook& h) { return h.tracing || h.hot || h.coverage || h.noting; }
// The trace of the run, as --trace names it. False when it cannot be
// opened, said.
bool framesTraceOpen(FramesHook& hook, FramesRun& run);
// Whether the trace takes this frame's lines (--trace-frames).
bool framesTraced(const FrameOptions& options, uint32_t frame);
// The unknown opcode the CPU stopped at runs no instruction, so the hook
// never sees it: its line is written when the stop is noticed.
void framesTraceStuck(FramesHook& hook, const FramesRun& run);
// The kept lines, oldest first, then the file closed: listed as written,
// or its failure said.
void framesTraceClose(FramesRun& run, FramesHook& hook);
