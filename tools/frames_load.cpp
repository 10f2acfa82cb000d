#include "tools/frames_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "cpu/opcodes.h"
#include "driver/files.h"
#include "driver/headless_start.h"
#include "driver/log.h"
#include "driver/machine.h"
#include "tools/debug/debug_file.h"
#include "tools/debug/frames_hook.h"
#include "tools/files/gif_file.h"
#include "tools/files/png_file.h"
#include "tools/frames_maps.h"
#include "tools/frames_run.h"
#include "tools/frames_sound.h"
#include "video/memory_display.h"

int framesLoadDebugFile(FramesRun& run, DebugInfo& info, const std::vector<uint8_t>& image) {
    const FrameOptions& o = *run.options;
    std::string path = o.debugFile;
    if (path.empty()) {
        const size_t dot = o.image.rfind('.');
        const size_t slash = o.image.rfind('/');
        path = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? o.image.substr(0, dot)
                                                                                           : o.image) +
               ".dbg";
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
        framesSay("labels and source lines from '" + path + "'");
    }
    int openError = 0;
    const int probe = fileOpenRegular(path.c_str(), O_RDONLY, &openError);
    if (probe < 0) {
        framesSay("cannot read --dbg file '" + path + "': " + fileErrorText(openError));
        return kExitFailed;
    }
    ::close(probe);
    framesNoteInput(run, "the debug file", path);
    std::string error;
    if (!debugFileRead(path, info, error)) {
        framesSay(error);
        return kExitUsage;
    }
    uint8_t operandBytes[256];
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry& e = currentMachine->cpu->opcodes[op];
        operandBytes[op] = e.cost ? e.length : kDebugUnknownOpcode;
    }
    const std::vector<std::string> warnings =
        debugCheckImage(info, image.data(), image.size(), o.image, operandBytes);
    for (const std::string& warning : warnings) framesSay("warning: " + warning);
    // Every label and line would be wrong, and a test would pass or fail
    // on them: a testing run takes it only when asked to.
    if (!warnings.empty() && o.testing && !o.debugAny) {
        framesSay("the debug file '" + path + "' does not fit the image; give --dbg-any to use it anyway");
        return kExitUsage;
    }
    run.debug = &info;
    return 0;
}

int framesLoadInputs(FramesRun& run) {
    const FrameOptions& o = *run.options;
    std::string error;
    bool unreadable = false;
    framesNoteInput(run, "the --input file", o.inputScript);
    if (!o.inputScript.empty() && !inputScriptLoad(o.inputScript, run.script, error, unreadable)) {
        framesSay(error);
        // A line at fault is a bad argument; a file that cannot be read, a file error.
        return unreadable ? kExitFailed : kExitUsage;
    }
    // Buttons for frames the run never reaches would be held by nobody.
    const std::pair<const char*, const InputScript*> scripts[] = {{"--input", &run.script}, {"--press", &o.presses}};
    for (const auto& [option, script] : scripts) {
        size_t late = 0;
        for (const InputRange& range : *script) late += range.first > o.frames;
        if (late)
            framesSay("warning: " + std::string(option) + ": " + std::to_string(late) +
                      (late == 1 ? " range begins" : " ranges begin") + " past the last frame (" +
                      std::to_string(o.frames) + ")");
    }
    // A reference not made yet is no reason to stop: the frame is written
    // either way, and --update makes it the reference.
    struct stat st {};
    if (!o.expect.empty() && ::stat(o.expect.c_str(), &st) != 0 && errno == ENOENT) {
        run.referenceMissing = std::strerror(errno);
    } else if (!o.expect.empty() && !pngReadPicture(o.expect, run.reference, error)) {
        if (!o.update) {
            framesSay("cannot read --expect picture '" + o.expect + "': " + error);
            return kExitFailed;
        }
        run.referenceMissing = error;
    }
    framesNoteInput(run, kExpectInput, o.expect);
    return 0;
}

bool framesPowerOn(FramesRun& run, std::string& error) {
    const FrameOptions& o = *run.options;
    errno = 0;
    if (!headlessLoad(o.image.c_str())) {
        error = "cannot read image '" + o.image + "': " + (errno ? std::strerror(errno) : "not loaded");
        return false;
    }
    framesBuildMaps(run);
    if (headlessStart(o.depth, o.hardwareFill ? 1 : 0)) return true;
    error = "no display at depth " + std::to_string(o.depth);
    return false;
}

bool framesStart(FramesRun& run, FramesHook& hook, GifFile& gif) {
    const FrameOptions& o = *run.options;
    std::string error;
    if (!framesPowerOn(run, error)) {
        framesSay(error);
        return false;
    }
    if (!framesTraceOpen(hook, run)) return false;
    // Sampled only when heard: the samples cost the frames time.
    if (o.hash || !o.wav.empty()) framesSoundStart(!o.wav.empty());
    if (!o.gif.empty()) {
        // Every colour a frame can hold: the display's pixels of the 64
        // palette bytes, and black for the bytes beyond.
        std::vector<uint32_t> palette;
        for (int b = 0; b <= 64; ++b) palette.push_back(memoryDisplayColourOf(uint8_t(b)));
        if (!gifFileOpen(gif, o.gif, 256, 240, palette, error)) {
            framesSay("cannot write --gif file '" + o.gif + "': " + error);
            outputAbandon(hook.trace);
            return false;
        }
        run.gif = &gif;
    }
    if (o.log) openLog();
    // Left alone on purpose, as the program leaves it: said, not an error.
    if (o.log && !logIsOpen())
        framesSay(std::string("warning: --log: '") + kLogFile +
                  "' is a link, a file with a second name or not a regular file, and is left alone: nothing is "
                  "logged");
    return true;
}
