// Test scripts in Lua 5.4 for vopframes: a script registers tests with
// test(name, fn); each runs from a fresh power-on of the image and checks
// the machine with expect and expect_eq, through the vop table (frames,
// buttons, memory, registers, labels, calls of the game's routines). The
// script is sandboxed: no io, no os but os.clock, no loading of files but
// require of modules in the script's own folder.
//
// One idea a file: script_sandbox (the Lua state and what it may reach),
// script_binding (how a function meets Lua), script_vop_api (the vop
// table), script_traps (vop.call and the stubs), script_runner (the tests,
// the limits), script_reports (the report said, no Lua).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "tools/script/script_reports.h"  // the report, and how the tool says it

struct DebugInfo;

// vop.call returns to this address, where the stop opcode is put for the
// call's length: the core stops at it. It lies in the range the simplest
// board leaves unused ($4020-$5FFF), which no routine of such a game reads.
constexpr uint16_t kScriptCallReturn = 0x5FFF;

// The machine as the runner starts it; every call on the machine's own
// state (memory, registers) is the script module's.
struct ScriptMachine {
    bool (*powerOn)(void* user, std::string& error);  // the image from power-on, the reset done
    // One frame with the buttons held; its stops go to the stop hook.
    void (*runFrame)(void* user, FrameStopHook stop, void* stopUser);
    void (*holdButtons)(void* user, int port, uint8_t mask);  // port 0 or 1, from now on
    void* user;
    // Sees every instruction of a vop.call too (coverage); null for none.
    CpuTraceHook stepHook = nullptr;
    void* stepUser = nullptr;
    // vop.trace: the run's trace on or off from now on; null when the run
    // keeps no trace (--trace).
    void (*trace)(void* user, bool on) = nullptr;
};

struct ScriptOptions {
    const DebugInfo* debug = nullptr;  // labels for addresses, source lines
    std::string filter;                // only tests whose names hold it; empty for all
    // Frames of the whole run, counted in cycles: a frame spends a frame's
    // cycles, a vop.call what it ran.
    uint32_t frameLimit = 18000;
    // Steps of Lua alone, for a script that loops without running frames:
    // some seconds of it.
    uint64_t stepLimit = 1'000'000'000;
    // Each test's own frames, in cycles as frameLimit; 0 for none but the
    // run's. A test that reaches them, or the step limit (which bounds each
    // test, and the script outside them, on its own), fails, and the tests
    // after it still run.
    uint32_t testFrameLimit = 0;
    // vop.check's seed where a check names none (--seed); else each check
    // draws one of its own, said when it fails.
    bool seedGiven = false;
    uint32_t seed = 0;
    // The whole run's time, from the script's start; 0 for none. Checked
    // between Lua's steps and in the frames and calls; a library function
    // of Lua that does not come back (a pattern match) is not stopped here.
    double seconds = 600;
    // Every byte the script makes the tool hold: its Lua values, the
    // pictures of its snapshots, the texts of the report.
    size_t memoryLimit = size_t(512) << 20;
    std::string pictures = ".";  // the folder vop.save_png writes into
    // The input of the run a picture's path is, said as "the image
    // 'game.nes'", or empty: vop.save_png writes over none. Null: none known.
    std::string (*inputAt)(const std::string& path, const void* user) = nullptr;
    const void* inputUser = nullptr;
};

// Runs the script's text as if read from path (its name in messages, its
// folder for require).
void scriptRunText(std::string_view text, const std::string& path, const ScriptMachine& machine,
                   const ScriptOptions& options, ScriptReport& report);
// Loads and runs the script at path. False only when the script could not
// be read, with the reason in error; everything else is in the report.
bool scriptRun(const std::string& path, const ScriptMachine& machine, const ScriptOptions& options,
               ScriptReport& report, std::string& error);
// The files of the script's folder that require may load: NAME.lua, NAME
// of letters, digits and _.
std::vector<std::string> scriptModuleFiles(const std::string& path);
