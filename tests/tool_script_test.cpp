// vopframes --script as a CI job runs it: the results on standard error or
// as TAP, the exit code, and the JUnit report read back by a strict parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "tool_run.h"

#ifdef VOP_FRAMES_TOOL

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ToolScript : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

const std::string labels = quotedCartridge("labels.nes");

const char* const kScript = R"(
test("lives go", function()
  vop.frames(2)
  expect_eq(vop.read("lives"), 1)
end)
test("a wrong <score> & more", function()
  vop.frames(1)
  expect_eq(vop.read("score"), 20, "score")
end)
test("hit by label", function()
  vop.write("lives", 2)
  expect_eq(vop.call("player::hit").cycles, 24)
end)
)";

TEST_F(ToolScript, ResultsExitCodeAndJunit) {
    std::ofstream("t.lua") << kScript;
    FramesToolRun run = runFramesTool(labels + " --script t.lua --junit report.xml");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(contains(run.err, "vopframes: ok 1 lives go\n")) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: FAIL 2 a wrong <score> & more: score: expected 20, got 10 at t.lua:8\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: ok 3 hit by label\n")) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: 3 tests, 2 passed, 1 failed\n")) << run.err;

    // Python's parser refuses anything that is not well-formed XML.
    const std::string check =
        "python3 -c \"import xml.etree.ElementTree as E; s = E.parse('report.xml').getroot().find('testsuite'); "
        "c = s.findall('testcase'); f = c[1].find('failure'); "
        "assert s.get('tests') == '3' and s.get('failures') == '1', s.attrib; "
        "assert [x.get('name') for x in c] == ['lives go', 'a wrong <score> & more', 'hit by label']; "
        "assert f.get('message') == 'score: expected 20, got 10 at t.lua:8', f.attrib; "
        "assert c[0].find('failure') is None\"";
    EXPECT_EQ(std::system(check.c_str()), 0);

    run = runFramesTool(labels + " --script t.lua --tap --filter hit");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "TAP version 13\n1..1\nok 1 - hit by label\n");
}

// A script's frames and calls are counted as a plain run's instructions are.
TEST_F(ToolScript, CoverageCountsWhatTheScriptRan) {
    std::ofstream("hit.lua") << "test('hit', function()\n  vop.write('lives', 2)\n  vop.call('player::hit')\nend)\n";
    const FramesToolRun run = runFramesTool(labels + " --script hit.lua --coverage c.info");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = readFile("c.info");
    const std::string lcov(bytes.begin(), bytes.end());
    // labels.s: `dec lives` on line 37 ran once, the macro on 38 its 4
    // instructions; `reset` (47) never ran, as no frame did.
    EXPECT_TRUE(contains(lcov, "DA:37,1\nDA:38,4\n")) << lcov;
    EXPECT_TRUE(contains(lcov, "DA:47,0\n")) << lcov;
}

// A restored snapshot keeps the controllers the script holds: input_echo
// keeps each frame's buttons of port 1 at $0300 + frame.
TEST_F(ToolScript, ARestoreKeepsTheScriptsControllers) {
    std::ofstream("echo.lua") << R"(
local at30
test("take", function() vop.frames(30); at30 = vop.snapshot() end)
test("hold after a restore", function()
  vop.restore(at30)
  vop.buttons(1, "a")
  vop.buttons(2, "b")
  vop.frames(2)
  expect_eq(vop.read(0x300 + 32), 0x80, "port 1")
  expect_eq(vop.read(0x400 + 32), 0x40, "port 2")
end)
)";
    const FramesToolRun run = runFramesTool(quotedCartridge("input_echo.nes") + " --script echo.lua");
    EXPECT_EQ(run.status, 0) << run.err;
}

// A script's bytes reach the consumers of its report as they can take
// them: well-formed XML for xmllint, TAP whose every failure prove counts,
// and no terminal control on standard error or in TAP.
TEST_F(ToolScript, ReportsStayWellFormed) {
    std::ofstream("bytes.lua") << "test('ok', function() end)\n"
                                  "test('x # TODO', function() expect(false, 'a \\0 b') end)\n"
                                  "test('\x1b]0;title\x07 \xff\xfe', function() vop.save_png('\x1b[2J') end)\n";
    FramesToolRun run = runFramesTool(labels + " --script bytes.lua --junit report.xml");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: FAIL 2 x # TODO: a \\x00 b at bytes.lua:2\n")) << run.err;
    EXPECT_TRUE(contains(run.err,
                         "vopframes: FAIL 3 \\x1b]0;title\\x07 \\xff\\xfe: bytes.lua:3: vop.save_png: "
                         "'\\x1b[2J' is not a plain name"))
        << run.err;
    EXPECT_EQ(std::system("xmllint --noout report.xml"), 0);
    const std::vector<uint8_t> xml = readFile("report.xml");
    EXPECT_TRUE(contains(std::string(xml.begin(), xml.end()), ">a \\x00 b at bytes.lua:2</failure>"));

    run = runFramesTool(labels + " --script bytes.lua --tap");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_TRUE(contains(run.out, "\nnot ok 2 - x \\# TODO\n# a \\x00 b at bytes.lua:2\n")) << run.out;
    // prove reads the failure as one, not as a TODO that passes.
    if (std::system("command -v prove >/dev/null 2>&1") == 0) {
        std::ofstream("bytes.tap") << run.out;
        EXPECT_NE(std::system("prove --exec cat bytes.tap >prove.txt 2>&1"), 0);
    }

    // A syntax error's text is the script's too.
    std::ofstream("broken.lua") << "test('a', function() end)\nlocal s = \"\x1b]0;x\x07\n";
    run = runFramesTool(labels + " --script broken.lua --tap");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_TRUE(contains(run.out, "# broken.lua:2: unfinished string near '\"\\x1b]0;x\\x07'\n")) << run.out;
}

TEST_F(ToolScript, ScriptErrorsAndRefusals) {
    std::ofstream("bad.lua") << "test('x', function() end)\nerror('outside')\n";
    FramesToolRun run = runFramesTool(labels + " --script bad.lua");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: script error: bad.lua:2: outside")) << run.err;

    run = runFramesTool(labels + " --script missing.lua");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "cannot read --script file 'missing.lua'")) << run.err;

    run = runFramesTool(labels + " --script bad.lua --until-status");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "a stop condition does not go with --script")) << run.err;
    run = runFramesTool(labels + " --junit r.xml");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "--junit goes with --script")) << run.err;
}

// The run's wall clock: a loop in Lua ends with its reports, a pattern
// match that never comes back to Lua ends the process; both exit 3, said.
TEST_F(ToolScript, TheRunHasATimeLimit) {
    std::ofstream("spin.lua")
        << "test('spin', function()\n  while true do pcall(function() while true do end end) end\nend)\n";
    FramesToolRun run = runFramesTool(labels + " --script spin.lua --timeout 1 --junit r.xml");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: FAIL 1 spin: the run reached its time limit of 1 second at spin.lua:2\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: the run reached its time limit of 1 second, in test 1 at spin.lua:2\n"))
        << run.err;
    EXPECT_TRUE(std::filesystem::exists("r.xml"));

    std::ofstream("pattern.lua") << "test('pattern', function()\n"
                                    "  string.find(('a'):rep(30000), ('a*'):rep(30) .. 'b')\nend)\n";
    run = runFramesTool(labels + " --script pattern.lua --timeout 1 --junit p.xml");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(contains(run.err,
                         "vopframes: the run reached its time limit of 1 second inside one of Lua's own "
                         "functions, which does not come back (a pattern match?): it ends here, without "
                         "its reports\n"))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists("p.xml"));

    for (const char* bad : {"--timeout 0", "--timeout x", "--timeout 1000001"}) {
        run = runFramesTool(labels + " --script spin.lua " + bad);
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_TRUE(contains(run.err, "--timeout wants a whole number from 1 to 1000000")) << run.err;
    }
    run = runFramesTool(labels + " --timeout 5");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "--timeout goes with --script")) << run.err;
    run = runFramesTool("--help");
    EXPECT_TRUE(contains(run.out, "  --timeout SECONDS")) << run.out;
}

TEST_F(ToolScript, ARunOfNoTestsFails) {
    std::ofstream("empty.lua") << "-- tests to come\n";
    FramesToolRun run = runFramesTool(labels + " --script empty.lua");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: script error: no tests: the script registers none\n")) << run.err;
    std::ofstream("t.lua") << kScript;
    run = runFramesTool(labels + " --script t.lua --filter nothing");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: script error: no tests: none of the 3 tests' names holds 'nothing'\n"))
        << run.err;
}

// --test-frames bounds each test: the one that reaches it fails, the next
// runs with frames of its own; --frames stays the whole run's.
TEST_F(ToolScript, EachTestHasFramesOfItsOwn) {
    std::ofstream("t.lua") << "test('long', function()\n  vop.frames(10)\nend)\n"
                              "test('short', function() vop.frames(4) end)\ntest('third', function() end)\n";
    FramesToolRun run = runFramesTool(labels + " --script t.lua --test-frames 5");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err,
                         "vopframes: FAIL 1 long: the test reached its limit of 5 frames (30360 cycles "
                         "each, of frames and calls) at t.lua:2\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: ok 2 short\n")) << run.err;
    run = runFramesTool(labels + " --script t.lua --test-frames 20 --frames 12");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: SKIP 3 third: not run: the run reached its limit of 12 frames"))
        << run.err;
    run = runFramesTool(labels + " --test-frames 5");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "--test-frames goes with --script")) << run.err;
}

// --trace with --script: every frame and call of the script, but where
// vop.trace(false) turned it off; --trace-last keeps the last lines.
TEST_F(ToolScript, TheTraceFollowsTheScript) {
    std::ofstream("t.lua") << "test('traced', function() vop.write('lives', 5) vop.call('player::hit') end)\n"
                              "test('in part', function()\n"
                              "  expect_eq(vop.trace(false), true)\n"
                              "  vop.frames(1)\n"
                              "  vop.trace(true)\n"
                              "  vop.call('player::hit')\n"
                              "end)\n";
    FramesToolRun run = runFramesTool(labels + " --script t.lua --trace tr.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    std::ifstream trace("tr.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) lines.push_back(line);
    // player::hit's seven instructions, twice: none of the untraced frame.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0].rfind("8000  C6 00     DEC $00 = 05", 0), 0u) << lines[0];
    EXPECT_TRUE(contains(lines[0], "player::hit")) << lines[0];
    EXPECT_EQ(lines[13].rfind("800D  60        RTS", 0), 0u) << lines[13];
    EXPECT_EQ(lines[7].rfind("8000  C6 00", 0), 0u) << lines[7];

    run = runFramesTool(labels + " --script t.lua --trace last.txt --trace-last 2");
    EXPECT_EQ(run.status, 0) << run.err;
    std::ifstream last("last.txt");
    lines.clear();
    for (std::string line; std::getline(last, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("800D  60        RTS", 0), 0u) << lines[1];

    // Without a trace, vop.trace says there is none and the script runs the same.
    std::ofstream("none.lua") << "test('x', function() expect_eq(vop.trace(true), false) end)\n";
    run = runFramesTool(labels + " --script none.lua");
    EXPECT_EQ(run.status, 0) << run.err;
    run = runFramesTool(labels + " --script t.lua --trace - --tap");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "--trace - and --tap both write standard output")) << run.err;
    run = runFramesTool(labels + " --script t.lua --trace tr.txt --trace-frames 1-2");
    EXPECT_EQ(run.status, 2) << run.err;
}

// Watches on both machines: every data write of lives as the machine does
// it (the console's read-modify-write writes the old value first), a stop
// that ends the frames at the next instruction, a read range, and errors.
TEST_F(ToolScript, WatchesSeeAccessesAndStopTheRun) {
    std::ofstream("w.lua") << R"lua(
test("writes", function()
  local values = {}
  vop.on_write("lives", function(address, value, cpu)
    expect_eq(address, vop.label("lives"))
    expect(cpu.pc >= 0x8000, "the registers")
    if values[#values] ~= value then values[#values + 1] = value end
  end)
  vop.frames(2)
  expect_eq(values, {3, 2, 1})
end)
test("a stop", function()
  vop.on_write("lives", function(_, value) if value == 2 then return "stop" end end)
  vop.frames(10)
  local s = vop.stopped()
  expect_eq(s, {pc = vop.label("player::hit") + 2, address = vop.label("lives"), value = 2, access = "write"})
  expect_eq(vop.read("lives"), 2)
  expect(vop.read(s.pc) ~= 2, "the stop byte put back")
  vop.frames(1)
  expect_eq(vop.read("lives"), 1, "the run goes on from there")
end)
test("a watch that fails", function()
  vop.on_write("lives", function() error("boom", 0) end)
  vop.frames(2)
end)
test("no frames inside", function()
  vop.on_write("lives", function() vop.frames(1) end)
  vop.frames(2)
end)
test("none after its test", function()
  vop.frames(2)
  expect_eq(vop.stopped(), nil)
  expect_eq(vop.read("lives"), 1)
end)
)lua";
    FramesToolRun run = runFramesTool(labels + " --script w.lua");
    EXPECT_EQ(run.status, 1) << run.err;
    for (const char* line : {"ok 1 writes\n", "ok 2 a stop\n", "FAIL 3 a watch that fails: boom",
                             "FAIL 4 no frames inside: w.lua:27: vop.frames: not inside a stub's function (nor a "
                             "watch's)",
                             "ok 5 none after its test\n"})
        EXPECT_TRUE(contains(run.err, std::string("vopframes: ") + line)) << line << "\n" << run.err;
    // The labels game enables its NMI before the console's PPU takes the
    // write, so on the console machine its frames run no hit: calls there.
    std::ofstream("calls.lua") << R"lua(
test("reads in a range, in a call", function()
  local reads = 0
  vop.on_read({"lives", "score"}, function(address) reads = reads + 1 if address == vop.label("score") then return "stop" end end)
  vop.write("lives", 5)
  local r = vop.call("player::hit")
  expect(r.stopped, "the call stopped")
  expect_eq(r.pc, vop.label("player::hit") + 4)
  expect(reads >= 2, "lives and score read")
end)
test("exec in a call", function()
  local n = 0
  vop.on_exec("player::hit", function() n = n + 1 end)
  vop.write("lives", 5)
  vop.call("player::hit")
  vop.call("player::hit")
  expect_eq(n, 2)
  expect_eq(vop.read("lives"), 3)
end)
test("until the wait", function()
  expect_eq(vop.run_until("main@wait").pc, vop.label("main@wait"))
end)
test("a write's stop in a call", function()
  local values = {}
  vop.on_write("lives", function(_, value)
    values[#values + 1] = value
    if value == 4 then return "stop" end
  end)
  vop.write("lives", 5)
  local r = vop.call("player::hit")
  expect(r.stopped, "the call stopped")
  expect_eq(r.pc, vop.label("player::hit") + 2)
  expect_eq(values[#values], 4)
  expect_eq(vop.stopped().access, "write")
end)
)lua";
    for (const char* machine : {"vop", "nes"}) {
        SCOPED_TRACE(machine);
        run = runFramesTool(labels + " --script calls.lua --machine " + machine);
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

}  // namespace

#endif
