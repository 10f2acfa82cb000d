// Test scripts in Lua on the labels cartridge, in process: each test from a
// fresh power-on, expectations and errors ending one test only, the game's
// routines called by label, and the sandbox.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "script_machine.h"
#include "test_support.h"
#include "tools/debug/debug_file.h"
#include "tools/script/frames_script.h"

namespace {

// Runs Lua test scripts against emulated cartridges and checks the report that comes back. Each
// case picks an image through the global scriptMachineImage, hands its Lua text to run(), and then
// reads the ScriptReport: one entry per test that ran, its message and place, and the exit code.
// The fixture starts every case on the labels cartridge with its debug file, and a case that needs
// another cartridge changes the image and the debug information before it calls run(). Many
// scripts fail on purpose, so a failed Lua test is often the expected result.
class FramesScript : public ::testing::Test {
protected:
    void SetUp() override {
        scriptMachineImage = cartridgePath("labels.nes");
        std::string error;
        // A fatal failure here leaves SetUp, and googletest then skips the test body but still
        // calls TearDown.
        ASSERT_TRUE(debugFileRead(cartridgePath("labels.dbg"), debug, error)) << error;
        // This points at the member itself, so a case that reads another debug file into `debug`
        // need not set the option again.
        options.debug = &debug;
    }
    void TearDown() override { headlessStop(); }

    // Writes the text as tests.lua, replacing the script of an earlier run() in the same case, and
    // runs it with the current options. A script that fails to load still counts as run: its error
    // is in the report, and only a false return from scriptRun fails the case here.
    ScriptReport run(const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the whole text is in
        // the file before scriptRun opens it.
        std::ofstream("tests.lua") << text;
        ScriptReport report;
        std::string error;
        const ScriptMachine machine = scriptHeadlessMachine();
        // EXPECT and not ASSERT, because googletest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(scriptRun("tests.lua", machine, options, report, error)) << error;
        return report;
    }

    // Declared first, so it is built before the other members and destroyed after them; as a
    // member it also outlasts TearDown.
    ScratchDirectory dir;
    DebugInfo debug;
    ScriptOptions options;
};

// A life a frame from 3, 10 points each; every test starts from power-on.
TEST_F(FramesScript, TestsRunFromPowerOnAndFailAlone) {
    const ScriptReport report = run(R"(
test("two frames", function()
  expect_eq(vop.frames(2), 2)
  expect_eq(vop.read("lives"), 1, "lives")
  expect_eq(vop.read16("score"), 20)
end)
test("a wrong count", function()
  vop.frames(1)
  expect_eq(vop.read("lives"), 3, "lives after a frame")
end)
test("an error", function()
  local t = nil
  return t.field
end)
test("fresh again", function()
  expect_eq(vop.read("lives"), 0, "power-on memory")
  expect(vop.cpu().cycles == 0)
  vop.frames(3)
  expect(vop.read("lives") == 0, "no life left")
end)
)");
    // Fatal, because the lines below index the list: a script that fails to load leaves it empty,
    // and the script's error is then printed instead.
    ASSERT_EQ(report.tests.size(), 4u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
    EXPECT_FALSE(report.tests[1].passed);
    EXPECT_EQ(report.tests[1].message, "lives after a frame: expected 3, got 2");
    EXPECT_EQ(report.tests[1].where, "tests.lua:9");
    EXPECT_FALSE(report.tests[2].passed);
    EXPECT_NE(report.tests[2].message.find("tests.lua:13: attempt to index a nil value"), std::string::npos)
        << report.tests[2].message;
    EXPECT_TRUE(report.tests[3].passed) << report.tests[3].message;
    EXPECT_EQ(scriptExitCode(report), 1);
    // One line for each test, then the totals, so four tests give five lines and the totals are at
    // index 4.
    const std::vector<std::string> lines = scriptReportLines(report);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ok 1 two frames");
    EXPECT_EQ(lines[1], "FAIL 2 a wrong count: lives after a frame: expected 3, got 2 at tests.lua:9");
    EXPECT_EQ(lines[4], "4 tests, 2 passed, 2 failed");
}

// player::hit takes a life and adds 10: DEC zp 5, LDA zp 3, CLC 2, ADC # 2,
// STA zp 3, BCC 3, RTS 6 = 24 cycles, at the opcode table's costs.
TEST_F(FramesScript, CallsRunOneRoutine) {
    const ScriptReport report = run(R"(
test("hit", function()
  vop.write("lives", 5)
  vop.write("score", {250, 0})
  local r = vop.call("player::hit", {x = 7})
  expect_eq(vop.read("lives"), 4)
  -- A carry: INC score+1 (5) more; a branch costs 3 here, taken or not.
  expect_eq(r.cycles, 29)
  expect_eq(vop.read16("score"), 260)
  expect_eq(r.x, 7)
end)
test("plain hit", function()
  vop.write("lives", 5)
  local r = vop.call(vop.label("player::hit"))
  expect_eq(r.cycles, 24)
  expect_eq(vop.read("score"), 10)
  expect_eq(vop.where(vop.label("player::hit")), vop.where(vop.label("player::hit::take")))
end)
test("a loop", function()
  vop.call("main@over", nil, {max_cycles = 1000})
end)
test("a stop", function()
  vop.write("player::hit", 2)
  vop.call("player::hit")
end)
)");
    ASSERT_EQ(report.tests.size(), 4u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
    EXPECT_TRUE(report.tests[1].passed) << report.tests[1].message;
    // The routine and where it stopped are named by label and line.
    EXPECT_FALSE(report.tests[2].passed);
    EXPECT_EQ(report.tests[2].message.rfind("$8029 (main@over, ", 0), 0u) << report.tests[2].message;
    EXPECT_NE(report.tests[2].message.find("labels.s:64) did not return within 1000 cycles"), std::string::npos)
        << report.tests[2].message;
    EXPECT_FALSE(report.tests[3].passed);
    const std::string& stop = report.tests[3].message;
    EXPECT_EQ(stop.rfind("$", 0), 0u) << stop;
    EXPECT_NE(stop.find(" (player::hit, "), std::string::npos) << stop;
    EXPECT_NE(stop.find(") stopped at the unknown opcode $02 at $"), std::string::npos) << stop;
    EXPECT_NE(stop.find("(player::hit, "), stop.rfind("(player::hit, ")) << "the stop's place named too: " << stop;
}

// script_routines.nes: add_bonus adds bonus's A to score twice; bonus
// gives 7. A stub stands in for bonus for the rest of its test only.
// wait_tick returns once its NMI has counted a tick.
TEST_F(FramesScript, StubsStandInForRoutines) {
    // Replaces the labels cartridge from SetUp; the image and the debug file must change together,
    // or the labels would name addresses of another program.
    scriptMachineImage = cartridgePath("script_routines.nes");
    std::string error;
    ASSERT_TRUE(debugFileRead(cartridgePath("script_routines.dbg"), debug, error)) << error;
    // The order of the tests matters: the fourth follows two that stubbed bonus, and 14 = 7 + 7
    // shows the real routine is back. A table stub gives 2 + 2 = 4; the function gets X = 4,
    // returns 5 each time and gives 10. An nmi_at equal to max_cycles is refused, since the
    // interrupt would never come within the call.
    const ScriptReport report = run(R"(
test("the real one", function()
  vop.call("add_bonus")
  expect_eq(vop.read("score"), 14)
end)
test("a table", function()
  vop.stub("bonus", {a = 2})
  vop.call("add_bonus")
  expect_eq(vop.read("score"), 4)
  expect_eq(vop.calls("bonus"), 2)
  expect_eq(vop.read("bonus"), 0xA9, "LDA #, the routine's first byte, back after the call")
end)
test("a function of the registers", function()
  vop.stub("bonus", function(r) return {a = r.x + 1} end)
  vop.call("add_bonus", {x = 4})
  expect_eq(vop.read("score"), 10)
  expect_eq(vop.calls("bonus"), 2)
end)
test("not stubbed any more", function()
  vop.call("add_bonus")
  expect_eq(vop.read("score"), 14)
  expect(not pcall(vop.calls, "bonus"), "no stub, no count")
end)
test("an NMI during a call", function()
  local r = vop.call("wait_tick", nil, {nmi_at = 100})
  expect_eq(vop.read("ticks"), 1)
  expect(r.cycles > 100, "the NMI came at cycle 100")
  expect(not pcall(vop.call, "wait_tick", nil, {nmi_at = 5000, max_cycles = 5000}), "nmi_at past the call")
end)
test("no NMI, no return", function()
  vop.call("wait_tick", nil, {max_cycles = 2000})
end)
test("a stub that fails", function()
  vop.stub("bonus", function() error("no bonus today") end)
  vop.call("add_bonus")
end)
)");
    ASSERT_EQ(report.tests.size(), 7u) << report.scriptError;
    // The first five tests pass; the last two fail on purpose, one at its cycle limit and one by
    // its stub's own error.
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(report.tests[i].passed) << report.tests[i].name << ": " << report.tests[i].message;
    EXPECT_FALSE(report.tests[5].passed);
    EXPECT_NE(report.tests[5].message.find("did not return within 2000 cycles"), std::string::npos)
        << report.tests[5].message;
    EXPECT_FALSE(report.tests[6].passed);
    EXPECT_NE(report.tests[6].message.find("no bonus today"), std::string::npos) << report.tests[6].message;
}

// While frames run, a stub stands in for a routine the game calls itself
// (on_nmi, from each frame's NMI): counted, its routine's bytes back after
// the frames, and a failing stub failing its test alone. A stub's function
// cannot run the machine it interrupts.
TEST_F(FramesScript, StubsStandInWhileFramesRun) {
    scriptMachineImage = cartridgePath("script_routines.nes");
    std::string error;
    ASSERT_TRUE(debugFileRead(cartridgePath("script_routines.dbg"), debug, error)) << error;
    // With on_nmi stubbed, seen stays 0 while ticks still counts, so ticks is counted outside the
    // stubbed routine and can be compared with the number of stub calls. The stub may read and
    // write memory, but vop.frames inside it is an error.
    const ScriptReport report = run(R"(
test("the real one", function()
  vop.frames(5)
  expect_eq(vop.read("seen"), vop.read("ticks"))
  expect(vop.read("ticks") >= 4, "an NMI a frame")
end)
test("stubbed", function()
  vop.stub("on_nmi", function(r) vop.write("score", vop.read("score") + 1) return {a = r.a} end)
  vop.frames(5)
  expect_eq(vop.read("seen"), 0)
  expect_eq(vop.calls("on_nmi"), vop.read("ticks"))
  expect_eq(vop.read("score"), vop.read("ticks"))
  expect_eq(vop.read("on_nmi"), 0xE6, "INC zp, the routine's first byte, back after the frames")
  vop.frames(1)
  expect_eq(vop.calls("on_nmi"), vop.read("ticks"), "and the frames after")
end)
test("a stub that fails", function()
  vop.stub("on_nmi", function() error("no ticks today") end)
  vop.frames(5)
end)
test("a stub that runs frames", function()
  vop.stub("on_nmi", function() vop.frames(1) end)
  vop.frames(5)
end)
test("after them", function()
  expect_eq(vop.read("on_nmi"), 0xE6)
  vop.frames(5)
  expect_eq(vop.read("seen"), vop.read("ticks"))
end)
)");
    ASSERT_EQ(report.tests.size(), 5u) << report.scriptError;
    // Test 4 runs after two stubs that failed in the middle of a frame, so its pass shows the
    // routine's bytes are restored on that path too.
    for (size_t i : {0u, 1u, 4u}) EXPECT_TRUE(report.tests[i].passed) << report.tests[i].name << ": " << report.tests[i].message;
    EXPECT_FALSE(report.tests[2].passed);
    EXPECT_NE(report.tests[2].message.find("no ticks today"), std::string::npos) << report.tests[2].message;
    EXPECT_FALSE(report.tests[3].passed);
    EXPECT_NE(report.tests[3].message.find("vop.frames: not inside a stub's function"), std::string::npos)
        << report.tests[3].message;
}

// A snapshot taken in one test starts later ones where it was taken, and
// the frames after a restore are those of a run that went on.
TEST_F(FramesScript, SnapshotsStartTestsWhereOneLeftOff) {
    scriptMachineImage = cartridgePath("vopdemo.nes");
    // This script uses no labels, and the debug information from SetUp belongs to the labels
    // cartridge.
    options.debug = nullptr;
    // title and later are locals of the whole script, so they last from test to test, and "take"
    // must run first to fill them. vop.frames returns the total count, so after a restore
    // frames(0) gives 30 and 20 more give 50. The run without a button shows that the hash does
    // depend on input; restoring again after it shows that running on leaves the snapshot
    // unchanged.
    const ScriptReport report = run(R"(
local title, later
test("take", function()
  vop.frames(30)
  title = vop.snapshot()
  vop.buttons(1, "right")
  vop.frames(20)
  later = vop.hash()
end)
test("restore", function()
  vop.restore(title)
  expect_eq(vop.frames(0), 30)
  vop.buttons(1, "right")
  expect_eq(vop.frames(20), 50)
  expect_eq(vop.hash(), later)
end)
test("restore twice", function()
  vop.restore(title)
  vop.frames(20)
  expect(vop.hash() ~= later, "no button held, another picture")
  vop.restore(title)
  vop.buttons(1, "right")
  vop.frames(20)
  expect_eq(vop.hash(), later)
end)
)");
    ASSERT_EQ(report.tests.size(), 3u) << report.scriptError;
    for (const ScriptTest& t : report.tests) EXPECT_TRUE(t.passed) << t.name << ": " << t.message;
}

// A test that starts from another's snapshot, run alone under --filter,
// is told which tests left out would have taken it.
TEST_F(FramesScript, ASnapshotOfATestLeftOutIsNamed) {
    options.filter = "from";
    const ScriptReport report = run(R"(
local title
test("take title", function() vop.frames(2) title = vop.snapshot() end)
test("from title", function() vop.restore(title) end)
)");
    ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
    EXPECT_FALSE(report.tests[0].passed);
    EXPECT_NE(report.tests[0].message.find("vop.restore: no snapshot (nil): the test that takes it did not run, as "
                                           "--filter 'from' left out the tests before this one: 'take title'"),
              std::string::npos)
        << report.tests[0].message;
}

// The demo after 30 frames: NMI on with 8 x 16 sprites ($A0), background
// and sprites shown ($1E), the figure in sprite 0 with its top-left at
// (124, 160), the palette it wrote in the vertical blank.
TEST_F(FramesScript, ThePpuAsData) {
    scriptMachineImage = cartridgePath("vopdemo.nes");
    options.debug = nullptr;
    // Sprite memory holds the top line less one, so a figure at 160 reads as 159. Lua tables start
    // at 1: colours[6] is the byte at $3F05, and $3F20 mirrors $3F00, which is colours[1]. Without
    // a length vop.vram gives a single value, not a table. Sprites run from 0 to 63, so 64 is
    // refused.
    const ScriptReport report = run(R"(
test("ppu", function()
  vop.frames(30)
  local p = vop.ppu()
  expect_eq(p.control, 0xA0)
  expect_eq(p.mask, 0x1E)
  expect_eq(p.mirroring, 1)
  local s = vop.oam(0)
  expect_eq(s.y, 159)
  expect_eq(s.x, 124)
  local colours = vop.palette()
  expect_eq(#colours, 32)
  expect_eq(vop.vram(0x3F00, 32)[6], colours[6])
  expect_eq(vop.vram(0x3F20), colours[1], "the palette's mirror")
  expect(not pcall(vop.oam, 64), "sprite 64")
end)
)");
    ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message << " at " << report.tests[0].where;
}

// Pictures: saved by a plain name into the pictures folder, compared with a
// reference beside the script as --expect compares. The reference is a
// picture saved by an earlier run, made the reference by hand.
TEST_F(FramesScript, PicturesSavedAndCompared) {
    scriptMachineImage = cartridgePath("vopdemo.nes");
    options.debug = nullptr;
    std::filesystem::create_directory("shots");
    options.pictures = "shots";
    ScriptReport report = run(R"(
test("save", function()
  vop.frames(30)
  expect_eq(vop.save_png("title"), "shots/title.png")
end)
)");
    ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
    EXPECT_EQ(report.written, std::vector<std::string>{"shots/title.png"});
    std::filesystem::copy_file("shots/title.png", "title.png");

    report = run(R"(
test("same", function()
  vop.frames(30)
  vop.expect_picture("title.png")
end)
test("differs", function()
  vop.frames(30)
  vop.buttons(1, "right")
  vop.frames(20)
  vop.expect_picture("title.png", 10)
end)
test("names", function()
  expect(not pcall(vop.save_png, "../up"), "a path")
  expect(not pcall(vop.expect_picture, "/etc/passwd"), "a path")
end)
)");
    ASSERT_EQ(report.tests.size(), 3u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
    EXPECT_FALSE(report.tests[1].passed);
    EXPECT_EQ(report.tests[1].message.rfind("frame 50 and 'title.png' differ in ", 0), 0u) << report.tests[1].message;
    EXPECT_NE(report.tests[1].message.find(" pixels (tolerance 10)"), std::string::npos) << report.tests[1].message;
    EXPECT_TRUE(report.tests[2].passed) << report.tests[2].message;
    EXPECT_EQ(scriptExitCode(report), 1);
}

// A picture the run wrote is never a reference it reads, nor the other way
// round, by name or by file (a link, a second name, another name of the
// folder): a test that saved its frame over its reference would pass. The
// one refused fails its test and the run gives 2, even when a pcall
// caught it; the reference keeps its bytes.
TEST_F(FramesScript, APictureWrittenIsNeverAReference) {
    scriptMachineImage = cartridgePath("vopdemo.nes");
    options.debug = nullptr;
    const struct {
        const char* name;
        const char* pictures;  // the --out folder
        const char* made;      // how the folder is set up: "link", "hard" or ""
        const char* script;
        const char* message;  // the start of the refused test's message
    } cases[] = {
        {"saved, then read", ".", "",
         "test('t', function() vop.frames(1) vop.save_png('title') vop.expect_picture('title.png') end)",
         "tests.lua:1: vop.expect_picture: 'title.png' is the picture './title.png' vop.save_png wrote"},
        {"read, then saved", "./", "",
         "test('t', function() pcall(vop.expect_picture, 'title.png') vop.frames(1) vop.save_png('title') end)",
         "tests.lua:1: vop.save_png: './title.png' is the reference 'title.png' vop.expect_picture read"},
        {"read, then saved in another test", ".", "",
         "test('a', function() vop.expect_picture('title.png') end)\n"
         "test('b', function() vop.frames(1) vop.save_png('title.png') end)",
         "tests.lua:2: vop.save_png: './title.png' is the reference 'title.png'"},
        {"a link to the saved one", "shots", "link",
         "test('t', function() vop.frames(1) vop.save_png('title') vop.expect_picture('title.png') end)",
         "tests.lua:1: vop.expect_picture: 'title.png' is the picture 'shots/title.png' vop.save_png wrote"},
        {"a second name of the reference", "shots", "hard",
         "test('t', function() pcall(vop.expect_picture, 'title.png') vop.frames(1) vop.save_png('title') end)",
         "tests.lua:1: vop.save_png: 'shots/title.png' is the reference 'title.png'"},
        {"caught by pcall", ".", "",
         "test('t', function() vop.frames(1) vop.save_png('title') pcall(vop.expect_picture, 'title.png') end)",
         nullptr},
    };
    for (const auto& c : cases) {
        ScratchDirectory inner;
        std::filesystem::create_directory("shots");
        { std::ofstream("title.png") << "the reference's own bytes"; }
        if (std::string(c.made) == "link") {
            std::filesystem::rename("title.png", "shots/title.png");
            std::filesystem::create_symlink("shots/title.png", "title.png");
        } else if (std::string(c.made) == "hard") {
            std::filesystem::create_hard_link("title.png", "shots/title.png");
        }
        options.pictures = c.pictures;
        const ScriptReport report = run(std::string(c.script) + "\n");
        ASSERT_FALSE(report.tests.empty()) << c.name << ": " << report.scriptError;
        const ScriptTest& refused = report.tests.back();
        if (c.message) {
            EXPECT_FALSE(refused.passed) << c.name;
            EXPECT_EQ(refused.message.rfind(c.message, 0), 0u) << c.name << ": " << refused.message;
        } else {
            EXPECT_TRUE(refused.passed) << c.name << ": " << refused.message;
        }
        EXPECT_EQ(scriptExitCode(report), 2) << c.name;
        // Saved first, the picture replaced the file; it is its reading that is refused.
        if (std::string(c.script).find("vop.save_png") > std::string(c.script).find("expect_picture")) {
            const std::vector<uint8_t> bytes = readFile("title.png");
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the reference's own bytes") << c.name;
        }
    }
    // The names kept for that are held outside the script's memory, so
    // their number is bounded: past the bound a picture is refused.
    options.pictures = ".";
    const ScriptReport many =
        run("test('t', function() for i = 1, 10001 do pcall(vop.expect_picture, i .. '.png') end end)\n");
    ASSERT_EQ(many.tests.size(), 1u) << many.scriptError;
    EXPECT_EQ(scriptExitCode(many), 2);
}

// The checks are made from inside Lua, so a name that should be absent is compared with nil and a
// refused call is caught by pcall; each test passes only if the sandbox holds.
TEST_F(FramesScript, TheSandboxKeepsFilesAndCommandsOut) {
    // Written beside tests.lua, where require("helper") finds it; "../helper" must be refused for
    // being a path.
    std::ofstream("helper.lua") << "return {six = 6}";
    const ScriptReport report = run(R"(
test("no io, no os but clock", function()
  expect(io == nil, "io")
  expect(os.execute == nil, "os.execute")
  expect(os.getenv == nil, "os.getenv")
  expect(type(os.clock()) == "number", "os.clock")
  expect(dofile == nil and loadfile == nil, "dofile, loadfile")
end)
test("text chunks only", function()
  local f, err = load(string.dump(function() return 1 end))
  expect(f == nil, "bytecode loaded")
  expect_eq(load("return 2")(), 2)
end)
test("modules of the folder", function()
  expect_eq(require("helper").six, 6)
  expect(not pcall(require, "../helper"), "a path")
end)
)");
    ASSERT_EQ(report.tests.size(), 3u) << report.scriptError;
    for (const ScriptTest& t : report.tests) EXPECT_TRUE(t.passed) << t.name << ": " << t.message;
    EXPECT_EQ(scriptExitCode(report), 0);
}

TEST_F(FramesScript, ScriptErrorsLimitsAndFilters) {
    ScriptReport report = run("test('a', function() end)\nlocal x = nil + 1\n");
    EXPECT_EQ(scriptExitCode(report), 2);
    EXPECT_NE(report.scriptError.find("tests.lua:2:"), std::string::npos) << report.scriptError;
    EXPECT_TRUE(report.tests.empty());

    report = run("test('a', function(\n");
    EXPECT_EQ(scriptExitCode(report), 2);
    EXPECT_NE(report.scriptError.find("tests.lua:"), std::string::npos) << report.scriptError;

    options.frameLimit = 5;
    report = run("test('long', function() vop.frames(3) end)\ntest('longer', function() vop.frames(3) end)\n"
                 "test('never', function() end)\n");
    EXPECT_EQ(scriptExitCode(report), 3);
    ASSERT_EQ(report.tests.size(), 3u);
    EXPECT_TRUE(report.tests[0].passed);
    EXPECT_FALSE(report.tests[1].passed);
    EXPECT_FALSE(report.tests[1].skipped);
    EXPECT_TRUE(report.tests[2].skipped);

    // A Lua loop ends its own test only.
    options.frameLimit = 18000;
    options.stepLimit = 10'000'000;
    report = run("test('spin', function() while true do end end)\ntest('after', function() end)\n");
    EXPECT_EQ(scriptExitCode(report), 1);
    ASSERT_EQ(report.tests.size(), 2u);
    EXPECT_EQ(report.tests[0].message,
              "the test reached its limit of 10000000 Lua steps (a Lua loop that runs no frames)");
    EXPECT_EQ(report.tests[0].where, "tests.lua:1");
    EXPECT_TRUE(report.tests[1].passed) << report.tests[1].message;
    // Outside the tests, the script's own steps are the run's.
    report = run("while true do end\n");
    EXPECT_EQ(scriptExitCode(report), 3);

    options.filter = "hit";
    report = run("test('hit one', function() end)\ntest('miss', function() expect(false) end)\n"
                 "test('hit two', function() end)\n");
    ASSERT_EQ(report.tests.size(), 2u);
    EXPECT_EQ(report.tests[1].name, "hit two");
    EXPECT_EQ(scriptExitCode(report), 0);
}

// Names and messages are the script's bytes, all of them: a NUL ends
// neither a test's name nor its message.
TEST_F(FramesScript, NamesAndMessagesKeepEveryByte) {
    const ScriptReport report =
        run("test('a\\0b', function() expect(false, 'c\\0d') end)\n"
            "test('e', function() expect_eq(1, 2, 'f\\0g') end)\n"
            "test('h', function() error('i\\0j', 0) end)\n");
    ASSERT_EQ(report.tests.size(), 3u) << report.scriptError;
    EXPECT_EQ(report.tests[0].name, std::string("a\0b", 3));
    EXPECT_EQ(report.tests[0].message, std::string("c\0d", 3));
    EXPECT_EQ(report.tests[1].message, std::string("f\0g: expected 2, got 1", 22));
    EXPECT_EQ(report.tests[2].message, std::string("i\0j", 3));
}

// The tests a run's limit left unrun are in every form, skipped: the plan
// and the counts hold every test, and none of them is a pass.
TEST_F(FramesScript, TestsNeverRunAreSkippedInEveryForm) {
    options.frameLimit = 3;
    const ScriptReport report =
        run("test('runs', function() end)\n"
            "test('too long', function() vop.frames(4) end)\n"
            "test('never', function() end)\n");
    EXPECT_EQ(scriptExitCode(report), 3);
    ASSERT_EQ(report.tests.size(), 3u);
    const std::string limit = "the run reached its limit of 3 frames (30360 cycles each, of frames and calls)";
    const std::vector<std::string> lines = scriptReportLines(report);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "SKIP 3 never: not run: " + limit);
    EXPECT_EQ(lines[3], limit + ", in test 2 at tests.lua:2");
    EXPECT_EQ(lines[4], "3 tests, 1 passed, 1 failed, 1 skipped");
    const std::string tap = scriptTap(report);
    EXPECT_EQ(tap.rfind("TAP version 13\n1..3\nok 1 - runs\nnot ok 2 - too long\n", 0), 0u) << tap;
    EXPECT_NE(tap.find("\nok 3 - never # SKIP not run: " + limit + "\nBail out!"), std::string::npos) << tap;
    const std::string xml = scriptJunit(report, "tests.lua");
    EXPECT_NE(xml.find("tests=\"3\" failures=\"1\" errors=\"0\" skipped=\"1\""), std::string::npos) << xml;
    EXPECT_NE(
        xml.find(
            "<testcase name=\"never\" classname=\"tests.lua\" time=\"0.000000\">\n      <skipped message=\"not run: " +
            limit + "\"/>"),
        std::string::npos)
        << xml;
}

// Each form of the report holds any bytes a script gives: the lines of
// standard error and TAP escape them as the tool's messages do (TAP's
// descriptions their '#' and '\' too, or "x # TODO" would be a TODO), and
// JUnit is well-formed XML (a byte that is not UTF-8 becomes U+FFFD, a
// control byte \xHH).
TEST(ScriptReports, EveryFormHoldsAnyBytes) {
    const struct {
        std::string name;
        std::string message;
        const char* line;        // on standard error
        const char* tap;         // the test's and the diagnostic's lines
        const char* xmlName;     // the JUnit test case's name attribute
        const char* xmlMessage;  // and its failure's text
    } cases[] = {
        {"x # TODO", "a # b", "FAIL 1 x # TODO: a # b at t.lua:1", "not ok 1 - x \\# TODO\n# a # b at t.lua:1\n",
         "x # TODO", "a # b at t.lua:1"},
        {"back\\slash\\", "c:\\x", "FAIL 1 back\\\\slash\\\\: c:\\\\x at t.lua:1",
         "not ok 1 - back\\\\slash\\\\\n# c:\\\\x at t.lua:1\n", "back\\slash\\", "c:\\x at t.lua:1"},
        {"\x1b]0;title\x07", "\x1b[2J", "FAIL 1 \\x1b]0;title\\x07: \\x1b[2J at t.lua:1",
         "not ok 1 - \\x1b]0;title\\x07\n# \\x1b[2J at t.lua:1\n", "\\x1b]0;title\\x07", "\\x1b[2J at t.lua:1"},
        {"caf\xc3\xa9 \xff\xfe", std::string("nul\0cut\n2", 9),
         "FAIL 1 caf\\xc3\\xa9 \\xff\\xfe: nul\\x00cut\\x0a2 at t.lua:1",
         "not ok 1 - caf\\xc3\\xa9 \\xff\\xfe\n# nul\\x00cut\\x0a2 at t.lua:1\n",
         "caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd", "nul\\x00cut\n2 at t.lua:1"},
        // An overlong '/', a surrogate, a sequence cut short, past U+10FFFF,
        // a non-character; a four-byte character is kept.
        {"\xc0\xaf \xed\xa0\x80 \xe2\x82 \xf4\x90\x80\x80 \xef\xbf\xbe \xf0\x9f\x98\x80", "m",
         "FAIL 1 \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x82 \\xf4\\x90\\x80\\x80 \\xef\\xbf\\xbe \\xf0\\x9f\\x98\\x80: m at "
         "t.lua:1",
         "not ok 1 - \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x82 \\xf4\\x90\\x80\\x80 \\xef\\xbf\\xbe \\xf0\\x9f\\x98\\x80\n"
         "# m at t.lua:1\n",
         "\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd "
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd \xf0\x9f\x98\x80",
         "m at t.lua:1"},
    };
    for (const auto& c : cases) {
        ScriptReport report;
        ScriptTest test;
        test.name = c.name;
        test.message = c.message;
        test.where = "t.lua:1";
        report.tests.push_back(test);
        EXPECT_EQ(scriptReportLines(report)[0], c.line);
        EXPECT_EQ(scriptTap(report), std::string("TAP version 13\n1..1\n") + c.tap);
        const std::string xml = scriptJunit(report, "t.lua");
        EXPECT_NE(xml.find(std::string("<testcase name=\"") + c.xmlName + "\""), std::string::npos) << xml;
        EXPECT_NE(xml.find(std::string("\">") + c.xmlMessage + "</failure>"), std::string::npos) << xml;
    }
    // A script error, the same ways.
    ScriptReport report;
    report.scriptError = "t.lua:2: unfinished string near '\"\x1b]0;x\x07\xff'";
    EXPECT_EQ(scriptReportLines(report)[0], "script error: t.lua:2: unfinished string near '\"\\x1b]0;x\\x07\\xff'");
    EXPECT_NE(scriptTap(report).find("\n# t.lua:2: unfinished string near '\"\\x1b]0;x\\x07\\xff'\n"),
              std::string::npos);
    EXPECT_NE(scriptJunit(report, "t\xff.lua").find("<testsuite name=\"t\xef\xbf\xbd.lua\""), std::string::npos);
}

// A snapshot's finalizer is the script's only through its metatable, which
// is hidden; one freed and reached again (a finalizer of a table holding it
// runs after its own) is refused, not read.
TEST_F(FramesScript, AFreedSnapshotIsNeverUsed) {
    scriptMachineImage = cartridgePath("vopdemo.nes");
    options.debug = nullptr;
    const ScriptReport report = run(R"lua(
test("the metatable is hidden", function()
  vop.frames(2)
  local s = vop.snapshot()
  expect(type(getmetatable(s)) ~= "table", "a metatable to reach __gc by")
  expect(not pcall(setmetatable, s, {}), "setmetatable on a snapshot")
  vop.restore(s)
end)
test("freed, then reached from another finalizer", function()
  local ok, err
  local t = setmetatable({}, {__gc = function(t) ok, err = pcall(vop.restore, t.s) end})
  vop.frames(2)
  t.s = vop.snapshot()
  t = nil
  collectgarbage()
  collectgarbage()
  expect(ok == false, "a freed snapshot restored")
  expect_eq(err, "vop.restore: the snapshot was freed (it was reached from a finalizer)")
end)
)lua");
    ASSERT_EQ(report.tests.size(), 2u) << report.scriptError;
    for (const ScriptTest& t : report.tests) EXPECT_TRUE(t.passed) << t.name << ": " << t.message << " at " << t.where;
}

// A finalizer that runs while a vop function runs the machine may not run it
// again, as a stub's function may not: the garbage collector runs them at
// any allocation, in the middle of a call too.
TEST_F(FramesScript, AFinalizerInsideACallCannotRunTheMachine) {
    scriptMachineImage = cartridgePath("script_routines.nes");
    std::string error;
    ASSERT_TRUE(debugFileRead(cartridgePath("script_routines.dbg"), debug, error)) << error;
    const ScriptReport report = run(R"(
test("finalizers during calls", function()
  local calling, inside, ran = false, 0, 0
  local function make()
    setmetatable({}, {__gc = function()
      if not calling then return end
      inside = inside + 1
      if pcall(vop.frames, 1) then ran = ran + 1 end
    end})
  end
  collectgarbage("incremental", 1, 1000)
  vop.stub("bonus", {a = 1})
  for i = 1, 2000 do
    make()
    calling = true
    vop.call("add_bonus")
    calling = false
  end
  collectgarbage("incremental", 200, 100)
  expect(inside > 0, "no finalizer ran inside a call: the test shows nothing")
  expect_eq(ran, 0, "finalizers that ran frames inside a call")
end)
)");
    ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message << " at " << report.tests[0].where;
}

// Once a limit is reached it holds: no pcall goes on past it, every later
// step and vop function raises it again, and the test fails with the
// limit and its line. A test's own limit (its Lua steps, --test-frames)
// ends that test, the run's (its frames, its time) the run: the tests
// after it are skipped.
TEST_F(FramesScript, ALimitReachedStaysReached) {
    scriptMachineImage = cartridgePath("script_routines.nes");
    std::string error;
    ASSERT_TRUE(debugFileRead(cartridgePath("script_routines.dbg"), debug, error)) << error;
    const struct {
        const char* name;
        uint64_t steps;
        uint32_t frames;
        double seconds;
        uint32_t testFrames;
        const char* body;
        const char* limit;
        bool run;  // the run's limit, not the test's
    } cases[] = {
        {"steps caught by pcall", 10'000'000, 18000, 0, 0, "while true do pcall(function() while true do end end) end",
         "the test reached its limit of 10000000 Lua steps (a Lua loop that runs no frames)", false},
        {"steps caught twice", 10'000'000, 18000, 0, 0,
         "while true do pcall(function() while true do pcall(function() while true do end end) end end) end",
         "the test reached its limit of 10000000 Lua steps (a Lua loop that runs no frames)", false},
        {"calls longer than the frames", 1'000'000'000, 10, 0, 0,
         "while true do pcall(vop.call, 'wait_tick', {}, {max_cycles = 0x7FFFFFFF}) end",
         "the run reached its limit of 10 frames (30360 cycles each, of frames and calls)", true},
        {"frames caught by pcall", 1'000'000'000, 10, 0, 0, "while true do pcall(vop.frames, 4) end",
         "the run reached its limit of 10 frames (30360 cycles each, of frames and calls)", true},
        {"the test's frames", 1'000'000'000, 18000, 0, 6, "while true do pcall(vop.frames, 4) end",
         "the test reached its limit of 6 frames (30360 cycles each, of frames and calls)", false},
        {"the test's frames in calls", 1'000'000'000, 18000, 0, 6,
         "while true do pcall(vop.call, 'wait_tick', {}, {max_cycles = 0x7FFFFFFF}) end",
         "the test reached its limit of 6 frames (30360 cycles each, of frames and calls)", false},
        {"the run's frames before the test's", 1'000'000'000, 5, 0, 6, "while true do pcall(vop.frames, 4) end",
         "the run reached its limit of 5 frames (30360 cycles each, of frames and calls)", true},
        {"time", 100'000'000'000, 18000, 0.3, 0, "while true do pcall(function() while true do end end) end",
         "the run reached its time limit of 0.3 seconds", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options.stepLimit = c.steps;
        options.frameLimit = c.frames;
        options.seconds = c.seconds;
        options.testFrameLimit = c.testFrames;
        const ScriptReport report = run(std::string("test('spin', function()\n  ") + c.body +
                                        "\nend)\ntest('after', function() vop.frames(1) end)\n");
        EXPECT_EQ(scriptExitCode(report), c.run ? 3 : 1);
        EXPECT_EQ(report.limit, c.run ? c.limit : "");
        ASSERT_EQ(report.tests.size(), 2u) << report.scriptError;
        EXPECT_FALSE(report.tests[0].passed);
        EXPECT_EQ(report.tests[0].message, c.limit);
        EXPECT_EQ(report.tests[0].where, "tests.lua:2");
        // The test after it: run (each test has its own frames) or skipped.
        EXPECT_EQ(report.tests[1].skipped, c.run);
        EXPECT_EQ(report.tests[1].passed, !c.run) << report.tests[1].message;
        const std::vector<std::string> lines = scriptReportLines(report);
        ASSERT_GE(lines.size(), 3u);
        if (c.run) {
            EXPECT_EQ(lines[1], "SKIP 2 after: not run: " + std::string(c.limit));
            EXPECT_EQ(lines[lines.size() - 2], std::string(c.limit) + ", in test 1 at tests.lua:2");
            EXPECT_EQ(lines.back(), "2 tests, 0 passed, 1 failed, 1 skipped");
        } else {
            EXPECT_EQ(lines.back(), "2 tests, 1 passed, 1 failed");
        }
    }
}

// Snapshots' pictures and the messages the report keeps are held to the
// script's memory limit with its Lua values, and given back when freed.
TEST_F(FramesScript, TheMemoryLimitCountsWhatTheToolHolds) {
    scriptMachineImage = cartridgePath("vopdemo.nes");
    options.debug = nullptr;
    options.memoryLimit = size_t(8) << 20;
    // Two pictures of 256 x 240 at 32 bits a snapshot.
    const size_t pictures = 2 * 256 * 240 * 4;
    ScriptReport report = run(R"(
test("snapshots", function()
  vop.frames(1)
  local rounds = {}
  for round = 1, 2 do
    local kept = {}
    local ok, err = pcall(function() while true do kept[#kept + 1] = vop.snapshot() end end)
    expect(not ok and tostring(err):find("not enough memory"), tostring(err))
    rounds[round] = #kept
    kept = nil
    collectgarbage()
    collectgarbage()
  end
  expect_eq(rounds[2], rounds[1], "snapshots after the first were freed")
  -- The count the test checks.
  expect(false, "count " .. rounds[1])
end)
)");
    ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
    const std::string& message = report.tests[0].message;
    ASSERT_EQ(message.rfind("count ", 0), 0u) << message;
    EXPECT_LE(std::stoul(message.substr(6)) * pictures, options.memoryLimit) << message;

    // One string of 3 MiB as the message of five tests: kept five times.
    report = run(R"(
local big = ("x"):rep(3 << 20)
for i = 1, 5 do test("big " .. i, function() error(big, 0) end) end
)");
    size_t kept = 0;
    for (const ScriptTest& t : report.tests) kept += t.name.size() + t.message.size() + t.where.size();
    EXPECT_LE(kept, options.memoryLimit);
    ASSERT_EQ(report.tests.size(), 5u) << report.scriptError;
    EXPECT_EQ(report.tests[0].message.size(), size_t(3) << 20);
    const std::string cut = "... (cut: the script's memory limit)";
    EXPECT_EQ(report.tests[4].message, cut);

    // The list of the pictures written, a long name each: at most 5000
    // would fill a megabyte.
    options.memoryLimit = size_t(256) << 10;
    report = run(R"(
test("pictures", function()
  vop.frames(1)
  local name = ("p"):rep(200)
  for i = 1, 5000 do
    local ok, err = pcall(vop.save_png, name)
    if not ok then error(err, 0) end
  end
end)
)");
    ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
    EXPECT_EQ(report.tests[0].message, "not enough memory");
    size_t paths = 0;
    for (const std::string& path : report.written) paths += path.size();
    EXPECT_FALSE(report.written.empty());
    EXPECT_LE(paths, options.memoryLimit);
}

// A vop function that runs out of memory fails as Lua's own functions do,
// and leaves nothing behind: the stubs' stop bytes come back, nothing the
// tool held for the call stays held (the sanitizer build sees leaks).
TEST_F(FramesScript, RunningOutOfMemoryInsideVopLeavesNothing) {
    scriptMachineImage = cartridgePath("script_routines.nes");
    std::string error;
    ASSERT_TRUE(debugFileRead(cartridgePath("script_routines.dbg"), debug, error)) << error;
    options.memoryLimit = size_t(8) << 20;
    const ScriptReport report = run(R"(
test("out of memory", function()
  local big = ("x"):rep(1 << 20)
  vop.stub("on_nmi", function(r) return {a = r.a} end)
  local hold = {}
  local failed = {frames = 0, expect = 0}
  -- Full to the last bytes, then each vop function once in every state
  -- of the little that is left.
  for round = 1, 200 do
    pcall(function() while true do hold[#hold + 1] = {} end end)
    if not pcall(vop.frames, 1) then failed.frames = failed.frames + 1 end
    if not pcall(expect_eq, big, 1) then failed.expect = failed.expect + 1 end
    hold[#hold] = nil
  end
  hold = nil
  collectgarbage()
  expect(failed.frames > 0, "the frames never ran out of memory: the test shows nothing")
  expect_eq(vop.read("on_nmi"), 0xE6, "the stub's stop byte came back")
  vop.frames(1)
end)
-- A table of vop.read past the bound, garbage at once: the next call
-- collects it rather than fail.
test("garbage past the bound", function()
  local hold = {}
  pcall(function() while true do hold[#hold + 1] = {} end end)
  for i = 1, 20 do vop.read(0, 65536) end
end)
)");
    ASSERT_EQ(report.tests.size(), 2u) << report.scriptError;
    for (const ScriptTest& t : report.tests) EXPECT_TRUE(t.passed) << t.name << ": " << t.message << " at " << t.where;
}

// What an error says: the text of an error object, said without running
// the script inside vop; numbers as given.
TEST_F(FramesScript, MessagesSayWhatWasGiven) {
    const struct {
        const char* body;
        const char* message;  // what the message holds
    } cases[] = {
        {"error({})", "an error object of type table"},
        {"error(setmetatable({}, {__tostring = function() return 'a custom error' end}))", "a custom error"},
        {"error(setmetatable({}, {__tostring = function() error('no') end}))", "an error object of type table"},
        {"error(setmetatable({}, {__tostring = function() return {} end}))", "an error object of type table"},
        {"error()", "an error with no message"},
        {"vop.read(math.maxinteger)", "address 9223372036854775807 is not from 0 to 0xFFFF"},
        {"vop.read(0, 1 << 32)", "vop.read: a count of 4294967296 bytes, not 0 to 65536"},
        {"vop.write(0, 1 << 32)", "4294967296 is not a byte"},
        {"vop.buttons(1 << 32, '')", "vop.buttons: port 4294967296, not 1 or 2"},
        {"vop.frames(-(1 << 40))", "vop.frames: -1099511627776 frames"},
        {"vop.call('player::hit', nil, {max_cycles = 1 << 40})",
         "vop.call: max_cycles 1099511627776, not 1 to 2147483647"},
        {"vop.vram(1 << 32)", "vop.vram: address 4294967296, 1 bytes"},
        {"vop.oam(1 << 32)", "vop.oam: sprite 4294967296, not 0 to 63"},
        // Fields of tables are named, not numbered as arguments.
        // Floats of an integer's value are taken as Lua's own functions take them.
        {"vop.read(0, 2^32)", "vop.read: a count of 4294967296 bytes, not 0 to 65536"},
        {"vop.call('player::hit', nil, {max_cycles = 2^40})",
         "vop.call: max_cycles 1099511627776, not 1 to 2147483647"},
        {"vop.read(0, 1.5)", "argument 2: an integer expected, got 1.5"},
        {"vop.read(0.5)", "argument 1: an address or a label expected, got 0.5"},
        {"vop.call('player::hit', nil, {max_cycles = 0.5})", "vop.call: max_cycles: an integer expected, got 0.5"},
        {"vop.read(0, '3')", "argument 2: an integer expected, got string"},
        {"vop.call('player::hit', {a = 256})", "a: 256 is not a byte"},
        {"vop.set_cpu{x = 'one'}", "x: an integer expected, got string"},
        {"vop.set_cpu{pc = 1.5}", "pc: an address or a label expected, got 1.5"},
        {"vop.write(0, {1, 2, 300})", "byte 3 of the table: 300 is not a byte"},
        // A key nothing reads is a mistake, not a value left unset.
        {"vop.set_cpu{acc = 1}", "unknown register 'acc' (a, x, y, p, s, pc)"},
        {"vop.call('player::hit', {X = 1})", "unknown register 'X' (a, x, y, p, s, pc)"},
        {"vop.set_cpu{1}", "unknown register 1 (a, x, y, p, s, pc)"},
        {"vop.call('player::hit', nil, {max_cycle = 10})", "vop.call: unknown option 'max_cycle' (max_cycles, nmi_at)"},
        {"vop.stub('player::hit', {accu = 1}) vop.call('player::hit')", "unknown register 'accu' (a, x, y, p, s, pc)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const ScriptReport report = run(std::string("test('x', function() ") + c.body + " end)\n");
        ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
        EXPECT_NE(report.tests[0].message.find(c.message), std::string::npos) << report.tests[0].message;
    }
    ScriptReport report = run("error(setmetatable({}, {__tostring = function() return 'outside' end}))\n");
    EXPECT_EQ(report.scriptError, "outside");
}

// expect_eq compares tables by their keys and values, deeply and raw, and
// names the first key that differs.
TEST_F(FramesScript, ExpectEqComparesTablesDeeply) {
    const struct {
        const char* body;
        const char* message;  // empty: passes
    } cases[] = {
        {"expect_eq({1, 2, {x = 3}}, {1, 2, {x = 3}})", ""},
        {"expect_eq({}, {})", ""},
        {"local t = {} t.self = t expect_eq(t, t)", ""},
        {"expect_eq({1, 2, 3}, {1, 5, 3})", "key [2]: expected 5, got 2"},
        {"expect_eq({pos = {x = 1, y = 2}}, {pos = {x = 1, y = 4}}, 'where')", "where: key pos.y: expected 4, got 2"},
        {"expect_eq({a = 1}, {a = 1, b = 2})", "key b: expected 2, got nil"},
        {"expect_eq({a = 1, extra = true}, {a = 1})", "key extra: expected nil, got true"},
        {"expect_eq({['a b'] = 1}, {['a b'] = 2})", "key [\"a b\"]: expected 2, got 1"},
        {"expect_eq({{1}}, {{'1'}})", "key [1][1]: expected \"1\", got 1"},
        {"expect_eq(1, {1})", "expected table: "},
        {"expect_eq({1}, 1)", "expected 1, got table: "},
        // A metamethod of the script's tables does not run in the comparison.
        {"local m = {__eq = function() return true end, __index = function() return 1 end}"
         " expect_eq(setmetatable({}, m), setmetatable({a = 1}, m))",
         "key a: expected 1, got nil"},
        // Two cycles are compared as far as they go, then by identity.
        {"local a, b = {}, {} a.n = a b.n = b expect_eq(a, b)", "key n.n.n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const ScriptReport report = run(std::string("test('x', function() ") + c.body + " end)\n");
        ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
        if (!*c.message) {
            EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
            continue;
        }
        EXPECT_FALSE(report.tests[0].passed);
        EXPECT_NE(report.tests[0].message.find(c.message), std::string::npos) << report.tests[0].message;
    }
}

// vop.check: a property of player::hit over generated lives and scores,
// each case from the test's start; a failure shrinks to the smallest case
// and says the seed that repeats it.
TEST_F(FramesScript, PropertyChecksShrinkAndRepeat) {
    const char* const script = R"(
vop.check("hit takes a life and adds ten", {vop.gen.byte(), vop.gen.word()}, function(lives, score)
  expect_eq(vop.read(0x300), 0, "each case from the start")
  vop.write(0x300, 1)
  vop.write("lives", lives)
  vop.write("score", {score & 0xFF, score >> 8})
  vop.call("player::hit")
  expect_eq(vop.read("lives"), (lives - 1) & 0xFF)
  expect_eq(vop.read16("score"), (score + 10) & 0xFFFF)
end, {runs = 500})
vop.check("kinds", {vop.gen.range(-3, 3), vop.gen.bytes(3), vop.gen.choice{"left", "right"}}, function(n, t, c)
  expect(n >= -3 and n <= 3, "range")
  expect(#t == 3 and t[1] >= 0 and t[3] <= 255, "bytes")
  expect(c == "left" or c == "right", "choice")
end)
vop.check("scores stay small", {vop.gen.word()}, function(score)
  vop.write("score", {score & 0xFF, score >> 8})
  vop.call("player::hit")
  expect(vop.read16("score") < 1010, "small")
end, {seed = 7})
vop.check("drawn seed", {vop.gen.byte(), vop.gen.byte()}, function(a, b)
  return a + b < 300
end)
)";
    ScriptReport report = run(script);
    ASSERT_EQ(report.tests.size(), 4u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
    EXPECT_TRUE(report.tests[1].passed) << report.tests[1].message;
    EXPECT_FALSE(report.tests[2].passed);
    const std::string small = report.tests[2].message;
    EXPECT_EQ(small.rfind("failed for (1000) in case 1 of 200 (seed 7: --seed 7 repeats it; shrunk from (", 0), 0u)
        << small;
    EXPECT_NE(small.find("): small"), std::string::npos) << small;
    EXPECT_EQ(report.tests[2].where, "tests.lua:19");
    // Shrunk until neither value can be one less: a + b is 300 exactly.
    const std::string drawn = report.tests[3].message;
    unsigned a = 0, b = 0;
    ASSERT_EQ(std::sscanf(drawn.c_str(), "failed for (%u, %u) in case ", &a, &b), 2) << drawn;
    EXPECT_EQ(a + b, 300u) << drawn;
    EXPECT_NE(drawn.find("): the function returned false"), std::string::npos) << drawn;
    const size_t at = drawn.find("(seed ");
    ASSERT_NE(at, std::string::npos) << drawn;
    options.seed = uint32_t(std::stoul(drawn.substr(at + 6)));
    options.seedGiven = true;
    report = run(script);
    ASSERT_EQ(report.tests.size(), 4u) << report.scriptError;
    EXPECT_EQ(report.tests[3].message, drawn) << "--seed repeats the cases";
    EXPECT_EQ(report.tests[2].message, small) << "a check's own seed comes first";
}

// A check's start may be a snapshot another test took; a limit inside one
// is the limit, not a case to shrink; its arguments are checked.
TEST_F(FramesScript, PropertyChecksStartLimitsAndErrors) {
    options.testFrameLimit = 5;
    const ScriptReport report = run(R"lua(
local title
test("title", function() vop.write(0x301, 42) title = vop.snapshot() end)
vop.check("from title", {vop.gen.byte()}, function(b)
  expect_eq(vop.read(0x301), 42)
  vop.write(0x301, b)
end, {from = function() return title end})
vop.check("long", {vop.gen.byte()}, function() vop.frames(2) end)
vop.check("nil start", {vop.gen.byte()}, function() end, {from = function() return nil end})
test("errors", function()
  local bad = {
    {function() vop.check("x", {vop.gen.byte()}, function() end, {run = 3}) end,
     "vop.check: unknown option 'run' (runs, seed, from)"},
    {function() vop.check("x", {1}, function() end) end,
     "vop.check: value 1 of the generators is no vop.gen generator, got 1"},
    {function() vop.check("x", {}, function() end) end, "vop.check: no generators"},
    {function() vop.check("x", {vop.gen.byte()}, function() end, {runs = 0}) end,
     "vop.check: runs 0, not 1 to 10000000"},
    {function() vop.gen.range(3, 2) end, "vop.gen.range: 3 to 2, not lo <= hi within 2^48"},
    {function() vop.gen.choice{} end, "vop.gen.choice: nothing to choose from"},
  }
  for _, b in ipairs(bad) do
    local ok, err = pcall(b[1])
    expect(not ok and err:find(b[2], 1, true), err)
  end
end)
)lua");
    ASSERT_EQ(report.tests.size(), 5u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
    EXPECT_TRUE(report.tests[1].passed) << report.tests[1].message;
    EXPECT_FALSE(report.tests[2].passed);
    EXPECT_EQ(report.tests[2].message,
              "the test reached its limit of 5 frames (30360 cycles each, of frames and calls)");
    EXPECT_FALSE(report.tests[3].passed);
    EXPECT_NE(report.tests[3].message.find("vop.check: from gave nil, not a snapshot"), std::string::npos)
        << report.tests[3].message;
    EXPECT_TRUE(report.tests[4].passed) << report.tests[4].message;
}

// vop.run_until runs frames until the PC reaches a label, a watch stops
// them, or a bound; it says where and why.
TEST_F(FramesScript, RunUntilALabel) {
    const ScriptReport report = run(R"lua(
test("reached", function()
  local s = vop.run_until("player::hit")
  expect_eq(s.reason, "reached")
  expect_eq(s.pc, vop.label("player::hit"))
  expect_eq(s.frames, 1)
  expect(s.where:find("^%$8000 %(player::hit, .*labels%.s:37%)$"), s.where)
  expect_eq(vop.read("lives"), 3, "stopped before the routine ran")
  expect(vop.read(s.pc) ~= 2, "the stop byte put back")
end)
test("bounds", function()
  expect_eq(vop.run_until("main@over", {max_frames = 1}).reason, "max_frames")
  expect_eq(vop.run_until("main@over", {max_cycles = 1}).reason, "max_cycles")
  vop.on_write("lives", function(_, v) if v == 0 then return "stop" end end)
  local s = vop.run_until("main@over")
  expect_eq(s.reason, "watch")
  expect_eq(s.pc, vop.label("player::hit") + 2)
  expect_eq(vop.read("lives"), 0)
end)
test("errors", function()
  local ok, err = pcall(vop.run_until, "main", {frames = 1})
  expect(not ok and err:find("vop.run_until: unknown option 'frames' (max_frames, max_cycles)", 1, true), err)
  ok, err = pcall(vop.run_until, "main", {max_frames = 0})
  expect(not ok and err:find("vop.run_until: max_frames 0, not 1 or more", 1, true), err)
end)
)lua");
    ASSERT_EQ(report.tests.size(), 3u) << report.scriptError;
    for (const ScriptTest& t : report.tests) EXPECT_TRUE(t.passed) << t.name << ": " << t.message << " " << t.where;
}

// vop.on_exec: a function at each run of an instruction, in frames and in
// calls, every pass of a loop included; the instruction then runs as it
// would (stepped over), or the run stops before it.
TEST_F(FramesScript, ExecWatchesSeeEachInstructionRun) {
    const ScriptReport report = run(R"lua(
test("in frames", function()
  local lives = {}
  vop.on_exec("player::hit", function(address, opcode, cpu)
    expect_eq(address, vop.label("player::hit"))
    expect_eq(opcode, 0xC6)
    expect_eq(cpu.pc, address)
    lives[#lives + 1] = vop.read("lives")
  end)
  vop.frames(3)
  expect_eq(lives, {3, 2, 1})
  expect_eq(vop.read("lives"), 0, "each hit ran")
end)
test("a loop's every pass", function()
  local passes = 0
  vop.on_exec("main@wait", function() passes = passes + 1 end)
  vop.frames(1)
  expect(passes > 100, "passes " .. passes)
end)
test("a stop in a call", function()
  vop.on_exec("player::hit::done", function() return "stop" end)
  vop.write("lives", 5)
  local r = vop.call("player::hit")
  expect(r.stopped, "stopped")
  expect_eq(r.pc, vop.label("player::hit::done"))
  expect_eq(vop.stopped().access, "exec")
  expect_eq(vop.read(r.pc), 0x60, "the RTS put back")
end)
test("run_until past a watch", function()
  local n = 0
  vop.on_exec("main", function() n = n + 1 end)
  expect_eq(vop.run_until("main@over").reason, "reached")
  expect_eq(n, 3)
end)
)lua");
    ASSERT_EQ(report.tests.size(), 4u) << report.scriptError;
    for (const ScriptTest& t : report.tests) EXPECT_TRUE(t.passed) << t.name << ": " << t.message << " " << t.where;
}

// A run of no tests has passed nothing: a script error.
TEST_F(FramesScript, NoTestsIsAnError) {
    ScriptReport report = run("-- nothing yet\n");
    EXPECT_EQ(scriptExitCode(report), 2);
    EXPECT_EQ(report.scriptError, "no tests: the script registers none");
    options.filter = "zzz";
    report = run("test('a', function() end)\ntest('b', function() end)\n");
    EXPECT_EQ(scriptExitCode(report), 2);
    EXPECT_TRUE(report.tests.empty());
    EXPECT_EQ(report.scriptError, "no tests: none of the 2 tests' names holds 'zzz'");
}

// A module is a file of the script's folder itself, never a link's target.
TEST_F(FramesScript, RequireFollowsNoLink) {
    ASSERT_EQ(::mkdir("outside", 0700), 0);
    std::ofstream("outside/secret.lua") << "return {six = 6}";
    ASSERT_EQ(::symlink("outside/secret.lua", "sec.lua"), 0);
    std::ofstream("plain.lua") << "return {seven = 7}";
    const ScriptReport report = run(R"(
test("a link", function()
  local ok, err = pcall(require, "sec")
  expect(not ok, "a module through a link")
  expect(err:find("require: './sec.lua' is a link: a module is a file of the script's folder itself", 1, true), err)
end)
test("a file", function() expect_eq(require("plain").seven, 7) end)
)");
    ASSERT_EQ(report.tests.size(), 2u) << report.scriptError;
    for (const ScriptTest& t : report.tests) EXPECT_TRUE(t.passed) << t.name << ": " << t.message;
}

// A name is all of its string: one with a NUL is refused, not cut there
// (the file system would read "plain\0x" as plain.lua).
TEST_F(FramesScript, ANameWithANulIsRefused) {
    std::ofstream("plain.lua") << "return {seven = 7}";
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"require('plain\\0x')", "require: the name has a NUL byte after 'plain': no file is named so"},
        {"vop.save_png('shot\\0x')", "vop.save_png: the name has a NUL byte after 'shot': no file is named so"},
        {"vop.expect_picture('plain.lua\\0x')",
         "vop.expect_picture: the name has a NUL byte after 'plain.lua': no file is named so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const ScriptReport report = run(std::string("test('x', function() ") + c.body + " end)\n");
        ASSERT_EQ(report.tests.size(), 1u) << report.scriptError;
        EXPECT_FALSE(report.tests[0].passed);
        EXPECT_NE(report.tests[0].message.find(c.message), std::string::npos) << report.tests[0].message;
    }
    EXPECT_FALSE(std::filesystem::exists("shot.png"));
}

// Calls scriptRun directly, because run() would write the script and expect success. A missing
// file gives false and a message with the system's reason, not a report with a script error.
TEST_F(FramesScript, AScriptThatCannotBeReadIsSaid) {
    ScriptReport report;
    std::string error;
    const ScriptMachine machine = scriptHeadlessMachine();
    EXPECT_FALSE(scriptRun("missing.lua", machine, options, report, error));
    EXPECT_EQ(error, "cannot read --script file 'missing.lua': No such file or directory");
}

}  // namespace
