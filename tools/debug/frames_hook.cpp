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
    if (h.compare) traceCompareLine(*h.compare, std::string_view(line, n - 1));
    if (h.trace.error) return;
    if (h.toStandardOutput) {
        framesOut(line, n);
    } else {
        outputWrite(h.trace, line, n);
    }
}

// The usual line, then the label at the address and the instruction's
// source line when the debug file has them, as columns of their own.
void traceStepLine(FramesHook& h, const CpuTraceStep& step, uint64_t cycle, const TraceOperand& held) {
    char line[kTraceLineSize + 256];
    size_t n = traceFormatHeld(step, cycle, held, line);
    if (h.debug) {
        const std::string_view label = debugLabelAt(*h.debug, step.pc);
        const DebugLine* source = debugSourceAt(*h.debug, step.pc);
        const std::string where = source ? debugSourceText(*h.debug, *source) : std::string();
        const int more =
            std::snprintf(line + n, sizeof line - n - 1, "%s%.*s%s%.*s", label.empty() ? "" : "  ",
                          int(std::min<size_t>(label.size(), 120)), label.data(), where.empty() ? "" : "  ",
                          int(std::min<size_t>(where.size(), 100)), where.data());
        if (more > 0) n += std::min(size_t(more), sizeof line - n - 2);
    }
    line[n++] = '\n';
    traceWrite(h, line, n);
}

void traceStep(FramesHook& h, const CpuTraceStep& step, uint64_t cycle) {
    if (!h.keep) {
        traceStepLine(h, step, cycle, traceOperand(step));
        return;
    }
    TraceRecord* kept = nullptr;
    if (h.ring.size() < h.keep) {
        kept = &h.ring.emplace_back();
    } else {
        kept = &h.ring[h.next];
        h.next = h.next + 1 == h.keep ? 0 : h.next + 1;
    }
    traceRecord(*kept, step, cycle);
}

}  // namespace

void framesHookStep(const CpuTraceStep& step, void* user) {
    FramesHook& h = *static_cast<FramesHook*>(user);
    h.at = step.pc;
    if (h.hot) ++(*h.hot)[step.pc];
    if (h.coverage) coverageCount(*h.coverage, step.pc);
    // Lost already: the close says so, and the lines would go nowhere.
    if (!h.tracing || (h.trace.error && !h.compare)) return;
    // The frame's second run, the vertical blank, starts after the visible one.
    traceStep(h, step,
              currentMachine->runBase ? currentMachine->runBase() + step.cycles
                                      : h.frameStart + (inFrame ? 0 : kVisibleCycles) + step.cycles);
}

bool framesTraceOpen(FramesHook& hook, FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (!o.traceCompare.empty()) {
        std::string error;
        if (!traceCompareOpen(hook.compareLog, o.traceCompare, error)) {
            framesSay("cannot read --trace-compare log '" + o.traceCompare + "': " + error);
            return false;
        }
        hook.compare = &hook.compareLog;
        run.traceCompare = hook.compare;
    }
    // A pipe or a device named for the trace takes it as it comes.
    hook.debug = run.debug;
    // Who wrote the exit port is worth its label and line only where the
    // debug file names them; the hook costs the run 2 to 3 times its time.
    hook.noting = o.exitPort.given() && run.debug;
    if (hook.noting) run.instructionAt = &hook.at;
    hook.keep = o.traceKeep;
    hook.ring.reserve(hook.keep);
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
    traceStep(h, step, currentMachine->cycles ? currentMachine->cycles() : uint64_t(run.frame) * kFrameCycles);
}

void framesTraceClose(FramesRun& run, FramesHook& hook) {
    // The kept lines, oldest first.
    const size_t kept = hook.ring.size();
    hook.keep = 0;
    for (size_t i = 0; i < kept; ++i) {
        const TraceRecord& k = hook.ring[(hook.next + i) % kept];
        traceStepLine(hook, k.step, k.cycle, k.held);
    }
    if (hook.compare) {
        // A difference found during the frames ended the run already.
        if (!hook.compare->differs && !traceCompareEnd(*hook.compare)) {
            framesSayLines(hook.compare->message);
            framesRunFails(run, kExitFailed, hook.compare->message);
        } else if (!hook.compare->differs && hook.compare->logEnded) {
            framesSay("the trace matched all " + std::to_string(hook.compare->line) + " lines of '" +
                      hook.compare->name + "'; the run went on past its end");
        }
        traceCompareClose(*hook.compare);
        hook.compare = nullptr;
    }
    std::string error;
    if (!hook.trace.stream) return;
    if (outputClose(hook.trace, error)) {
        run.written.push_back(run.options->trace);
        return;
    }
    framesFileFailed(run, "--trace", run.options->trace, error);
}
