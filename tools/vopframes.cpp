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
#include "tools/frames_load.h"
#include "tools/frames_loop.h"
#include "tools/frames_run.h"
#include "tools/frames_script_glue.h"
#include "tools/frames_snapshot.h"
#include "tools/frames_state.h"
#include "tools/script/frames_script.h"
#include "tools/vopframes_options.h"

namespace {

// The most of an image read for the board and debug-file checks: the
// largest an iNES header can declare is about 6 MiB.
constexpr size_t kImageCheckLimit = size_t(16) << 20;

// ---- the board check: what the header declares, against the machine's board

// Said before the load, which gives no reasons: a folder, a pipe or a
// device is "not a regular file" (and is never waited on). Also the bytes
// for the checks of the board and the debug file.
bool readImage(const std::string& path, std::vector<uint8_t>& bytes) {
    int openError = 0;
    const int fd = fileOpenRegular(path.c_str(), O_RDONLY, &openError);
    if (fd < 0) {
        framesSay("cannot read image '" + path + "': " + fileErrorText(openError));
        return false;
    }
    bytes.resize(kImageCheckLimit + 1);
    bytes.resize(fileReadFully(fd, bytes.data(), bytes.size()));
    ::close(fd);
    return true;
}

// What the header declares, against the one board the machine has. Empty
// when the image is for it.
std::string boardMismatch(const std::vector<uint8_t>& image) {
    if (image.size() < 16) return "has no iNES header (" + std::to_string(image.size()) + " bytes)";
    const uint8_t* h = image.data();
    // Old tools wrote their name over bytes 7-15; the mapper's high half is
    // only trusted where that space is clear (or the header is NES 2.0).
    const bool clean = (h[7] & 0x0C) == 0x08 || (h[12] | h[13] | h[14] | h[15]) == 0;
    const unsigned mapper = (h[6] >> 4) | (clean ? h[7] & 0xF0 : 0);
    const unsigned prg = h[4] * 16u, chr = h[5] * 8u;
    std::vector<std::string> faults;
    if (mapper != 0) faults.push_back("mapper " + std::to_string(mapper));
    if (prg == 0 || prg > 32) faults.push_back(std::to_string(prg) + " KiB of program ROM");
    if (chr > 8) faults.push_back(std::to_string(chr) + " KiB of character memory");
    if (h[6] & 0x04) faults.push_back("a trainer");
    // Character RAM is on the board, not in the file: no bytes are declared for it.
    const size_t declared = 16 + size_t(prg) * 1024 + size_t(chr) * 1024;
    std::string text;
    for (size_t i = 0; i < faults.size(); ++i)
        text += (i == 0 ? "declares " : i + 1 == faults.size() ? " and " : ", ") + faults[i];
    if (chr == 0 && !currentMachine->characterRam)
        text += (text.empty() ? "" : "; it ") + std::string("uses character RAM, which VopNES's machine does not have");
    if (image.size() < declared)
        text += (text.empty() ? "" : "; it ") + std::string("is ") + std::to_string(image.size()) +
                " bytes, shorter than the " + std::to_string(declared) + " its header declares";
    return text;
}

// A testing run refuses an image made for another board (its result could
// not be trusted); a plain run, or --any-board, says so and goes on.
bool boardAccepted(const FrameOptions& o, const std::vector<uint8_t>& image) {
    const std::string mismatch = boardMismatch(image);
    if (mismatch.empty()) return true;
    const std::string line = "image '" + o.image + "' " + mismatch +
                             "; VopNES runs the simplest board only (mapper 0, 16 or 32 KiB of program ROM, "
                             "8 KiB of character ROM" +
                             (currentMachine->characterRam ? std::string(" or RAM)") : std::string(")"));
    if (o.testing && !o.anyBoard) {
        framesSay(line + ": refused for a test run (--any-board runs it anyway)");
        return false;
    }
    framesSay("warning: " + line);
    return true;
}

int run(FrameOptions o) {
    FramesRun run;
    run.options = &o;
    for (const std::string& warning : o.warnings) framesSay("warning: " + warning);
    machineChoose(*o.machine);

    std::vector<uint8_t> image;
    if (!readImage(o.image, image)) return kExitFailed;
    framesNoteInput(run, "the image", o.image);
    if (!boardAccepted(o, image)) return kExitBoard;
    DebugInfo debug;
    if (const int refused = framesLoadDebugFile(run, debug, image)) return refused;
    if (!o.coverage.empty() && !run.debug) {
        framesSay("--coverage needs ld65's debug file of the image: give --dbg FILE, or put IMAGE.dbg beside it");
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
    if (!o.state.empty()) framesWriteState(run);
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
