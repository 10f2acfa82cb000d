// What a vopframes run writes: the pictures of its frames as they come, and
// at its end the comparison with --expect, the dumps, the GIF and the log.
#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/log.h"
#include "driver/machine.h"
#include "memory/memory_map.h"
#include "sound/console_apu.h"
#include "tools/files/gif_file.h"
#include "tools/files/output_file.h"
#include "tools/files/png_file.h"
#include "tools/files/wav_file.h"
#include "tools/frames_run.h"
#include "tools/frames_sound.h"

namespace {

// No input is an output: the reference written over would make the next
// run pass, and an image, a script or a debug file would be lost. The line
// said.
std::string refuseInput(const std::string& what, const std::string& name, const FramesInput& input) {
    const std::string line = what + " '" + name + "' is " + input.what + " '" + input.name + "': it is not written over";
    framesSay(line);
    return line;
}

// --update: the frame becomes the reference (a name given on the command
// line, so a link there leads to the file replaced).
void updateReference(FramesRun& run, const std::string& why) {
    const FrameOptions& o = *run.options;
    std::string error;
    if (pngWritePicture(o.expect, run.lastWritten, error, kOutputGiven)) {
        framesSay("frame " + std::to_string(run.lastWrittenFrame) + " is now the --expect picture '" + o.expect +
                  "' (" + why + ")");
        run.written.push_back(o.expect);
        return;
    }
    const std::string line = "cannot write --expect picture '" + o.expect + "': " + error;
    framesSay(line);
    framesRunFails(run, kExitFailed, line);
}

// No reference: the run fails, but its frame is there to be looked at
// (and checked, then made the reference with --update).
void noReference(FramesRun& run) {
    const FrameOptions& o = *run.options;
    const std::string name = framesFileName(o.prefix, run.lastWrittenFrame);
    std::string error;
    if (o.noPng && !pngWritePicture(name, run.lastWritten, error)) {
        framesSay("cannot write '" + name + "': " + error);
    } else if (o.noPng) {
        run.written.push_back(name);
    }
    const std::string line = "no --expect picture '" + o.expect + "' (" + run.referenceMissing + "); frame " +
                             std::to_string(run.lastWrittenFrame) + " is in '" + name +
                             "', and --update makes it the reference";
    framesSay(line);
    framesRunFails(run, kExitFailed, line);
}

void compareWithReference(FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (!run.referenceMissing.empty()) {
        if (o.update)
            updateReference(run, run.referenceMissing);
        else
            noReference(run);
        return;
    }
    Picture marked;
    const uint64_t differing = pictureCompare(run.lastWritten, run.reference, &marked);
    const std::string what = "frame " + std::to_string(run.lastWrittenFrame) + " and '" + o.expect + "'";
    const bool sameSize = run.lastWritten.width == run.reference.width && run.lastWritten.height == run.reference.height;
    if (o.update && (!sameSize || differing > o.tolerance)) {
        updateReference(run, sameSize ? std::to_string(differing) + " pixels differed"
                                      : "it was " + std::to_string(run.reference.width) + " x " +
                                            std::to_string(run.reference.height));
    } else if (!sameSize) {
        framesSay(what + " differ in size: " + std::to_string(run.reference.width) + " x " +
                  std::to_string(run.reference.height) + " against 256 x 240");
        if (run.status == kExitDone) run.status = kExitDiffers;
    } else if (differing > o.tolerance) {
        const std::string diffName = framesFileName(o.prefix, run.lastWrittenFrame, "-diff.png");
        const FramesInput* input = framesInputAt(run, diffName);
        const bool refused = input != nullptr;
        std::string diffError;
        const bool diffWritten = !refused && pngWritePicture(diffName, marked, diffError);
        if (diffWritten) run.written.push_back(diffName);
        framesSay(what + " differ in " + std::to_string(differing) + " pixels (tolerance " +
                  std::to_string(o.tolerance) + ")" +
                  (diffWritten ? "; marked in '" + diffName + "'"
                   : refused   ? std::string("; not marked")
                               : "; cannot write '" + diffName + "': " + diffError));
        if (refused) refuseInput("the difference picture", diffName, *input);
        if (run.status == kExitDone) run.status = refused ? kExitUsage : kExitDiffers;
    } else if (differing) {
        framesSay(what + " differ in " + std::to_string(differing) + " pixels, within the tolerance of " +
                  std::to_string(o.tolerance));
    }
}

// The run's sound: its hash on the machine that makes one, and its file.
void endSound(FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (!framesSoundMade()) return;
    framesSoundTake();
    if (o.hash) {
        char line[32];
        std::snprintf(line, sizeof line, "sound crc32 %08x", framesSoundCrc());
        framesSay(line);
    }
    if (o.wav.empty()) return;
    const std::vector<int16_t>& samples = framesSoundKept();
    const std::vector<uint8_t> bytes = wavFileBytes(samples.data(), samples.size(), kApuSampleRate);
    framesWriteFile(run, "--wav", o.wav, bytes.data(), bytes.size());
}

}  // namespace

bool framesWriteFile(FramesRun& run, const char* option, const std::string& path, const void* data, size_t size) {
    std::string error;
    if (outputWriteWhole(path, kOutputGiven, data, size, error)) {
        run.written.push_back(path);
        return true;
    }
    framesFileFailed(run, option, path, error);
    return false;
}

void framesFileFailed(FramesRun& run, const char* option, const std::string& path, const std::string& error) {
    const std::string line = std::string("cannot write ") + option + " file '" + path + "': " + error;
    framesSay(line);
    framesRunFails(run, kExitFailed, line);
}

void framesRunFails(FramesRun& run, int code, const std::string& line) {
    // The state file tells the end that gave the exit code.
    if (run.status != kExitDone) return;
    run.status = code;
    run.endKind = "error";
    run.endMessage = line;
}

std::string framesFileName(const std::string& prefix, uint32_t frame, const char* suffix) {
    char number[16];
    std::snprintf(number, sizeof number, "%06u", frame);
    return prefix + "-" + number + suffix;
}

void framesNoteInput(FramesRun& run, const char* what, const std::string& name) {
    struct stat st {};
    if (!name.empty() && ::stat(name.c_str(), &st) == 0) run.inputs.push_back({what, name, st});
}

const FramesInput* framesInputAt(const FramesRun& run, const std::string& name) {
    for (const FramesInput& input : run.inputs)
        if (outputIsFile(name, input.file)) return &input;
    return nullptr;
}

// The names known before the run: the files given and, without a stop
// condition, every frame written and the difference picture of the last.
// A stop condition ends the run at a frame not known yet; those names are
// checked as they are written.
bool framesOutputsSpareInputs(const FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (run.inputs.empty()) return true;
    const std::pair<const char*, std::string> given[] = {{"--gif", o.gif},
                                                         {"--trace", o.trace == "-" ? "" : o.trace},
                                                         {"--dump-ram", o.dumpRam},
                                                         {"--dump-memory", o.dumpMemory},
                                                         {"--state", o.outcome == "-" ? "" : o.outcome},
                                                         {"--coverage", o.coverage},
                                                         {"--save-state", o.saveState},
                                                         {"--junit", o.junit},
                                                         {"--wav", o.wav},
                                                         {"--log", o.log ? kLogFile : ""}};
    for (const auto& [option, name] : given) {
        const FramesInput* input = name.empty() ? nullptr : framesInputAt(run, name);
        if (!input) continue;
        refuseInput(option, name, *input);
        return false;
    }
    // --update writes the reference, which may be no other input.
    for (const FramesInput& input : run.inputs) {
        if (!o.update || input.what == kExpectInput || !outputIsFile(o.expect, input.file)) continue;
        refuseInput("--expect (with --update)", o.expect, input);
        return false;
    }
    if (o.stops() || !o.script.empty()) return true;
    const uint64_t step = o.every ? o.every : o.frames;
    uint64_t last = step;
    for (uint64_t frame = step; frame <= o.frames; frame += step) {
        last = frame;
        const std::string name = framesFileName(o.prefix, uint32_t(frame));
        const FramesInput* input = o.noPng ? nullptr : framesInputAt(run, name);
        if (!input) continue;
        refuseInput("frame " + std::to_string(frame), name, *input);
        return false;
    }
    const std::string diff = framesFileName(o.prefix, uint32_t(last), "-diff.png");
    const FramesInput* input = o.expect.empty() ? nullptr : framesInputAt(run, diff);
    if (!input) return true;
    refuseInput("the difference picture", diff, *input);
    return false;
}

bool framesFrameOutputs(FramesRun& run) {
    const FrameOptions& o = *run.options;
    const uint32_t gifStep = o.every ? o.every : 1;
    const bool wanted = o.every ? run.frame % o.every == 0 || run.ended : run.last;
    const bool gifWanted = run.gif && (run.frame % gifStep == 0 || run.ended);
    if (!wanted && !gifWanted) return true;
    const Picture picture = pictureOfPresentedFrame();
    std::string error;
    if (gifWanted && run.gif->gif && !gifFileAdd(*run.gif, picture.rgb.data(), gifDelay(run.frame, gifStep), error)) {
        run.gifFailure = "cannot write --gif file '" + o.gif + "': " + error;
        framesSay(run.gifFailure);
        run.fileFailed = true;
    }
    if (!wanted) return true;
    if (!o.noPng) {
        const std::string name = framesFileName(o.prefix, run.frame);
        if (const FramesInput* input = framesInputAt(run, name)) {
            framesRunFails(run, kExitUsage, refuseInput("frame " + std::to_string(run.frame), name, *input));
            run.fileFailed = true;
            return false;
        }
        if (!pngWritePicture(name, picture, error)) {
            const std::string line = "cannot write '" + name + "': " + error;
            framesSay(line);
            framesRunFails(run, kExitFailed, line);
            run.fileFailed = true;
            return false;
        }
        framesSay("wrote " + name);
        run.written.push_back(name);
    }
    if (o.hash) {
        char line[48];
        std::snprintf(line, sizeof line, "frame %u crc32 %08x", run.frame, pictureCrc32(picture));
        framesSay(line);
    }
    if (!o.expect.empty()) {
        run.lastWritten = picture;
        run.lastWrittenFrame = run.frame;
    }
    return !run.fileFailed;
}

void framesEndOutputs(FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (!o.expect.empty() && !run.lastWritten.rgb.empty()) compareWithReference(run);
    // A run that failed already keeps its own code.
    const struct {
        const std::string* path;
        uint32_t size;
        const char* option;
    } dumps[] = {{&o.dumpRam, 0x800, "--dump-ram"}, {&o.dumpMemory, 0x10000, "--dump-memory"}};
    for (const auto& dump : dumps) {
        if (dump.path->empty()) continue;
        std::vector<uint8_t> bytes(dump.size);
        for (uint32_t a = 0; a < dump.size; ++a) bytes[a] = currentMachine->peek(uint16_t(a));
        framesWriteFile(run, dump.option, *dump.path, bytes.data(), bytes.size());
    }
    endSound(run);
    std::string error;
    if (run.gif && run.gif->gif) {
        if (gifFileClose(*run.gif, error))
            run.written.push_back(o.gif);
        else
            framesFileFailed(run, "--gif", o.gif, error);
    }
    // A GIF that failed during the run said so then.
    if (run.gif && !run.gif->gif && !run.gifFailure.empty()) framesRunFails(run, kExitFailed, run.gifFailure);
    closeLog();
    if (o.log && logLostWrite()) framesFileFailed(run, "--log", kLogFile, std::strerror(logLostWrite()));
}
