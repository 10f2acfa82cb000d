#include "tools/frames_loop.h"

#include <optional>

#include "driver/headless_start.h"
#include "driver/machine.h"
#include "tools/debug/frames_hook.h"
#include "tools/frames_maps.h"
#include "tools/frames_run.h"
#include "tools/frames_sound.h"

namespace {

void runFrame(FramesRun& run, FramesHook& hook) {
    const FrameOptions& o = *run.options;
    // Where a run could end without a result, its last frame is counted to
    // tell where the CPU spends it.
    const bool counting = o.stops() && run.frame == o.frames;
    if (counting) run.hot.assign(0x10000, 0);
    hook.hot = counting ? &run.hot : nullptr;
    hook.tracing = framesTraced(o, run.frame);
    hook.frameStart = uint64_t(run.frame - 1) * kFrameCycles;
    currentMachine->frame(framesHookWanted(hook) ? framesHookStep : nullptr, &hook, nullptr, nullptr);
}

// The first stop check that ends the run, asked in their order.
void askChecks(FramesRun& run) {
    const FrameOptions& o = *run.options;
    for (size_t i = 0; i < kFramesCheckCount && !run.ended; ++i) {
        if (!kFramesChecks[i].wanted(o)) continue;
        const std::optional<FramesEnd> end = kFramesChecks[i].check(run);
        if (!end) continue;
        framesSayLines(end->message);
        run.status = end->code;
        run.endKind = end->kind;
        run.endMessage = end->message;
        run.ended = end->early;
        run.last = true;
        if (end->toldStuck) run.stuck.told = true;
    }
}

// The reset the image asked for, between two frames as in the program.
bool resetIfAsked(FramesRun& run) {
    if (!run.resetAt || run.frame < run.resetAt) return true;
    run.resetAt = 0;
    run.resetArmed = false;
    if (!headlessReset(run.options->image.c_str())) {
        const std::string line = "cannot read image '" + run.options->image + "' again for the reset asked for";
        framesSay(line);
        framesRunFails(run, kExitFailed, line);
        return false;
    }
    framesSay("reset after frame " + std::to_string(run.frame) + ", as the image asked");
    return true;
}

}  // namespace

void framesRunFrames(FramesRun& run, FramesHook& hook) {
    const FrameOptions& o = *run.options;
    framesProgressStart(o.testing);
    for (run.frame = 1; run.frame <= o.frames; ++run.frame) {
        framesHoldInput(run);
        runFrame(run, hook);
        framesSoundTake();
        framesNoteStuck(run);
        framesTraceStuck(hook, run);
        run.last = run.frame == o.frames;
        askChecks(run);
        if (!framesFrameOutputs(run) || run.last || !resetIfAsked(run)) break;
        framesProgress(run.frame, o.frames);
    }
    framesProgressClear();
    // A CPU still stopped at the end is said in every run.
    if (run.stuck.on && !run.stuck.told) framesSay(framesStuckText(run));
}
