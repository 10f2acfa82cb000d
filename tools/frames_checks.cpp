// The stop checks of a vopframes run, in the order they are asked: the
// first that gives an end ends the run at the frame's end.
#include <algorithm>
#include <cstdio>

#include "cpu/cpu.h"
#include "cpu/opcodes.h"
#include "driver/driver.h"
#include "driver/machine.h"
#include "memory/memory_map.h"
#include "tools/debug/debug_file.h"
#include "tools/debug/trace_compare.h"
#include "tools/frames_run.h"

namespace {

// The test-status convention.
constexpr uint16_t kStatusAddress = 0x6000;
constexpr uint8_t kStatusSignature[3] = {0xDE, 0xB0, 0x61};
constexpr uint16_t kStatusText = 0x6004;
constexpr uint8_t kStatusRunning = 0x80;
constexpr uint8_t kStatusResetWanted = 0x81;
// The convention asks for the reset at least 100 ms after the request.
constexpr uint32_t kResetDelayFrames = 6;
// A second of the console's frames on an unknown opcode ends a run that
// waits for a result: nothing but an interrupt moves the CPU on from there.
constexpr uint32_t kStuckFramesLimit = 60;
// How many of the hottest addresses a hang report names.
constexpr size_t kHotShown = 3;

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

struct Status {
    bool signature = false;
    uint8_t code = 0;
};

Status readStatus() {
    Status s;
    s.code = currentMachine->peek(kStatusAddress);
    s.signature = true;
    for (int i = 0; i < 3; ++i)
        if (currentMachine->peek(uint16_t(kStatusAddress + 1 + i)) != kStatusSignature[i]) s.signature = false;
    return s;
}

// The text from $6004 up to its zero byte (or the end of the $6000 page
// range), with a line end added when it has none; returned as printed.
std::string printStatusText() {
    std::string text;
    for (uint32_t a = kStatusText; a < 0x8000; ++a) {
        const uint8_t c = currentMachine->peek(uint16_t(a));
        if (!c) break;
        text.push_back(char(c));
    }
    if (text.empty()) return text;
    if (text.back() != '\n') text.push_back('\n');
    framesOut(text.data(), text.size());
    return text;
}

std::optional<FramesEnd> checkExitPort(FramesRun& run) {
    if (!run.exitRequested) return std::nullopt;
    const std::string by = run.exitWriter >= 0 ? " by " + framesAddressText(run, uint16_t(run.exitWriter)) : "";
    return FramesEnd{run.exitValue, "exit port",
                     "exit port " + hex4(run.exitAddress) + " written with " + std::to_string(run.exitValue) + by +
                         " in frame " + std::to_string(run.frame)};
}

std::optional<FramesEnd> checkStatus(FramesRun& run) {
    const Status s = readStatus();
    if (s.signature && s.code != kStatusRunning && s.code != kStatusResetWanted) {
        run.result = s.code;
        run.resultText = printStatusText();
        return FramesEnd{s.code == 0 ? kExitDone : kExitFailed, "result",
                         "result " + std::to_string(s.code) + (s.code == 0 ? " (passed)" : " (failed)") + " in frame " +
                             std::to_string(run.frame)};
    }
    if (s.signature && s.code == kStatusResetWanted) {
        if (run.resetArmed && !run.resetAt) run.resetAt = run.frame + kResetDelayFrames;
    } else {
        run.resetArmed = true;
    }
    return std::nullopt;
}

std::optional<FramesEnd> checkStuck(FramesRun& run) {
    if (!run.stuck.on || run.stuck.frames < kStuckFramesLimit) return std::nullopt;
    if (run.options->untilStatus && readStatus().signature) run.resultText = printStatusText();
    return FramesEnd{kExitNoResult, "stuck", "no result: " + framesStuckText(run), true, true};
}

std::optional<FramesEnd> checkBytes(FramesRun& run) {
    for (const ByteCondition& c : run.options->untilBytes) {
        if (currentMachine->peek(uint16_t(c.address.value)) != c.value) continue;
        return FramesEnd{kExitDone, "byte",
                         framesAddressText(run, uint16_t(c.address.value)) + " holds " + hex2(c.value) + " in frame " +
                             std::to_string(run.frame)};
    }
    return std::nullopt;
}

std::optional<FramesEnd> checkLimit(FramesRun& run) {
    const FrameOptions& o = *run.options;
    if (run.frame < o.frames) return std::nullopt;
    std::string message = "no result within " + std::to_string(o.frames) + " frames";
    if (o.untilStatus) {
        const Status s = readStatus();
        if (s.signature) run.resultText = printStatusText();
        message += " (" +
                   (s.signature ? "status " + hex2(s.code) + (s.code == kStatusRunning ? ", still running" : "")
                                : std::string("no signature DE B0 61 at $6001")) +
                   ")";
    }
    // Appended piece by piece: GCC 12 warns wrongly about "\n" + a string.
    if (run.stuck.on || !run.hot.empty()) message += '\n';
    if (run.stuck.on)
        message += framesStuckText(run);
    else if (!run.hot.empty())
        message += framesHotText(run);
    return FramesEnd{kExitNoResult, "limit", message, false, run.stuck.on};
}

// The first line that differs ends the run at the frame it is in.
std::optional<FramesEnd> checkTrace(FramesRun& run) {
    if (!run.traceCompare || !run.traceCompare->differs) return std::nullopt;
    return FramesEnd{kExitFailed, "trace", run.traceCompare->message};
}

}  // namespace

const FramesCheck kFramesChecks[] = {
    {[](const FrameOptions& o) { return !o.traceCompare.empty(); }, checkTrace},
    {[](const FrameOptions& o) { return o.exitPort.given(); }, checkExitPort},
    {[](const FrameOptions& o) { return o.untilStatus; }, checkStatus},
    {[](const FrameOptions& o) { return o.stops(); }, checkStuck},
    {[](const FrameOptions& o) { return !o.untilBytes.empty(); }, checkBytes},
    {[](const FrameOptions& o) { return o.stops(); }, checkLimit},
};
const size_t kFramesCheckCount = sizeof kFramesChecks / sizeof kFramesChecks[0];

// An unknown opcode stops the CPU until an interrupt moves it, so a frame
// that ends on one sat on it. A stop that ends before the run does is said
// when the CPU moves on; one that lasts to the end, at the end.
void framesNoteStuck(FramesRun& run) {
    CpuContext cpu;
    cpuGetContext(&cpu);
    const uint8_t opcode = cpuMemory[cpu.pc];  // what the core fetches
    if (stopsTheCpu(currentMachine->cpu->opcodes[opcode].operation)) {
        if (run.stuck.on && run.stuck.pc != cpu.pc) framesSay(framesStuckText(run));
        if (!run.stuck.on || run.stuck.pc != cpu.pc) run.stuck = {true, cpu.pc, opcode, run.frame, 0};
        ++run.stuck.frames;
    } else if (run.stuck.on) {
        framesSay(framesStuckText(run));
        run.stuck.on = false;
    }
}

std::string framesStuckText(const FramesRun& run) {
    const FramesStuck& s = run.stuck;
    return std::string("the CPU stopped at the ") + currentMachine->stopName + " " + hex2(s.opcode) + " at " +
           framesAddressText(run, s.pc) + " in frame " + std::to_string(s.since) + " and stayed there " +
           std::to_string(s.frames) + (s.frames == 1 ? " frame" : " frames");
}

std::string framesAddressText(const FramesRun& run, uint16_t address) { return debugAddressText(run.debug, address); }

std::string framesHotText(const FramesRun& run) {
    std::vector<uint32_t> order;
    uint64_t total = 0;
    for (uint32_t a = 0; a < run.hot.size(); ++a) {
        if (!run.hot[a]) continue;
        order.push_back(a);
        total += run.hot[a];
    }
    if (!total) return "the CPU ran no instruction in the last frame";
    std::sort(order.begin(), order.end(),
              [&](uint32_t l, uint32_t r) { return run.hot[l] != run.hot[r] ? run.hot[l] > run.hot[r] : l < r; });
    std::string text = "the last frame's " + std::to_string(total) + " instructions were spent most at";
    for (size_t i = 0; i < order.size() && i < kHotShown; ++i) {
        const uint16_t a = uint16_t(order[i]);
        const uint8_t bytes[3] = {cpuMemory[a], cpuMemory[uint16_t(a + 1)], cpuMemory[uint16_t(a + 2)]};
        char share[16];
        std::snprintf(share, sizeof share, "%.0f %%", 100.0 * run.hot[a] / double(total));
        text += std::string(i ? "," : "") + " " + framesAddressText(run, a) + " " +
                currentMachine->cpu->disassemble(a, bytes) + " (" + share + ")";
    }
    return text;
}
