// The frame tool's --state JSON, run as its own process: the end of a test
// image's run, the machine after frames whose program is known, standard
// output holding the JSON alone, and a state that cannot be written.
#ifdef VOP_FRAMES_TOOL

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/opcodes.h"
#include "driver/driver.h"
#include "test_support.h"
#include "tool_run.h"
#include "tools/vopframes_options.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr uint64_t kFrameCycles = kVisibleCycles + kVblankCycles;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

json parsed(const std::string& text) { return json::parse(text, nullptr, false); }

json stateFile(const char* name) {
    const std::vector<uint8_t> bytes = readFile(name);
    return parsed(std::string(bytes.begin(), bytes.end()));
}

// The NMI vector of a 32 KiB test cartridge, from its last program bytes.
uint16_t nmiVector(const char* cartridge) {
    const std::vector<uint8_t> image = readFile(cartridgePath(cartridge));
    const size_t at = 16 + 0x8000 - 6;
    if (image.size() < at + 2) return 0;
    return uint16_t(image[at] | image[at + 1] << 8);
}

class ToolState : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

// What the cartridges' sources say: the frame each ends in, its result and
// text (printed on standard output as without --state), where a stuck one
// stopped, and the files the run wrote, in their order.
TEST_F(ToolState, TellsHowATestImageEnded) {
    const struct {
        const char* cartridge;
        int status;
        const char* kind;
        uint32_t frame;
        json code;
        const char* text;
        json stuck;
    } cases[] = {
        {"status_pass.nes", 0, "result", 20, 0, "all 3 checks passed\n", nullptr},
        {"status_fail.nes", 1, "result", 15, 2, "check 2 failed: sprite 0 hit came too early\n", nullptr},
        // Stuck from frame 3 on the unknown opcode at the program's start,
        // ended a second of frames later.
        {"status_hang.nes", 3, "stuck", 62, nullptr, "checking the timer\n",
         {{"pc", 0x8000}, {"opcode", 2}, {"since", 3}, {"frames", 60}}},
    };
    for (const auto& c : cases) {
        ScratchDirectory inner;
        const std::string image = quotedCartridge(c.cartridge);
        const FramesToolRun run = runFramesTool(image + " --until-status --dump-ram ram.bin --state state.json");
        EXPECT_EQ(run.status, c.status) << c.cartridge << ": " << run.err;
        EXPECT_EQ(run.out, c.text) << c.cartridge;
        const json state = stateFile("state.json");
        ASSERT_TRUE(state.is_object()) << c.cartridge;
        EXPECT_EQ(state["version"], 1) << c.cartridge;
        EXPECT_EQ(state["image"], cartridgePath(c.cartridge)) << c.cartridge;
        EXPECT_EQ(state["frame"], c.frame) << c.cartridge;
        EXPECT_EQ(state["end"]["kind"], c.kind) << c.cartridge;
        EXPECT_EQ(state["end"]["exit_code"], c.status) << c.cartridge;
        EXPECT_TRUE(contains(run.err, state["end"]["message"].get<std::string>())) << c.cartridge << ": " << run.err;
        EXPECT_EQ(state["result"]["code"], c.code) << c.cartridge;
        EXPECT_EQ(state["result"]["text"], c.text) << c.cartridge;
        EXPECT_EQ(state["stuck"], c.stuck) << c.cartridge;
        char frame[32];
        std::snprintf(frame, sizeof frame, "frame-%06u.png", c.frame);
        EXPECT_EQ(state["written"], json::array({frame, "ram.bin"})) << c.cartridge;
        for (const char* name : {static_cast<const char*>(frame), "ram.bin"})
            EXPECT_TRUE(fs::is_regular_file(name)) << name;
    }
}

// shell_counter sets S to $FF, A to $80 (written to $2000: NMI on) and X to
// $FF, clears I and loops on INC $11 / JMP just before its NMI handler. Its
// cycles are the trace's count: the last instruction's start plus its cost.
TEST_F(ToolState, HoldsTheMachineAfterKnownFrames) {
    const FramesToolRun run = runFramesTool(quotedCartridge("shell_counter.nes") +
                                            " --frames 10 --press 8-10:start --trace trace.txt --state state.json");
    ASSERT_EQ(run.status, 0) << run.err;
    const json state = stateFile("state.json");
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["frame"], 10);
    EXPECT_EQ(state["end"]["kind"], "frames");
    EXPECT_EQ(state["end"]["exit_code"], 0);
    EXPECT_TRUE(state["result"].is_null());
    EXPECT_TRUE(state["stuck"].is_null());
    EXPECT_EQ(state["written"], json::array({"frame-000010.png", "trace.txt"}));

    const json& cpu = state["cpu"];
    EXPECT_EQ(cpu["a"], 0x80);
    EXPECT_EQ(cpu["x"], 0xFF);
    EXPECT_EQ(cpu["y"], 0);
    EXPECT_EQ(cpu["s"], 0xFF);
    const uint16_t loop = uint16_t(nmiVector("shell_counter.nes") - 5);
    const uint16_t pc = cpu["pc"];
    EXPECT_TRUE(pc == loop || pc == loop + 2) << pc;
    const uint8_t p = cpu["p"];
    EXPECT_EQ(p & kFlagI, 0);
    const std::string flags = cpu["flags"];
    ASSERT_EQ(flags.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(flags[size_t(i)], (p >> (7 - i) & 1) ? "NV-BDIZC"[i] : '.') << flags;

    const std::vector<uint8_t> trace = readFile("trace.txt");
    std::string text(trace.begin(), trace.end());
    ASSERT_FALSE(text.empty());
    text.pop_back();
    const std::string last = text.substr(text.rfind('\n') + 1);
    const uint64_t start = std::stoull(last.substr(last.rfind("CYC:") + 4));
    const uint8_t opcode = uint8_t(std::stoul(last.substr(6, 2), nullptr, 16));
    const uint64_t cycles = cpu["cycles"];
    EXPECT_EQ(cycles, start + opcodeTable[opcode].cost) << last;
    EXPECT_LE(cycles, 10 * kFrameCycles);
    EXPECT_GT(cycles, 10 * kFrameCycles - 8);

    EXPECT_EQ(state["ppu"]["control"], 0x80);
    EXPECT_EQ(state["ppu"]["mask"], 0);
    // --press holds the keyboard, which both ports read; the image never
    // strobes them.
    for (const json& port : state["ports"]) {
        EXPECT_EQ(port["buttons"], json::array({"start"}));
        EXPECT_EQ(port["armed"], false);
        EXPECT_EQ(port["reads"], 0);
    }
}

// input_echo strobes both ports and reads each 8 times in every frame. The
// image's name is not UTF-8, which JSON cannot hold as it is.
TEST_F(ToolState, StandardOutputHoldsTheJsonAlone) {
    fs::copy_file(fs::path(VOP_CARTRIDGE_DIR) / "input_echo.nes", "echo\xff.nes");
    const std::string script = "1-10 1:right,a 2:left\n";
    writeFile("input.txt", std::vector<uint8_t>(script.begin(), script.end()));
    const FramesToolRun run = runFramesTool("'echo\xff.nes' --frames 10 --input input.txt --state -");
    ASSERT_EQ(run.status, 0) << run.err;
    const json state = parsed(run.out);
    ASSERT_TRUE(state.is_object()) << run.out;
    EXPECT_EQ(state["image"], "echo\xef\xbf\xbd.nes");
    EXPECT_EQ(state["written"], json::array({"frame-000010.png"}));
    const json& ports = state["ports"];
    ASSERT_EQ(ports.size(), 2u);
    const json buttons[2] = {json::array({"a", "right"}), json::array({"left"})};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ports[i]["port"], i + 1);
        EXPECT_EQ(ports[i]["armed"], true);
        EXPECT_EQ(ports[i]["strobe"], false);
        EXPECT_EQ(ports[i]["reads"], 8);
        EXPECT_EQ(ports[i]["buttons"], buttons[i]);
    }
}

// With --state - standard output is the JSON's: what else would print there
// is refused.
TEST(ToolStateOptions, StandardOutputIsNotShared) {
    const struct {
        std::vector<const char*> arguments;
        const char* error;  // null: accepted
    } cases[] = {
        {{"g.nes", "--state", "-", "--print-port", "0x4018"},
         "--state - and --print-port both write to standard output"},
        {{"g.nes", "--until-status", "--state", "-"}, "--state - and --until-status both write to standard output"},
        {{"g.nes", "--trace", "-", "--state", "-"}, "--state - and --trace - both write to standard output"},
        {{"g.nes", "--state", ""}, "--state wants a file name"},
        {{"g.nes", "--state", "-", "--hash", "--exit-port", "0x4019"}, nullptr},
        {{"g.nes", "--state", "s.json", "--until-status", "--print-port", "0x4018"}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"vopframes"};
        for (const char* a : c.arguments) words.emplace_back(a);
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        FrameOptions options;
        std::string error;
        const bool ok = framesParseArguments(int(argv.size()), argv.data(), options, error);
        EXPECT_EQ(ok, c.error == nullptr) << words.back() << ": " << error;
        if (c.error) {
            EXPECT_TRUE(contains(error, c.error)) << error;
        }
    }
}

// A state that cannot be written names its file and fails a run that
// passed; a run refused before its frames writes none.
TEST_F(ToolState, AStateNotWrittenIsSaid) {
    const struct {
        const char* name;
        const char* cartridge;
        const char* arguments;
        bool folder;  // a folder stands at the state's name
        int status;
        const char* message;
    } cases[] = {
        {"a folder", "shell_counter.nes", " --frames 2", true, 1, "cannot write --state file 'state.json': "},
        {"a folder after an exit code", "port_exit.nes", " --exit-port 0x4019", true, 7,
         "cannot write --state file 'state.json': "},
        {"a run refused", "shell_counter.nes", " --input missing.txt", false, 1, "missing.txt"},
    };
    for (const auto& c : cases) {
        ScratchDirectory inner;
        if (c.folder) fs::create_directory("state.json");
        const FramesToolRun run = runFramesTool(quotedCartridge(c.cartridge) + c.arguments + " --state state.json");
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << c.name << ": " << run.err;
        EXPECT_EQ(fs::is_directory("state.json"), c.folder) << c.name;
        EXPECT_FALSE(fs::is_regular_file("state.json")) << c.name;
    }
}

// An output that fails after the frames (or a frame's picture, or the GIF
// during them) ends a run that had passed as "error", with the line that
// said it; a run that had failed on its own keeps its end and its code.
TEST_F(ToolState, AFailedOutputIsTheEndOfARunThatPassed) {
    const struct {
        const char* name;
        const char* cartridge;
        const char* arguments;
        rlim_t fileSizeLimit;
        int status;
        const char* kind;
        const char* message;  // how the end's message begins
    } cases[] = {
        {"a dump after the frames", "shell_counter.nes", " --frames 2 --no-png --dump-ram /dev/full", RLIM_INFINITY, 1,
         "error", "cannot write --dump-ram file '/dev/full': "},
        {"a dump after a pass", "status_pass.nes", " --until-status --no-png --dump-memory folder", RLIM_INFINITY, 1,
         "error", "cannot write --dump-memory file 'folder': "},
        {"a saved state", "shell_counter.nes", " --frames 2 --no-png --save-state folder", RLIM_INFINITY, 1, "error",
         "cannot write state file 'folder': "},
        {"a frame's picture", "shell_counter.nes", " --frames 2 --out missing/shot", RLIM_INFINITY, 1, "error",
         "cannot write 'missing/shot-000002.png': "},
        {"a missing reference", "shell_counter.nes", " --frames 2 --no-png --expect none.png", RLIM_INFINITY, 1,
         "error", "no --expect picture 'none.png' ("},
        // Its pictures change every frame: the GIF passes the limit long
        // before its end, which the JSON on standard output never reaches.
        {"the GIF during the frames", "bench_busy.nes", " --frames 100 --no-png --gif run.gif", 200000, 1, "error",
         "cannot write --gif file 'run.gif': "},
        {"a dump after a failed result", "status_fail.nes", " --until-status --no-png --dump-ram /dev/full",
         RLIM_INFINITY, 1, "result", "result 2"},
        {"a dump after an exit code", "port_exit.nes", " --exit-port 0x4019 --no-png --dump-ram /dev/full",
         RLIM_INFINITY, 7, "exit port", ""},
    };
    for (const auto& c : cases) {
        ScratchDirectory inner;
        fs::create_directory("folder");
        // --until-status prints the image's text on standard output: the state goes to a file then.
        const bool printing = contains(c.arguments, "--until-status");
        FramesToolPlace place;
        place.fileSizeLimit = c.fileSizeLimit;
        if (!printing) place.out = "state.json";
        const FramesToolRun run = runFramesTool(
            quotedCartridge(c.cartridge) + c.arguments + (printing ? " --state folder/state.json" : " --state -"),
            place);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        const json state = stateFile(printing ? "folder/state.json" : "state.json");
        ASSERT_TRUE(state.is_object()) << c.name << ": " << run.err;
        EXPECT_EQ(state["end"]["kind"], c.kind) << c.name;
        EXPECT_EQ(state["end"]["exit_code"], c.status) << c.name;
        const std::string message = state["end"]["message"].get<std::string>();
        EXPECT_FALSE(message.empty()) << c.name;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
        EXPECT_TRUE(contains(run.err, "vopframes: " + message + "\n")) << c.name << ": " << run.err;
    }
}

}  // namespace

#endif
