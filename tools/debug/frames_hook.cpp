#include "tools/debug/frames_hook.h"

#include <algorithm>
#include <cstdio>

#include "driver/machine.h"
#include "memory/memory_map.h"
#include "tools/debug/debug_file.h"
#include "tools/debug/frames_coverage.h"
#include "tools/debug/trace.h"
#include "tools/frames_run.h"

namespace {

void traceWrite(FramesHook& h, const char* line, size_t n) {
    if (h.keep && h.ring.size() < h.keep) {
        h.ring.emplace_back(line, n);
    } else if (h.keep) {
        h.ring[h.next].assign(line, n);
        h.next = (h.next + 1) % h.keep;
    } else if (h.toStandardOutput) {
        framesOut(line, n);
    } else {
        outputWrite(h.trace, line, n);
    }
}

// The usual line, then the label at the address and the instruction's
// source line when the debug file has them, as columns of their own.
void traceStepLine(FramesHook& h, const CpuTraceStep& step, uint64_t cycle) {
    char line[kTraceLineSize + 256];
    size_t n = traceFormat(step, cycle, line);
    if (h.debug) {
        const std::string_view label = debugLabelAt(*h.debug, step.pc);
        const DebugLine* source = debugSourceAt(*h.debug, step.pc);
        const std::string where = source ? debugSourceText(*h.debug, *source) : std::string();
        const int more = std::snprintf(line + n, sizeof line - n - 1, "%s%.*s%s%s", label.empty() ? "" : "  ",
                                       int(std::min<size_t>(label.size(), 120)), label.data(),
                                       where.empty() ? "" : "  ", where.substr(0, 100).c_str());
        if (more > 0) n += std::min(size_t(more), sizeof line - n - 2);
    }
    line[n++] = '\n';
    traceWrite(h, line, n);
}

}  // namespace

void framesHookStep(const CpuTraceStep& step, void* user) {
    FramesHook& h = *static_cast<FramesHook*>(user);
    if (h.hot) ++(*h.hot)[step.pc];
    if (h.coverage) coverageCount(*h.coverage, step.pc);
    // Lost already: the close says so, and the lines would go nowhere.
    if (!h.tracing || h.trace.error) return;
    // The frame's second run, the vertical blank, starts after the visible one.
    traceStepLine(h, step,
                  currentMachine->runBase ? currentMachine->runBase() + step.cycles
                                          : h.frameStart + (inFrame ? 0 : kVisibleCycles) + step.cycles);
}

bool framesTraceOpen(FramesHook& hook, const FramesRun& run) {
    const FrameOptions& o = *run.options;
    // A pipe or a device named for the trace takes it as it comes.
    hook.debug = run.debug;
    hook.keep = o.traceKeep;
    hook.toStandardOutput = o.trace == "-";
    if (!o.trace.empty() && !hook.toStandardOutput) {
        std::string error;
        if (!outputOpen(hook.trace, o.trace, kOutputStream, error)) {
            framesSay("cannot write --trace file '" + o.trace + "': " + error);
            return false;
        }
        std::setvbuf(hook.trace.stream, nullptr, _IOFBF, 1 << 20);
    }
    return true;
}

bool framesTraced(const FrameOptions& o, uint32_t frame) {
    if (o.trace.empty()) return false;
    return !o.traceFirst || (frame >= o.traceFirst && frame <= o.traceLast);
}

void framesTraceStuck(FramesHook& h, const FramesRun& run) {
    if (!h.tracing || !run.stuck.on || run.stuck.frames != 1) return;
    CpuContext cpu;
    cpuGetContext(&cpu);
    CpuTraceStep step{};
    step.pc = cpu.pc;
    step.length = 1;
    step.bytes[0] = cpuMemory[cpu.pc];
    step.a = cpu.a;
    step.x = cpu.x;
    step.y = cpu.y;
    step.p = cpu.p;
    step.s = cpu.s;
    traceStepLine(h, step, currentMachine->cycles ? currentMachine->cycles() : uint64_t(run.frame) * kFrameCycles);
}

void framesTraceClose(FramesRun& run, FramesHook& hook) {
    // The kept lines, oldest first.
    const size_t kept = hook.ring.size();
    hook.keep = 0;
    for (size_t i = 0; i < kept; ++i) {
        const std::string& line = hook.ring[(hook.next + i) % kept];
        traceWrite(hook, line.data(), line.size());
    }
    std::string error;
    if (!hook.trace.stream) return;
    if (outputClose(hook.trace, error)) {
        run.written.push_back(run.options->trace);
        return;
    }
    framesFileFailed(run, "--trace", run.options->trace, error);
}
