// vopframes: runs an image for a number of frames without a window, through
// the same frame sequence as the program, and writes frames as PNG pictures;
// for the tests of a game, it stops at the result the image reports, feeds
// the controllers from a script, compares and hashes pictures, records an
// animation, dumps memory and traces the CPU.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu/opcodes.h"
#include "driver/driver.h"
#include "driver/files.h"
#include "driver/headless_start.h"
#include "input/input.h"
#include "memory/memory_map.h"
#include "tools/gif_file.h"
#include "tools/input_script.h"
#include "tools/output_file.h"
#include "tools/picture.h"
#include "tools/png_file.h"
#include "tools/trace.h"
#include "tools/vopframes_options.h"
#include "video/memory_display.h"

namespace {

// The test-status convention.
constexpr uint16_t kStatusAddress = 0x6000;
constexpr uint8_t kStatusSignature[3] = {0xDE, 0xB0, 0x61};
constexpr uint16_t kStatusText = 0x6004;
constexpr uint8_t kStatusRunning = 0x80;
constexpr uint8_t kStatusResetWanted = 0x81;
// The convention asks for the reset at least 100 ms after the request.
constexpr uint32_t kResetDelayFrames = 6;
// A second of the console's frames on an unknown opcode ends a status run.
constexpr uint32_t kStuckFramesLimit = 60;
constexpr uint64_t kFrameCycles = kVisibleCycles + kVblankCycles;

void complain(const std::string& message);

// ---- standard output: every write checked, so that text lost (a full
// disk) is an error and not a pass

int outLost = 0;  // errno of the first write that did not get through

void outWrite(const void* data, size_t size) {
    if (std::fwrite(data, 1, size, stdout) != size && !outLost) outLost = errno ? errno : EIO;
}

void outLine(const std::string& text) {
    const std::string line = text + "\n";
    outWrite(line.data(), line.size());
}

// After the last write: the errno of what was lost, or 0. A standard output
// closed before the start (EBADF at the close) that got nothing lost nothing.
int outClose() {
    if (std::fflush(stdout) != 0 && !outLost) outLost = errno ? errno : EIO;
    if (std::ferror(stdout) && !outLost) outLost = EIO;
    errno = 0;
    if (std::fclose(stdout) != 0 && errno != EBADF && !outLost) outLost = errno ? errno : EIO;
    return outLost;
}

// ---- the tool's own maps: rows in front of the program's, only when asked

bool exitRequested = false;
uint8_t exitValue = 0;
uint32_t exitAddress = 0;
uint8_t portButtons[2] = {0, 0};  // the script's buttons of each port this frame

// A port write is handed on as the program's map would take it, so the
// machine sees every byte as without the port.
void printPortWrite(uint16_t address, uint8_t value, const WriteRange*) {
    outWrite(&value, 1);
    cpuMapWrite(address, value);
}

void exitPortWrite(uint16_t address, uint8_t value, const WriteRange*) {
    if (!exitRequested) {
        exitRequested = true;
        exitValue = value;
        exitAddress = address;
    }
    cpuMapWrite(address, value);
}

// Each port reads its own buttons from the script through the keyboard's
// keys, the way the program's keyboard device reads them.
void holdButtons(uint8_t mask) {
    for (int button = 0; button < 8; ++button) keyState[kButtonKeys[button]] = (mask >> button & 1) ? 0x80 : 0;
}
uint8_t scriptPort1(uint16_t address, const ReadRange*) {
    holdButtons(portButtons[0]);
    return readPort1(address);
}
uint8_t scriptPort2(uint16_t address, const ReadRange*) {
    holdButtons(portButtons[1]);
    return readPort2(address);
}

std::vector<WriteRange> toolWriteMap;
std::vector<ReadRange> toolReadMap;

void buildMaps(const FrameOptions& o) {
    toolWriteMap.clear();
    if (o.printPort >= 0) toolWriteMap.push_back({uint32_t(o.printPort), uint32_t(o.printPort), printPortWrite, 0});
    if (o.exitPort >= 0) toolWriteMap.push_back({uint32_t(o.exitPort), uint32_t(o.exitPort), exitPortWrite, 0});
    if (!toolWriteMap.empty()) {
        const WriteRange* row = cpuWriteMap;
        for (; (row->low & 0xFFFF) != 0xFFFF; ++row) toolWriteMap.push_back(*row);
        toolWriteMap.push_back(*row);
        startContext.writeMap = toolWriteMap.data();
    }
    toolReadMap.clear();
    if (!o.inputScript.empty()) {
        toolReadMap.push_back({0x4016, 0x4016, scriptPort1, 0});
        toolReadMap.push_back({0x4017, 0x4017, scriptPort2, 0});
        const ReadRange* row = cpuReadMap;
        for (; (row->low & 0xFFFF) != 0xFFFF; ++row) toolReadMap.push_back(*row);
        toolReadMap.push_back(*row);
        startContext.readMap = toolReadMap.data();
    }
}

// The keyboard as both ports see it during this frame (--press).
void holdKeys(const InputScript& presses, uint32_t frame) {
    std::memset(keyState, 0, sizeof keyState);
    const uint8_t mask = inputScriptButtons(presses, 0, frame);
    for (int button = 0; button < 8; ++button)
        if (mask >> button & 1) keyState[kButtonKeys[button]] = 0x80;
}

// ---- the trace

struct Trace {
    OutputFile out;
    uint64_t frameStart = 0;  // the cycle the current frame began at
};

void traceStep(const CpuTraceStep& step, void* user) {
    Trace& t = *static_cast<Trace*>(user);
    // Lost already: the close says so, and the lines would go nowhere.
    if (t.out.error) return;
    // The frame's second run, the vertical blank, starts after the visible one.
    const uint64_t cycle = t.frameStart + (inFrame ? 0 : kVisibleCycles) + step.cycles;
    char line[kTraceLineSize + 1];
    size_t n = traceFormat(step, cycle, line);
    line[n++] = '\n';
    outputWrite(t.out, line, n);
}

// ---- progress on a terminal

struct Progress {
    bool terminal = false;
    bool shown = false;
    std::chrono::steady_clock::time_point start, last;
};
Progress progress;

void progressClear() {
    if (!progress.shown) return;
    std::fprintf(stderr, "\r%60s\r", "");
    progress.shown = false;
}

void progressUpdate(uint32_t frame, uint32_t limit) {
    if (!progress.terminal || frame % 32 != 0) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    if (seconds < 2.0 || now - progress.last < std::chrono::milliseconds(250)) return;
    progress.last = now;
    std::fprintf(stderr, "\rvopframes: frame %u of %u, %.0f frames a second ", frame, limit, frame / seconds);
    progress.shown = true;
}

void complain(const std::string& message) {
    progressClear();
    std::fprintf(stderr, "vopframes: %s\n", message.c_str());
}

// ---- small helpers

std::string hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "$%02X", v & 0xFF);
    return text;
}
std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", v & 0xFFFF);
    return text;
}

std::string frameFileName(const std::string& prefix, uint32_t frame, const char* suffix = ".png") {
    char number[16];
    std::snprintf(number, sizeof number, "%06u", frame);
    return prefix + "-" + number + suffix;
}

bool dumpMemory(const std::string& path, uint32_t size, const char* option) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t a = 0; a < size; ++a) bytes[a] = cpuPeek(uint16_t(a));
    // A lost write is kept in the file and reported by the close.
    OutputFile file;
    std::string error;
    if (outputOpen(file, path, kOutputGiven, error)) {
        outputWrite(file, bytes.data(), bytes.size());
        if (outputClose(file, error)) return true;
    }
    complain(std::string("cannot write ") + option + " file '" + path + "': " + error);
    return false;
}

struct Status {
    bool signature = false;
    uint8_t code = 0;
};

Status readStatus() {
    Status s;
    s.code = cpuPeek(kStatusAddress);
    s.signature = true;
    for (int i = 0; i < 3; ++i)
        if (cpuPeek(uint16_t(kStatusAddress + 1 + i)) != kStatusSignature[i]) s.signature = false;
    return s;
}

// The text from $6004 up to its zero byte (or the end of the $6000 page
// range), with a line end added when it has none.
void printStatusText() {
    std::string text;
    for (uint32_t a = kStatusText; a < 0x8000; ++a) {
        const uint8_t c = cpuPeek(uint16_t(a));
        if (!c) break;
        text.push_back(char(c));
    }
    if (text.empty()) return;
    if (text.back() != '\n') text.push_back('\n');
    progressClear();
    outWrite(text.data(), text.size());
}

struct Stuck {
    bool on = false;
    uint16_t pc = 0;
    uint8_t opcode = 0;
    uint32_t since = 0;  // the first frame that ended on it
    uint32_t frames = 0;
};

std::string stuckText(const Stuck& s) {
    return "the CPU stopped at the unknown opcode " + hex2(s.opcode) + " at " + hex4(s.pc) + " in frame " +
           std::to_string(s.since) + " and stayed there " + std::to_string(s.frames) +
           (s.frames == 1 ? " frame" : " frames");
}

// ---- the reference is never an output: the next run would pass

void refuseReference(const std::string& what, const std::string& name, const std::string& expect) {
    complain(what + " '" + name + "' is the --expect picture '" + expect + "': it is not written over");
}

// The names known before the run: the files given and, without a stop
// condition, every frame written and the difference picture of the last.
// A stop condition ends the run at a frame not known yet; those names are
// checked as they are written.
bool outputsSpareReference(const FrameOptions& o, const struct stat& reference) {
    const std::pair<const char*, const std::string*> given[] = {
        {"--gif", &o.gif}, {"--trace", &o.trace}, {"--dump-ram", &o.dumpRam}, {"--dump-memory", &o.dumpMemory}};
    for (const auto& [option, name] : given) {
        if (name->empty() || !outputIsFile(*name, reference)) continue;
        refuseReference(option, *name, o.expect);
        return false;
    }
    if (o.stops()) return true;
    const uint64_t step = o.every ? o.every : o.frames;
    uint64_t last = step;
    for (uint64_t frame = step; frame <= o.frames; frame += step) {
        last = frame;
        const std::string name = frameFileName(o.prefix, uint32_t(frame));
        if (o.noPng || !outputIsFile(name, reference)) continue;
        refuseReference("frame " + std::to_string(frame), name, o.expect);
        return false;
    }
    const std::string diff = frameFileName(o.prefix, uint32_t(last), "-diff.png");
    if (!outputIsFile(diff, reference)) return true;
    refuseReference("the difference picture", diff, o.expect);
    return false;
}

// ---- the run

int run(const FrameOptions& o) {
    // Said before the load, which gives no reasons: a folder, a pipe or a
    // device is "not a regular file" (and is never waited on).
    int openError = 0;
    const int probe = fileOpenRegular(o.image.c_str(), O_RDONLY, &openError);
    if (probe < 0) {
        std::fprintf(stderr, "vopframes: cannot read image '%s': %s\n", o.image.c_str(), fileErrorText(openError));
        return kExitFailed;
    }
    ::close(probe);

    // Everything that can be refused is, before a frame runs.
    InputScript script;
    std::string error;
    bool unreadable = false;
    if (!o.inputScript.empty() && !inputScriptLoad(o.inputScript, script, error, unreadable)) {
        complain(error);
        // A line at fault is a bad argument; a file that cannot be read, a file error.
        return unreadable ? kExitFailed : kExitUsage;
    }
    Picture reference;
    if (!o.expect.empty() && !pngReadPicture(o.expect, reference, error)) {
        complain("cannot read --expect picture '" + o.expect + "': " + error);
        return kExitFailed;
    }

    struct stat referenceFile {};
    const bool referenceKnown = !o.expect.empty() && ::stat(o.expect.c_str(), &referenceFile) == 0;
    if (referenceKnown && !outputsSpareReference(o, referenceFile)) return kExitUsage;
    auto isReference = [&](const std::string& name) { return referenceKnown && outputIsFile(name, referenceFile); };

    errno = 0;
    if (!headlessLoad(o.image.c_str())) {
        std::fprintf(stderr, "vopframes: cannot read image '%s': %s\n", o.image.c_str(),
                     errno ? std::strerror(errno) : "not loaded");
        return kExitFailed;
    }
    buildMaps(o);
    if (!headlessStart(o.depth, o.hardwareFill ? 1 : 0)) {
        std::fprintf(stderr, "vopframes: no display at depth %u\n", unsigned(o.depth));
        headlessStop();
        return kExitFailed;
    }

    // A pipe or a device named for the trace takes it as it comes.
    Trace trace;
    if (!o.trace.empty()) {
        if (!outputOpen(trace.out, o.trace, kOutputStream, error)) {
            complain("cannot write --trace file '" + o.trace + "': " + error);
            headlessStop();
            return kExitFailed;
        }
        std::setvbuf(trace.out.stream, nullptr, _IOFBF, 1 << 20);
    }
    GifFile gif;
    if (!o.gif.empty()) {
        // Every colour a frame can hold: the display's pixels of the 64
        // palette bytes, and black for the bytes beyond.
        std::vector<uint32_t> palette;
        for (int b = 0; b <= 64; ++b) palette.push_back(memoryDisplayColourOf(uint8_t(b)));
        if (!gifFileOpen(gif, o.gif, 256, 240, palette, error)) {
            complain("cannot write --gif file '" + o.gif + "': " + error);
            outputAbandon(trace.out);
            headlessStop();
            return kExitFailed;
        }
    }
    if (o.log) openLog();

    // Progress belongs to the testing runs; a plain run prints what it always printed.
    progress.terminal = o.testing() && ::isatty(STDERR_FILENO) == 1;
    progress.start = progress.last = std::chrono::steady_clock::now();

    int status = kExitDone;
    bool ended = false;  // a stop condition ended the run
    bool fileFailed = false;
    Picture lastWritten;
    uint32_t lastWrittenFrame = 0;
    Stuck stuck;
    uint32_t resetAt = 0;    // the frame after which the asked-for reset comes, or 0
    bool resetArmed = true;  // the status has left $81 since the last reset
    uint64_t framesRun = 0;
    const uint32_t gifStep = o.every ? o.every : 1;

    uint32_t frame = 1;
    for (; frame <= o.frames; ++frame) {
        if (o.inputScript.empty()) {
            holdKeys(o.presses, frame);
        } else {
            portButtons[0] = inputScriptButtons(script, 0, frame);
            portButtons[1] = inputScriptButtons(script, 1, frame);
        }
        trace.frameStart = framesRun * kFrameCycles;
        emulateFrame(trace.out.stream ? traceStep : nullptr, &trace);
        ++framesRun;

        // Where the CPU stands: an unknown opcode stops it until an
        // interrupt moves it, so a frame that ends on one sat on it.
        CpuContext cpu;
        cpuGetContext(&cpu);
        const uint8_t opcode = cpuMemory[cpu.pc];
        if (opcodeTable[opcode].operation == kUnknown) {
            if (!stuck.on || stuck.pc != cpu.pc) stuck = {true, cpu.pc, opcode, frame, 0};
            ++stuck.frames;
        } else {
            stuck.on = false;
        }

        // The stop conditions, at the frame's end.
        if (exitRequested) {
            complain("exit port " + hex4(exitAddress) + " written with " + std::to_string(exitValue) + " in frame " +
                     std::to_string(frame));
            status = exitValue;
            ended = true;
        }
        if (!ended && o.untilStatus) {
            const Status s = readStatus();
            if (s.signature && s.code != kStatusRunning && s.code != kStatusResetWanted) {
                printStatusText();
                complain("result " + std::to_string(s.code) + (s.code == 0 ? " (passed)" : " (failed)") + " in frame " +
                         std::to_string(frame));
                status = s.code == 0 ? kExitDone : kExitFailed;
                ended = true;
            } else if (s.signature && s.code == kStatusResetWanted) {
                if (resetArmed && !resetAt) resetAt = frame + kResetDelayFrames;
            } else {
                resetArmed = true;
            }
            if (!ended && stuck.on && stuck.frames >= kStuckFramesLimit) {
                if (s.signature) printStatusText();
                complain("no result: " + stuckText(stuck));
                status = kExitNoResult;
                ended = true;
            }
        }
        if (!ended) {
            for (const ByteCondition& c : o.untilBytes) {
                if (cpuPeek(c.address) != c.value) continue;
                complain(hex4(c.address) + " holds " + hex2(c.value) + " in frame " + std::to_string(frame));
                ended = true;
                break;
            }
        }
        const bool last = ended || frame == o.frames;
        if (last && !ended && o.stops()) {
            if (o.untilStatus) {
                const Status s = readStatus();
                if (s.signature) printStatusText();
                complain("no result within " + std::to_string(o.frames) + " frames (" +
                         (s.signature ? "status " + hex2(s.code) + (s.code == kStatusRunning ? ", still running" : "")
                                      : std::string("no signature DE B0 61 at $6001")) +
                         ")");
            } else {
                complain("no result within " + std::to_string(o.frames) + " frames");
            }
            if (stuck.on) complain(stuckText(stuck));
            status = kExitNoResult;
        }

        // The pictures of this frame.
        const bool wanted = o.every ? frame % o.every == 0 || ended : last;
        const bool gifWanted = !o.gif.empty() && (frame % gifStep == 0 || ended);
        if (wanted || gifWanted) {
            const Picture picture = pictureOfPresentedFrame();
            if (gifWanted && gif.gif && !gifFileAdd(gif, picture.rgb.data(), gifDelay(frame, gifStep), error)) {
                complain("cannot write --gif file '" + o.gif + "': " + error);
                fileFailed = true;
            }
            if (wanted) {
                const std::string name = frameFileName(o.prefix, frame);
                if (!o.noPng && isReference(name)) {
                    refuseReference("frame " + std::to_string(frame), name, o.expect);
                    if (status == kExitDone) status = kExitUsage;
                    fileFailed = true;
                    break;
                }
                if (!o.noPng) {
                    if (pngWritePicture(name, picture, error)) {
                        progressClear();
                        outLine(name);
                    } else {
                        std::fprintf(stderr, "vopframes: cannot write '%s': %s\n", name.c_str(), error.c_str());
                        if (status == kExitDone) status = kExitFailed;
                        fileFailed = true;
                        break;
                    }
                }
                if (o.hash) {
                    progressClear();
                    char line[48];
                    const int n =
                        std::snprintf(line, sizeof line, "frame %u crc32 %08x\n", frame, pictureCrc32(picture));
                    outWrite(line, size_t(n));
                }
                if (!o.expect.empty()) {
                    lastWritten = picture;
                    lastWrittenFrame = frame;
                }
            }
        }
        if (fileFailed || last) break;

        // The reset the image asked for, between two frames as in the program.
        if (resetAt && frame >= resetAt) {
            resetAt = 0;
            resetArmed = false;
            if (!headlessReset(o.image.c_str())) {
                complain("cannot read image '" + o.image + "' again for the reset asked for");
                status = kExitFailed;
                break;
            }
            complain("reset after frame " + std::to_string(frame) + ", as the image asked");
        }
        progressUpdate(frame, o.frames);
    }
    progressClear();

    if (!o.expect.empty() && !lastWritten.rgb.empty()) {
        Picture marked;
        const uint64_t differing = pictureCompare(lastWritten, reference, &marked);
        const std::string what = "frame " + std::to_string(lastWrittenFrame) + " and '" + o.expect + "'";
        if (lastWritten.width != reference.width || lastWritten.height != reference.height) {
            complain(what + " differ in size: " + std::to_string(reference.width) + " x " +
                     std::to_string(reference.height) + " against 256 x 240");
            if (status == kExitDone) status = kExitDiffers;
        } else if (differing > o.tolerance) {
            const std::string diffName = frameFileName(o.prefix, lastWrittenFrame, "-diff.png");
            const bool refused = isReference(diffName);
            std::string diffError;
            const bool diffWritten = !refused && pngWritePicture(diffName, marked, diffError);
            complain(what + " differ in " + std::to_string(differing) + " pixels (tolerance " +
                     std::to_string(o.tolerance) + ")" +
                     (diffWritten ? "; marked in '" + diffName + "'"
                      : refused   ? std::string("; not marked")
                                  : "; cannot write '" + diffName + "': " + diffError));
            if (refused) refuseReference("the difference picture", diffName, o.expect);
            if (status == kExitDone) status = refused ? kExitUsage : kExitDiffers;
        } else if (differing) {
            complain(what + " differ in " + std::to_string(differing) + " pixels, within the tolerance of " +
                     std::to_string(o.tolerance));
        }
    }

    // Files that fail now turn a run that passed into a failure; a run that
    // failed already keeps its own code.
    bool written = true;
    if (!o.dumpRam.empty()) written = dumpMemory(o.dumpRam, 0x800, "--dump-ram") && written;
    if (!o.dumpMemory.empty()) written = dumpMemory(o.dumpMemory, 0x10000, "--dump-memory") && written;
    if (trace.out.stream && !outputClose(trace.out, error)) {
        complain("cannot write --trace file '" + o.trace + "': " + error);
        written = false;
    }
    if (gif.gif && !gifFileClose(gif, error)) {
        complain("cannot write --gif file '" + o.gif + "': " + error);
        written = false;
    }
    if (!gif.gif && !o.gif.empty() && fileFailed) written = false;
    closeLog();
    if (o.log && logLostWrite()) {
        complain(std::string("cannot write --log file '") + kLogFile + "': " + std::strerror(logLostWrite()));
        written = false;
    }
    if (!written && status == kExitDone) status = kExitFailed;

    headlessStop();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    FrameOptions options;
    std::string error;
    if (!framesParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "vopframes: %s\nTry 'vopframes --help'.\n", error.c_str());
        return kExitUsage;
    }
    int status = kExitDone;
    if (options.help) {
        outWrite(kFramesUsage, std::strlen(kFramesUsage));
    } else {
        status = run(options);
    }
    // Lost text only changes a 0: the run's own result comes first.
    if (const int lost = outClose()) {
        complain(std::string("cannot write standard output: ") + std::strerror(lost));
        if (status == kExitDone) status = kExitFailed;
    }
    return status;
}
