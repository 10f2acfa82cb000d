// vopframes: runs an image for a number of frames without a window, through
// the same frame sequence as the program, and writes frames as PNG pictures;
// for the tests of a game, it stops at the result the image reports, feeds
// the controllers from a script, compares and hashes pictures, records an
// animation, dumps memory and traces the CPU.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/files.h"
#include "driver/headless_start.h"
#include "driver/machine.h"
#include "tools/debug/debug_file.h"
#include "tools/debug/frames_coverage.h"
#include "tools/debug/frames_hook.h"
#include "tools/files/gif_file.h"
#include "tools/files/output_file.h"
#include "tools/frames_board.h"
#include "tools/frames_load.h"
#include "tools/frames_loop.h"
#include "tools/frames_run.h"
#include "tools/frames_script_glue.h"
#include "tools/frames_snapshot.h"
#include "tools/frames_outcome.h"
#include "tools/script/frames_script.h"
#include "tools/vopframes_options.h"

namespace {

int run(FrameOptions o) {
    FramesRun run;
    run.options = &o;
    for (const std::string& warning : o.warnings) framesSay("warning: " + warning);
    machineChoose(*o.machine);

    std::vector<uint8_t> image;
    if (!framesReadImage(o.image, image)) return kExitFailed;
    framesNoteInput(run, "the image", o.image);
    if (const int refused = framesBoardRefusal(o, image)) return refused;
    DebugInfo debug;
    if (const int refused = framesLoadDebugFile(run, debug, image)) return refused;
    if (!o.coverage.empty() && !run.debug) {
        framesSay("--coverage needs ld65's debug file of the image: give --dbg FILE, or put IMAGE.dbg beside it");
        return kExitUsage;
    }
    // An empty report would read as code never run.
    if (!o.coverage.empty() && !debugHasSourceLines(*run.debug)) {
        framesSay("--coverage: the debug file '" + run.debug->name + "' has no source lines: assemble with ca65 -g");
        return kExitUsage;
    }
    std::string error;
    if (!framesResolveAddresses(o, run.debug, error)) {
        framesSay(error);
        return kExitUsage;
    }
    if (const int refused = framesLoadInputs(run)) return refused;
    FramesStates states;
    if (const int refused = framesStatesPrepare(run, image, states)) return refused;
    framesNoteInput(run, "the --load-state file", o.loadState);
    framesNoteInput(run, "the --script file", o.script);
    if (!o.script.empty())
        for (const std::string& module : scriptModuleFiles(o.script))
            framesNoteInput(run, "a module of the script", module);
    if (!framesOutputsSpareInputs(run)) return kExitUsage;

    FramesHook hook;
    CoverageCounts coverage;
    if (!o.coverage.empty()) {
        coverageStart(coverage);
        hook.coverage = &coverage;
    }
    if (!o.script.empty()) {
        run.status = framesRunScript(run, hook);
        framesCoverageEnd(run, coverage);
        headlessStop();
        return run.status;
    }
    GifFile gif;
    if (!framesStart(run, hook, gif)) {
        headlessStop();
        return kExitFailed;
    }
    if (framesStatesLoad(run, states)) framesRunFrames(run, hook);
    framesEndOutputs(run);
    framesTraceClose(run, hook);
    framesCoverageEnd(run, coverage);
    framesStatesSave(run, image, states);
    // Last, so that every file written is listed.
    if (!o.outcome.empty()) framesWriteOutcome(run);
    headlessStop();
    return run.status;
}

}  // namespace

int main(int argc, char** argv) {
    outputRemoveOnSignals();
    FrameOptions options;
    std::string error;
    if (!framesParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "vopframes: %s\nTry 'vopframes --help'.\n", error.c_str());
        return kExitUsage;
    }
    int status = kExitDone;
    if (options.help) {
        const std::string usage = framesUsage();
        framesOut(usage.data(), usage.size());
    } else {
        status = run(options);
    }
    // Lost text only changes a 0: the run's own result comes first.
    if (const int lost = framesOutClose()) {
        framesSay(std::string("cannot write standard output: ") + std::strerror(lost));
        if (status == kExitDone) status = kExitFailed;
    }
    return status;
}
