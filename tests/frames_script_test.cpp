// Test scripts in Lua on the labels cartridge, in process: each test from a
// fresh power-on, expectations and errors ending one test only, the game's
// routines called by label, and the sandbox.
#include <gtest/gtest.h>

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

class FramesScript : public ::testing::Test {
protected:
    void SetUp() override {
        scriptMachineImage = cartridgePath("labels.nes");
        std::string error;
        ASSERT_TRUE(debugFileRead(cartridgePath("labels.dbg"), debug, error)) << error;
        options.debug = &debug;
    }
    void TearDown() override { headlessStop(); }

    ScriptReport run(const std::string& text) {
        std::ofstream("tests.lua") << text;
        ScriptReport report;
        std::string error;
        const ScriptMachine machine = scriptHeadlessMachine();
        EXPECT_TRUE(scriptRun("tests.lua", machine, options, report, error)) << error;
        return report;
    }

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
)");
    ASSERT_EQ(report.tests.size(), 3u) << report.scriptError;
    EXPECT_TRUE(report.tests[0].passed) << report.tests[0].message;
    EXPECT_TRUE(report.tests[1].passed) << report.tests[1].message;
    EXPECT_FALSE(report.tests[2].passed);
    EXPECT_EQ(report.tests[2].message.rfind("$8029 did not return within 1000 cycles", 0), 0u)
        << report.tests[2].message;
}

// script_routines.nes: add_bonus adds bonus's A to score twice; bonus
// gives 7. A stub stands in for bonus for the rest of its test only.
// wait_tick returns once its NMI has counted a tick.
TEST_F(FramesScript, StubsStandInForRoutines) {
    scriptMachineImage = cartridgePath("script_routines.nes");
    std::string error;
    ASSERT_TRUE(debugFileRead(cartridgePath("script_routines.dbg"), debug, error)) << error;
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
    options.debug = nullptr;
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

// The demo after 30 frames: NMI on with 8 x 16 sprites ($A0), background
// and sprites shown ($1E), the figure in sprite 0 with its top-left at
// (124, 160), the palette it wrote in the vertical blank.
TEST_F(FramesScript, ThePpuAsData) {
    scriptMachineImage = cartridgePath("vopdemo.nes");
    options.debug = nullptr;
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

TEST_F(FramesScript, TheSandboxKeepsFilesAndCommandsOut) {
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
    ASSERT_EQ(report.tests.size(), 2u);
    EXPECT_TRUE(report.tests[0].passed);
    EXPECT_FALSE(report.tests[1].passed);

    options.frameLimit = 18000;
    options.stepLimit = 10'000'000;
    report = run("test('spin', function() while true do end end)\n");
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

TEST_F(FramesScript, AScriptThatCannotBeReadIsSaid) {
    ScriptReport report;
    std::string error;
    const ScriptMachine machine = scriptHeadlessMachine();
    EXPECT_FALSE(scriptRun("missing.lua", machine, options, report, error));
    EXPECT_EQ(error, "cannot read --script file 'missing.lua': No such file or directory");
}

}  // namespace
