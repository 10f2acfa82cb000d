// vopframes: runs an image for a number of frames without a window, through
// the same frame sequence as the program, and writes frames as PNG pictures;
// for the tests of a game, it stops at the result the image reports, feeds
// the controllers from a script, compares and hashes pictures, records an
// animation, dumps memory and traces the CPU.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu/opcodes.h"
#include "driver/driver.h"
#include "driver/files.h"
#include "driver/headless_start.h"
#include "driver/log.h"
#include "driver/machine.h"
#include "input/input.h"
#include "memory/memory_map.h"
#include "tools/debug/debug_file.h"
#include "tools/debug/frames_coverage.h"
#include "tools/debug/trace.h"
#include "tools/files/gif_file.h"
#include "tools/files/output_file.h"
#include "tools/files/png_file.h"
#include "tools/frames_board.h"
#include "tools/frames_run.h"
#include "tools/frames_snapshot.h"
#include "tools/frames_state.h"
#include "tools/input_script.h"
#include "tools/script/frames_script.h"
#include "tools/vopframes_options.h"
#include "video/memory_display.h"

namespace {

constexpr uint64_t kFrameCycles = kVisibleCycles + kVblankCycles;

FramesRun* current = nullptr;  // for the map rows, which get no user pointer

// ---- the tool's own maps: rows in front of the program's, only when asked

uint8_t portButtons[2] = {0, 0};  // the script's buttons of each port this frame

// A port write is handed on as the program's map would take it, so the
// machine sees every byte as without the port.
void machineMapWrite(uint16_t address, uint8_t value) {
    const WriteRange* row = mapFindWrite(currentMachine->writeMap, address);
    if (row)
        row->handler(address, value, row);
    else
        cpuMemory[address] = value;
}

void printPortWrite(uint16_t address, uint8_t value, const WriteRange*) {
    framesOut(&value, 1);
    machineMapWrite(address, value);
}

void exitPortWrite(uint16_t address, uint8_t value, const WriteRange*) {
    if (!current->exitRequested) {
        current->exitRequested = true;
        current->exitValue = value;
        current->exitAddress = address;
    }
    machineMapWrite(address, value);
}

// Each port reads its own buttons from the script through the keyboard's
// keys, the way the program's keyboard device reads them.
void holdButtons(uint8_t mask) {
    for (int button = 0; button < 8; ++button) keyState[kButtonKeys[button]] = (mask >> button & 1) ? 0x80 : 0;
}
// The ports' rows of the machine's map, which the script's stand in front of.
const ReadRange* machinePorts[2] = {nullptr, nullptr};
uint8_t scriptPort1(uint16_t address, const ReadRange*) {
    holdButtons(portButtons[0]);
    return machinePorts[0]->handler(address, machinePorts[0]);
}
uint8_t scriptPort2(uint16_t address, const ReadRange*) {
    holdButtons(portButtons[1]);
    return machinePorts[1]->handler(address, machinePorts[1]);
}

// vop.call's return address holds its stop byte while a call runs; on the
// console that address is open bus, whose row would hide the byte. Nothing
// but the tool writes the image there (the console's map drops the writes),
// so a byte other than 0 is the call's.
uint8_t callReturnRead(uint16_t address, const ReadRange*) {
    if (cpuMemory[address]) return cpuMemory[address];
    const ReadRange* row = mapFindRead(currentMachine->readMap, address);
    return row ? row->handler(address, row) : cpuMemory[address];
}

std::vector<WriteRange> toolWriteMap;
std::vector<ReadRange> toolReadMap;

void buildMaps(const FrameOptions& o) {
    toolWriteMap.clear();
    if (o.printPort.given())
        toolWriteMap.push_back({uint32_t(o.printPort.value), uint32_t(o.printPort.value), printPortWrite, 0});
    if (o.exitPort.given())
        toolWriteMap.push_back({uint32_t(o.exitPort.value), uint32_t(o.exitPort.value), exitPortWrite, 0});
    if (!toolWriteMap.empty()) {
        const WriteRange* row = currentMachine->writeMap;
        for (; (row->low & 0xFFFF) != 0xFFFF; ++row) toolWriteMap.push_back(*row);
        toolWriteMap.push_back(*row);
        startContext.writeMap = toolWriteMap.data();
    }
    toolReadMap.clear();
    if (!o.inputScript.empty() || !o.script.empty()) {
        machinePorts[0] = mapFindRead(currentMachine->readMap, 0x4016);
        machinePorts[1] = mapFindRead(currentMachine->readMap, 0x4017);
        toolReadMap.push_back({0x4016, 0x4016, scriptPort1, 0});
        toolReadMap.push_back({0x4017, 0x4017, scriptPort2, 0});
        if (!o.script.empty() && mapFindRead(currentMachine->readMap, kScriptCallReturn))
            toolReadMap.push_back({kScriptCallReturn, kScriptCallReturn, callReturnRead, 0});
        const ReadRange* row = currentMachine->readMap;
        for (; (row->low & 0xFFFF) != 0xFFFF; ++row) toolReadMap.push_back(*row);
        toolReadMap.push_back(*row);
        startContext.readMap = toolReadMap.data();
    }
}

// The buttons of this frame: the script's for each port, or the keyboard
// both ports read (--press).
void holdInput(const FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (!o.inputScript.empty()) {
        portButtons[0] = inputScriptButtons(run.script, 0, run.frame);
        portButtons[1] = inputScriptButtons(run.script, 1, run.frame);
        return;
    }
    std::memset(keyState, 0, sizeof keyState);
    holdButtons(inputScriptButtons(o.presses, 0, run.frame));
}

// ---- what the CPU's hook sees: the trace, the count of a last frame, and
// the coverage of the whole run

// The trace goes to a file, a pipe or a device (an OutputFile), or to
// standard output; with --trace-last its lines wait in a ring until the end.
struct Hook {
    OutputFile trace;
    bool toStandardOutput = false;
    bool tracing = false;     // this frame's instructions are traced
    uint64_t frameStart = 0;  // the cycle the current frame began at
    std::vector<uint32_t>* hot = nullptr;
    CoverageCounts* coverage = nullptr;  // --coverage
    const DebugInfo* debug = nullptr;
    uint32_t keep = 0;  // --trace-last
    std::vector<std::string> ring;
    size_t next = 0;  // the ring's oldest line once it is full
};

void traceWrite(Hook& h, const char* line, size_t n) {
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
void traceStepLine(Hook& h, const CpuTraceStep& step, uint64_t cycle) {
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

void hookStep(const CpuTraceStep& step, void* user) {
    Hook& h = *static_cast<Hook*>(user);
    if (h.hot) ++(*h.hot)[step.pc];
    if (h.coverage) coverageCount(*h.coverage, step.pc);
    // Lost already: the close says so, and the lines would go nowhere.
    if (!h.tracing || h.trace.error) return;
    // The frame's second run, the vertical blank, starts after the visible one.
    traceStepLine(h, step,
                  currentMachine->runBase ? currentMachine->runBase() + step.cycles
                                          : h.frameStart + (inFrame ? 0 : kVisibleCycles) + step.cycles);
}

// The unknown opcode the CPU stopped at runs no instruction, so the hook
// never sees it: its line is written when the stop is noticed.
void traceStuck(Hook& h, const FramesRun& run) {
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

bool traced(const FrameOptions& o, uint32_t frame) {
    if (o.trace.empty()) return false;
    return !o.traceFirst || (frame >= o.traceFirst && frame <= o.traceLast);
}

void runFrame(FramesRun& run, Hook& hook) {
    const FrameOptions& o = *run.options;
    // Where a run could end without a result, its last frame is counted to
    // tell where the CPU spends it.
    const bool counting = o.stops() && run.frame == o.frames;
    if (counting) run.hot.assign(0x10000, 0);
    hook.hot = counting ? &run.hot : nullptr;
    hook.tracing = traced(o, run.frame);
    hook.frameStart = uint64_t(run.frame - 1) * kFrameCycles;
    currentMachine->frame(hook.tracing || counting || hook.coverage ? hookStep : nullptr, &hook, nullptr, nullptr);
}

// ---- before the run: everything that can be refused is, before a frame runs

// --dbg, or IMAGE's name with .dbg when that file is there. 0, or the exit
// code: a file that cannot be read is 1, one that is not a debug file 2.
int loadDebugFile(FramesRun& run, DebugInfo& info, const std::vector<uint8_t>& image) {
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
    for (const std::string& warning : debugCheckImage(info, image.data(), image.size(), o.image))
        framesSay("warning: " + warning);
    run.debug = &info;
    return 0;
}

// The script and the reference. 0, or the exit code.
int loadInputs(FramesRun& run) {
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

// The machine from power-on, started the program's way with the tool's maps.
bool powerOn(const FrameOptions& o, std::string& error) {
    errno = 0;
    if (!headlessLoad(o.image.c_str())) {
        error = "cannot read image '" + o.image + "': " + (errno ? std::strerror(errno) : "not loaded");
        return false;
    }
    buildMaps(o);
    if (headlessStart(o.depth, o.hardwareFill ? 1 : 0)) return true;
    error = "no display at depth " + std::to_string(o.depth);
    return false;
}

// The machine started, and the run's own files opened.
bool start(FramesRun& run, Hook& hook, GifFile& gif) {
    const FrameOptions& o = *run.options;
    std::string error;
    if (!powerOn(o, error)) {
        framesSay(error);
        return false;
    }
    // A pipe or a device named for the trace takes it as it comes.
    hook.debug = run.debug;
    hook.keep = o.traceKeep;
    hook.toStandardOutput = o.trace == "-";
    if (!o.trace.empty() && !hook.toStandardOutput) {
        if (!outputOpen(hook.trace, o.trace, kOutputStream, error)) {
            framesSay("cannot write --trace file '" + o.trace + "': " + error);
            return false;
        }
        std::setvbuf(hook.trace.stream, nullptr, _IOFBF, 1 << 20);
    }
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

// ---- the frames

// The first stop check that ends the run, asked in their order.
void askChecks(FramesRun& run) {
    const FrameOptions& o = *run.options;
    for (size_t i = 0; i < kFramesCheckCount && !run.ended; ++i) {
        if (!kFramesChecks[i].wanted(o)) continue;
        const std::optional<FramesEnd> end = kFramesChecks[i].check(run);
        if (!end) continue;
        size_t from = 0;
        for (size_t to; (to = end->message.find('\n', from)) != std::string::npos; from = to + 1)
            framesSay(end->message.substr(from, to - from));
        framesSay(end->message.substr(from));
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

void runFrames(FramesRun& run, Hook& hook) {
    const FrameOptions& o = *run.options;
    framesProgressStart(o.testing);
    for (run.frame = 1; run.frame <= o.frames; ++run.frame) {
        holdInput(run);
        runFrame(run, hook);
        framesNoteStuck(run);
        traceStuck(hook, run);
        run.last = run.frame == o.frames;
        askChecks(run);
        if (!framesFrameOutputs(run) || run.last || !resetIfAsked(run)) break;
        framesProgress(run.frame, o.frames);
    }
    framesProgressClear();
    // A CPU still stopped at the end is said in every run.
    if (run.stuck.on && !run.stuck.told) framesSay(framesStuckText(run));
}

void closeTrace(FramesRun& run, Hook& hook) {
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

// ---- a test script: its tests instead of the frame loop

struct ScriptPlace {
    FramesRun* run;
    Hook* hook;
};

bool scriptPowerOn(void* user, std::string& error) {
    headlessStop();
    portButtons[0] = portButtons[1] = 0;
    return powerOn(*static_cast<ScriptPlace*>(user)->run->options, error);
}

void scriptFrame(void* user, FrameStopHook stop, void* stopUser) {
    Hook& hook = *static_cast<ScriptPlace*>(user)->hook;
    currentMachine->frame(hook.coverage ? hookStep : nullptr, &hook, stop, stopUser);
}

void scriptButtons(void*, int port, uint8_t mask) { portButtons[port & 1] = mask; }

// The script checks its clock between Lua's steps and in its frames and
// calls; inside one of Lua's own functions (a pattern match that backtracks
// for hours) nothing can. A run that has not come back this long after its
// time is ended with the process, said, without its reports.
constexpr unsigned kTimeoutGrace = 5;
char stuckLine[256];
size_t stuckLength = 0;

void onStuck(int) {
    if (::write(STDERR_FILENO, stuckLine, stuckLength) < 0) {}
    ::_exit(kExitNoResult);
}

void watchScript(uint32_t seconds) {
    stuckLength = size_t(std::snprintf(stuckLine, sizeof stuckLine,
                                       "vopframes: the run reached its time limit of %u second%s inside one of "
                                       "Lua's own functions, which does not come back (a pattern match?): it ends "
                                       "here, without its reports\n",
                                       unsigned(seconds), seconds == 1 ? "" : "s"));
    stuckLength = std::min(stuckLength, sizeof stuckLine - 1);
    struct sigaction action {};
    action.sa_handler = onStuck;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(seconds + kTimeoutGrace);
}

void unwatchScript() {
    ::alarm(0);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
}

int runScript(FramesRun& run, Hook& hook) {
    const FrameOptions& o = *run.options;
    ScriptPlace place{&run, &hook};
    ScriptMachine machine{scriptPowerOn, scriptFrame, scriptButtons, &place};
    if (hook.coverage) {
        machine.stepHook = hookStep;
        machine.stepUser = &hook;
    }
    ScriptOptions options;
    options.debug = run.debug;
    options.filter = o.filter;
    options.frameLimit = o.frames;
    options.seconds = o.timeout;
    if (o.prefixGiven) options.pictures = o.prefix;
    options.inputAt = [](const std::string& path, const void* user) {
        const FramesInput* input = framesInputAt(*static_cast<const FramesRun*>(user), path);
        return input ? input->what + " '" + input->name + "'" : std::string();
    };
    options.inputUser = &run;
    ScriptReport report;
    std::string error;
    watchScript(o.timeout);
    const bool ran = scriptRun(o.script, machine, options, report, error);
    unwatchScript();
    if (!ran) {
        framesSay(error);
        return kExitFailed;
    }
    run.written.insert(run.written.end(), report.written.begin(), report.written.end());
    if (o.tap) {
        const std::string tap = scriptTap(report);
        framesOut(tap.data(), tap.size());
    } else {
        for (const std::string& line : scriptReportLines(report)) framesSay(line);
    }
    run.status = scriptExitCode(report);
    if (!o.junit.empty()) {
        const size_t slash = o.script.rfind('/');
        const std::string xml = scriptJunit(report, slash == std::string::npos ? o.script : o.script.substr(slash + 1));
        framesWriteFile(run, "--junit", o.junit, xml.data(), xml.size());
    }
    return run.status;
}

int run(FrameOptions o) {
    FramesRun run;
    run.options = &o;
    current = &run;
    for (const std::string& warning : o.warnings) framesSay("warning: " + warning);
    machineChoose(*o.machine);

    std::vector<uint8_t> image;
    if (!framesReadImage(o.image, image)) return kExitFailed;
    framesNoteInput(run, "the image", o.image);
    if (const int refused = framesBoardRefusal(o, image)) return refused;
    DebugInfo debug;
    if (const int refused = loadDebugFile(run, debug, image)) return refused;
    if (!o.coverage.empty() && !run.debug) {
        framesSay("--coverage needs ld65's debug file of the image: give --dbg FILE, or put IMAGE.dbg beside it");
        return kExitUsage;
    }
    std::string error;
    if (!framesResolveAddresses(o, run.debug, error)) {
        framesSay(error);
        return kExitUsage;
    }
    if (const int refused = loadInputs(run)) return refused;
    FramesStates states;
    if (const int refused = framesStatesPrepare(run, image, states)) return refused;
    framesNoteInput(run, "the --load-state file", o.loadState);
    framesNoteInput(run, "the --script file", o.script);
    if (!o.script.empty())
        for (const std::string& module : scriptModuleFiles(o.script))
            framesNoteInput(run, "a module of the script", module);
    if (!framesOutputsSpareInputs(run)) return kExitUsage;

    Hook hook;
    CoverageCounts coverage;
    if (!o.coverage.empty()) {
        coverageStart(coverage);
        hook.coverage = &coverage;
    }
    if (!o.script.empty()) {
        run.status = runScript(run, hook);
        framesCoverageEnd(run, coverage);
        headlessStop();
        return run.status;
    }
    GifFile gif;
    if (!start(run, hook, gif)) {
        headlessStop();
        return kExitFailed;
    }
    if (framesStatesLoad(run, states)) runFrames(run, hook);
    framesEndOutputs(run);
    closeTrace(run, hook);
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
