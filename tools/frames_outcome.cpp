#include "tools/frames_outcome.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/machine.h"
#include "input/input.h"
#include "ppu/console_ppu.h"
#include "ppu/ppu.h"
#include "tools/files/output_file.h"
#include "tools/frames_sound.h"
#include "tools/input_script.h"

namespace {

using Json = nlohmann::ordered_json;

// The letters of NV-BDIZC, '.' for each bit clear: $24 is "..-..I..".
std::string flagLetters(uint8_t p) {
    std::string text = "NV-BDIZC";
    for (int i = 0; i < 8; ++i)
        if (!(p >> (7 - i) & 1)) text[size_t(i)] = '.';
    return text;
}

// What the port held in the last frame, as the run handed it: the script's
// buttons of each port, or --press's, which both ports read.
Json heldButtons(const FramesRun& run, int port) {
    const FrameOptions& o = *run.options;
    const uint8_t mask = o.inputScript.empty() ? inputScriptButtons(o.presses, 0, run.frame)
                                               : inputScriptButtons(run.script, port, run.frame);
    Json names = Json::array();
    for (int button = 0; button < 8; ++button)
        if (mask >> button & 1) names.push_back(kInputButtonNames[button]);
    return names;
}

Json cpuJson(const FramesRun& run) {
    CpuContext cpu;
    cpuGetContext(&cpu);
    // Counted as the trace counts: whole frames since the first reset, the
    // vertical blank's run from kVisibleCycles of its frame. cpuCyclesRun
    // still holds what that run charged, so this is the cycle the CPU
    // reached, a few short of the frame's end (the instruction that did not
    // fit). The interrupt's entry is charged nowhere, as in the trace. The
    // console machine's core counts its own cycles since power-on.
    const uint64_t cycles = currentMachine->cycles ? currentMachine->cycles()
                                                   : uint64_t(run.frame - 1) * (kVisibleCycles + kVblankCycles) +
                                                         kVisibleCycles + cpuCyclesRun;
    Json j;
    j["a"] = cpu.a;
    j["x"] = cpu.x;
    j["y"] = cpu.y;
    j["p"] = cpu.p;
    j["flags"] = flagLetters(cpu.p);
    j["s"] = cpu.s;
    j["pc"] = cpu.pc;
    j["cycles"] = cycles;
    return j;
}

Json ppuJson() {
    Json j;
    j["control"] = ppu.ppuRegs[0];
    j["mask"] = ppu.ppuRegs[1];
    // As held, not as a read would give it (a read in the visible run
    // clears bit 7).
    j["status"] = ppu.ppuRegs[2];
    j["oam_address"] = ppu.ppuRegs[3];
    j["scroll_x"] = ppu.scrollX;
    j["scroll_y"] = ppu.scrollY;
    j["scroll_latch"] = ppu.scrollToggle;
    j["address_latch"] = ppu.ppuRegs[6];
    j["address_high"] = ppu.addressHigh;
    j["vram_address"] = ppu.vramAddress;
    j["read_buffer"] = ppu.readBuffer;
    j["mirroring"] = ppu.mirroring ? "vertical" : "horizontal";
    // The console's PPU scrolls through v, t and fine X and keeps its own clock.
    if (currentMachine == &kConsoleMachine) {
        ConsolePpuState console;
        consolePpuGetState(&console);
        const ConsolePpuPosition at = consolePpuPosition();
        j["v"] = console.v;
        j["t"] = console.t;
        j["fine_x"] = console.x;
        j["line"] = at.line;
        j["dot"] = at.dot;
    }
    return j;
}

Json portsJson(const FramesRun& run) {
    Json ports = Json::array();
    for (int port = 0; port < 2; ++port) {
        const ControllerPort& p = controllerPorts[port];
        Json j;
        j["port"] = port + 1;
        j["armed"] = p.armed != 0;
        j["strobe"] = p.strobeHigh != 0;
        j["reads"] = p.readCount;
        j["buttons"] = heldButtons(run, port);
        ports.push_back(j);
    }
    return ports;
}

// The console's APU by channel, as vop.apu() gives it.
Json apuJson() {
    Json j;
    for (const FramesApuGroup& group : framesApuGroups()) {
        Json fields;
        for (const FramesApuField& field : group.fields) fields[field.name] = field.value;
        j[group.name] = fields;
    }
    return j;
}

}  // namespace

std::string framesOutcomeText(const FramesRun& run) {
    Json outcome;
    outcome["version"] = kFramesOutcomeVersion;
    outcome["image"] = run.options->image;
    outcome["machine"] = currentMachine->name;
    outcome["frame"] = run.frame;
    Json end;
    end["kind"] = run.endKind;
    end["exit_code"] = run.status;
    end["message"] = run.endMessage;
    outcome["end"] = end;
    // A text without a result is the one a run that ran out of frames, or
    // stuck, found and printed.
    Json result = nullptr;
    if (run.result >= 0 || !run.resultText.empty()) {
        result["code"] = run.result >= 0 ? Json(run.result) : Json(nullptr);
        result["text"] = run.resultText;
    }
    outcome["result"] = result;
    Json stuck = nullptr;
    if (run.stuck.on) {
        stuck["pc"] = run.stuck.pc;
        stuck["opcode"] = run.stuck.opcode;
        stuck["since"] = run.stuck.since;
        stuck["frames"] = run.stuck.frames;
    }
    outcome["stuck"] = stuck;
    outcome["cpu"] = cpuJson(run);
    outcome["ppu"] = ppuJson();
    outcome["ports"] = portsJson(run);
    // Only the console machine has one: VopNES's registers are a latch.
    if (currentMachine == &kConsoleMachine) outcome["apu"] = apuJson();
    outcome["written"] = run.written;
    // Names and the image's text are bytes, not always UTF-8: what JSON
    // cannot hold becomes U+FFFD rather than an exception.
    return outcome.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void framesWriteOutcome(FramesRun& run) {
    const std::string& path = run.options->outcome;
    const std::string text = framesOutcomeText(run);
    // Lost text on standard output is told, and turns a pass into a failure,
    // at its close.
    if (path == "-")
        framesOut(text.data(), text.size());
    else
        framesWriteFile(run, "--state", path, text.data(), text.size());
}
