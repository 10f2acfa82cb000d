// A script's report, and how the tool says it: lines on standard error,
// TAP, JUnit XML, the exit code. It holds no Lua: it is only text of the
// tests run.
#pragma once
#include <string>
#include <vector>

struct ScriptTest {
    std::string name;
    bool passed = false;
    bool skipped = false;  // never run: the run reached its limit before it
    std::string message;  // why it failed
    std::string where;    // "tests.lua:41", when known
    double seconds = 0;
};

struct ScriptReport {
    std::vector<ScriptTest> tests;     // the ones run, in order
    std::vector<std::string> written;  // pictures vop.save_png wrote
    std::string scriptError;           // an error outside any test ("tests.lua:3: ..."), or no tests
    bool limitReached = false;         // the run's frames, the script's steps or the time ran out
    // Once reached, what ("the run reached its time limit of 600 seconds")
    // and where it was first reached ("tests.lua:41"; empty in a C function).
    std::string limit;
    std::string limitWhere;
    // A picture refused: vop.save_png over a reference or an input of the
    // run, or vop.expect_picture of a picture the run wrote.
    bool pictureRefused = false;
};

// 0 when every test passed, 1 when one failed, 2 for a script error or a
// picture refused, 3 when the run hit its limit.
int scriptExitCode(const ScriptReport& report);
// A line per test ("ok 3 name", "FAIL 4 name: why at tests.lua:41") and a
// summary, as the tool says them on standard error.
std::vector<std::string> scriptReportLines(const ScriptReport& report);
// The report as TAP (version 13): a plan, then "ok N name" or "not ok N
// name" with the failure as a diagnostic.
std::string scriptTap(const ScriptReport& report);
// The report as a JUnit XML file of one test suite named after the script:
// a test case per test, with its time, and a failure with message and
// place for each that failed; a script error is a failed case of its own.
std::string scriptJunit(const ScriptReport& report, const std::string& suite);
