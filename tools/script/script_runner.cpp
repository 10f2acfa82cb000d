#include "tools/script/script_runner.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "driver/files.h"
#include "driver/machine.h"
#include "tools/files/message_text.h"
#include "tools/script/frames_script.h"
#include "tools/script/script_binding.h"
#include "tools/script/script_sandbox.h"
#include "tools/script/script_vop_api.h"
#include "tools/script/script_watch.h"

namespace {

constexpr int kStepsPerHook = 10000;

// ---- limits: the one error value of a limit

const char kLimitKey = 0;

bool isLimit(lua_State* L, int index) {
    index = lua_absindex(L, index);
    scriptPushLimit(L);
    const bool limit = lua_rawequal(L, index, -1);
    lua_pop(L, 1);
    return limit;
}

// The nearest line of the script from level on ("tests.lua:41"), or empty.
std::string scriptLine(lua_State* L, int level) {
    lua_Debug ar;
    for (; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) continue;
        return std::string(ar.short_src) + ":" + std::to_string(ar.currentline);
    }
    return {};
}

// A hook has no upvalue: the run is in the state's extra space.
ScriptRunner& hookRunner(lua_State* L) { return **static_cast<ScriptRunner**>(lua_getextraspace(L)); }

void countSteps(lua_State* L, lua_Debug*);

// The first limit reached is the run's: said, with the line it was reached
// at, and from now on the hook raises it at every instruction, so no pcall
// can go on past it (the sandbox has no coroutines, so no other thread).
void reachLimit(lua_State* L, ScriptRunner& r, const std::string& what, int level) {
    if (r.limited) return;
    r.limited = true;
    ScriptReport& report = *r.report;
    report.limitReached = true;
    report.limit = what;
    report.limitWhere = scriptLine(L, level);
    lua_sethook(L, countSteps, LUA_MASKCOUNT, 1);
}

// The test's own limit ends the test alone, held as the run's is until the
// test is over.
void reachTestLimit(lua_State* L, ScriptRunner& r, const std::string& what, int level) {
    if (r.limited || r.testLimited) return;
    r.testLimited = true;
    r.testLimit = what;
    r.testLimitWhere = scriptLine(L, level);
    lua_sethook(L, countSteps, LUA_MASKCOUNT, 1);
}

// Called by Lua itself, between its instructions: raised in Lua's way.
void countSteps(lua_State* L, lua_Debug*) {
    ScriptRunner& r = hookRunner(L);
    if (!r.limited && !r.testLimited) {
        r.steps += kStepsPerHook;
        const std::string steps =
            r.steps > r.options->stepLimit ? std::to_string(r.options->stepLimit) + " Lua steps" : std::string();
        if (!steps.empty() && r.inTest)
            reachTestLimit(L, r, "the test reached its limit of " + steps + " (a Lua loop that runs no frames)", 0);
        else if (!steps.empty())
            reachLimit(L, r, "the run reached its limit of " + steps, 0);
        else if (scriptTimeUp(r))
            reachLimit(L, r, scriptTimeLimitText(r), 0);
        else
            return;
    }
    scriptPushLimit(L);
    lua_error(L);
}

// ---- the script's functions for tests

int testRegister(lua_State* L, ScriptRunner&) {
    argString(L, 1);
    argType(L, 2, LUA_TFUNCTION);
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_tests");
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, 2);
    lua_rawseti(L, -2, lua_Integer(lua_rawlen(L, -2) + 1));
    return 0;
}

int expect(lua_State* L, ScriptRunner& r) {
    argAny(L, 1);
    const std::string message = argOptText(L, 2, "expectation failed");
    if (!lua_toboolean(L, 1)) scriptFail(L, r, message.empty() ? "expectation failed" : message);
    return 0;
}

// Where two values first differ: the key's path from the top ("[2].x"),
// and each value as a message shows it.
struct Difference {
    std::string path;
    std::string expected;
    std::string got;
};

// A key as it is written in Lua: .name, ["a b"], [2].
std::string keyText(lua_State* L, int index) {
    const bool text = lua_type(L, index) == LUA_TSTRING;
    const std::string key = scriptStringAt(L, index);
    bool name = text && !key.empty() && !std::isdigit(static_cast<unsigned char>(key[0]));
    for (char c : key) name = name && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    std::string written(name ? "." : "[");
    written += name ? key : scriptShown(L, index, text);
    if (!name) written += ']';
    return written;
}

// Tables are the same when their keys and values are, deeply; tables
// nested deeper than this (a cycle) only when they are the same table.
constexpr int kDeepest = 100;

// Compared raw (no metamethod of the script's tables runs): the array's
// keys in order first, then the others of the expected table, then those
// only the table got has.
bool sameDeeply(lua_State* L, int got, int expected, Difference& d, int depth) {
    got = lua_absindex(L, got);
    expected = lua_absindex(L, expected);
    if (lua_rawequal(L, got, expected)) return true;
    if (lua_type(L, got) != LUA_TTABLE || lua_type(L, expected) != LUA_TTABLE || depth >= kDeepest ||
        !lua_checkstack(L, 6)) {
        d.expected = scriptShown(L, expected, true);
        d.got = scriptShown(L, got, true);
        return false;
    }
    const lua_Integer length = lua_Integer(lua_rawlen(L, expected));
    for (lua_Integer i = 1; i <= length; ++i) {
        lua_rawgeti(L, got, i);
        lua_rawgeti(L, expected, i);
        const bool same = sameDeeply(L, -2, -1, d, depth + 1);
        lua_pop(L, 2);
        if (!same) {
            char index[32];
            std::snprintf(index, sizeof index, "[%lld]", (long long)i);
            d.path.insert(0, index);
            return false;
        }
    }
    lua_pushnil(L);
    while (lua_next(L, expected)) {
        if (lua_isinteger(L, -2) && lua_tointeger(L, -2) >= 1 && lua_tointeger(L, -2) <= length) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushvalue(L, -2);
        lua_rawget(L, got);
        if (!sameDeeply(L, -1, -2, d, depth + 1)) {
            d.path.insert(0, keyText(L, -3));
            lua_pop(L, 3);
            return false;
        }
        lua_pop(L, 2);
    }
    lua_pushnil(L);
    while (lua_next(L, got)) {
        lua_pushvalue(L, -2);
        if (lua_rawget(L, expected) == LUA_TNIL) {
            d.path = keyText(L, -3);
            d.expected = "nil";
            d.got = scriptShown(L, -2, true);
            lua_pop(L, 3);
            return false;
        }
        lua_pop(L, 2);
    }
    return true;
}

int expectEq(lua_State* L, ScriptRunner& r) {
    argAny(L, 2);
    Difference d;
    if (sameDeeply(L, 1, 2, d, 0)) return 0;
    const std::string message = argOptText(L, 3, "");
    std::string place;
    if (!d.path.empty()) place = "key " + (d.path[0] == '.' ? d.path.substr(1) : d.path) + ": ";
    scriptFail(L, r, (message.empty() ? "" : message + ": ") + place + "expected " + d.expected + ", got " + d.got);
}

const luaL_Reg kTests[] = {
    {"test", scriptGuarded<testRegister>},
    {"expect", scriptGuarded<expect>},
    {"expect_eq", scriptGuarded<expectEq>},
    {nullptr, nullptr},
};

// ---- the tests run

// A text the report keeps, charged to the script's memory: cut to what is
// left of it, and said so.
std::string kept(ScriptRunner& r, const char* text, size_t size) {
    ScriptMemory& memory = r.memory;
    if (scriptCharge(memory, size)) return std::string(text, size);
    static const std::string cut = "... (cut: the script's memory limit)";
    const size_t room = memory.limit > memory.used ? memory.limit - memory.used : 0;
    std::string out = room > cut.size() ? std::string(text, std::min(size, room - cut.size())) + cut : cut;
    memory.used += out.size();
    return out;
}
std::string kept(ScriptRunner& r, const std::string& text) { return kept(r, text.data(), text.size()); }

// An error object's __tostring, called outside vop's functions and
// protected: nil when there is none or it fails.
int errorText(lua_State* L) {
    if (luaL_getmetafield(L, 1, "__tostring") == LUA_TNIL) return 0;
    lua_pop(L, 1);
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// What an error value says, and where when it knows.
void describeValue(lua_State* L, ScriptRunner& r, ScriptTest& test) {
    if (isLimit(L, -1)) {
        test.message = kept(r, r.limited ? r.report->limit : r.testLimit);
        test.where = r.limited ? r.report->limitWhere : r.testLimitWhere;
        return;
    }
    if (lua_istable(L, -1)) {
        scriptRawField(L, -1, "vop_failure");
        scriptRawField(L, -2, "vop_where");
        const bool failure = lua_type(L, -2) == LUA_TSTRING;
        size_t size = 0;
        if (failure) {
            const char* message = lua_tolstring(L, -2, &size);
            test.message = kept(r, message, size);
        }
        if (failure && lua_type(L, -1) == LUA_TSTRING) {
            const char* where = lua_tolstring(L, -1, &size);
            test.where = kept(r, where, size);
        }
        lua_pop(L, 2);
        if (failure) return;
    }
    size_t size = 0;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        const char* text = lua_tolstring(L, -1, &size);
        test.message = kept(r, text, size);
        return;
    }
    if (lua_isnil(L, -1)) {
        test.message = "an error with no message";
        return;
    }
    lua_pushcfunction(L, errorText);
    lua_pushvalue(L, -2);
    if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TSTRING) {
        const char* said = lua_tolstring(L, -1, &size);
        test.message = kept(r, said, size);
    } else {
        test.message = std::string("an error object of type ") + luaL_typename(L, -2);
    }
    lua_pop(L, 1);
}

// A failure always says something.
void describe(lua_State* L, ScriptRunner& r, ScriptTest& test) {
    describeValue(L, r, test);
    if (test.message.empty()) test.message = "an error with no message";
}

// A test's start, inside its protection (a table made outside it could
// fail with nothing to catch it): no stubs, no watches, then the test's
// function.
int startTest(lua_State* L) {
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_watches");
    lua_call(L, 0, 0);
    return 0;
}

void runTests(lua_State* L, ScriptRunner& r) {
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_tests");
    const lua_Integer count = lua_Integer(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        lua_rawgeti(L, -1, 1);
        size_t size = 0;
        const char* name = lua_tolstring(L, -1, &size);
        if (!r.options->filter.empty() && std::string_view(name, size).find(r.options->filter) == std::string::npos) {
            r.memory.used += sizeof(std::string);
            r.leftOut.push_back(kept(r, name, size));
            lua_pop(L, 2);
            continue;
        }
        ScriptTest test;
        // Held however little is left: a test's few bytes are what its
        // registration already cost.
        r.memory.used += sizeof test;
        test.name = kept(r, name, size);
        lua_pop(L, 1);
        // Past the run's limit a test is not run, and said so: the report
        // counts every test the run had.
        if (r.report->limitReached) {
            test.skipped = true;
            test.message = "not run: " + r.report->limit;
            r.report->tests.push_back(std::move(test));
            lua_pop(L, 1);
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        r.frame = 0;
        r.cycles = 0;
        r.busy = 0;
        r.inStub = false;
        r.inTest = true;
        r.testRunCycles = 0;
        r.steps = 0;
        if (!r.machine->powerOn(r.machine->user, error)) {
            test.message = kept(r, "cannot start the image: " + error);
        } else {
            lua_pushcfunction(L, startTest);
            lua_rawgeti(L, -2, 2);
            if (lua_pcall(L, 1, 0, 0) == LUA_OK) {
                test.passed = true;
            } else {
                describe(L, r, test);
                lua_pop(L, 1);
            }
        }
        r.inTest = false;
        scriptWatchesClear();
        if (r.testLimited) {
            r.testLimited = false;
            if (!r.limited) lua_sethook(L, countSteps, LUA_MASKCOUNT, kStepsPerHook);
        }
        test.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.report->tests.push_back(std::move(test));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // A run of no tests has shown nothing to pass.
    if (!r.report->tests.empty() || r.report->limitReached) return;
    if (count == 0)
        r.report->scriptError = "no tests: the script registers none";
    else if (count == 1)
        r.report->scriptError =
            "no tests: the name of the script's one test does not hold " + messageQuoted(r.options->filter);
    else
        r.report->scriptError = "no tests: none of the " + std::to_string(count) + " tests' names holds " +
                                messageQuoted(r.options->filter);
}

}  // namespace

void scriptPushLimit(lua_State* L) { lua_rawgetp(L, LUA_REGISTRYINDEX, &kLimitKey); }

void scriptRaiseLimit(lua_State* L, ScriptRunner& r, const std::string& what) {
    reachLimit(L, r, what, 1);
    scriptPushLimit(L);
    throw ScriptRaised{};
}

namespace {
uint64_t runCyclesLeft(const ScriptRunner& r) {
    const uint64_t budget = uint64_t(r.options->frameLimit) * currentMachine->frameCycles;
    return budget > r.runCycles ? budget - r.runCycles : 0;
}
uint64_t testCyclesLeft(const ScriptRunner& r) {
    if (!r.options->testFrameLimit || !r.inTest) return UINT64_MAX;
    const uint64_t budget = uint64_t(r.options->testFrameLimit) * currentMachine->frameCycles;
    return budget > r.testRunCycles ? budget - r.testRunCycles : 0;
}
}  // namespace

uint64_t scriptCyclesLeft(const ScriptRunner& r) { return std::min(runCyclesLeft(r), testCyclesLeft(r)); }

void scriptRaiseCyclesLimit(lua_State* L, ScriptRunner& r) {
    if (runCyclesLeft(r) <= testCyclesLeft(r)) scriptRaiseLimit(L, r, scriptFramesLimitText(r));
    reachTestLimit(L, r,
                   "the test reached its limit of " + std::to_string(r.options->testFrameLimit) + " frames (" +
                       std::to_string(currentMachine->frameCycles) + " cycles each, of frames and calls)",
                   1);
    scriptPushLimit(L);
    throw ScriptRaised{};
}

bool scriptTimeUp(const ScriptRunner& r) { return r.timed && std::chrono::steady_clock::now() >= r.deadline; }

std::string scriptFramesLimitText(const ScriptRunner& r) {
    return "the run reached its limit of " + std::to_string(r.options->frameLimit) + " frames (" +
           std::to_string(currentMachine->frameCycles) + " cycles each, of frames and calls)";
}

std::string scriptTimeLimitText(const ScriptRunner& r) {
    char text[96];
    const double seconds = r.options->seconds;
    std::snprintf(text, sizeof text, "the run reached its time limit of %g second%s", seconds, seconds == 1 ? "" : "s");
    return text;
}

// An expectation ends its test with a table the runner knows.
void scriptFail(lua_State* L, ScriptRunner& r, const std::string& message) {
    if (!scriptFits(r.memory, message.size() + 1024)) {
        lua_pushliteral(L, "not enough memory");
        throw ScriptRaised{};
    }
    luaL_where(L, 1);
    std::string where = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (where.size() >= 2 && where.compare(where.size() - 2, 2, ": ") == 0) where.resize(where.size() - 2);
    scriptFailAt(L, r, message, where);
}

void scriptFailAt(lua_State* L, ScriptRunner& r, const std::string& message, const std::string& where) {
    if (!scriptFits(r.memory, message.size() + where.size() + 1024)) {
        lua_pushliteral(L, "not enough memory");
        throw ScriptRaised{};
    }
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, message.data(), message.size());
    lua_setfield(L, -2, "vop_failure");
    lua_pushlstring(L, where.data(), where.size());
    lua_setfield(L, -2, "vop_where");
    throw ScriptRaised{};
}

bool scriptRun(const std::string& path, const ScriptMachine& machine, const ScriptOptions& options,
               ScriptReport& report, std::string& error) {
    report = ScriptReport{};
    std::string text;
    int readError = 0;
    if (!fileReadWhole(path.c_str(), kScriptFileLimit, text, &readError)) {
        error = "cannot read --script file '" + path +
                "': " + (readError == kFileTooLarge ? std::string("larger than 4 MiB") : fileErrorText(readError));
        return false;
    }
    scriptRunText(text, path, machine, options, report);
    return true;
}

void scriptRunText(std::string_view text, const std::string& path, const ScriptMachine& machine,
                   const ScriptOptions& options, ScriptReport& report) {
    report = ScriptReport{};
    ScriptRunner r{};
    r.machine = &machine;
    r.options = &options;
    r.report = &report;
    r.memory.limit = options.memoryLimit;
    const size_t slash = path.rfind('/');
    r.folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    r.timed = options.seconds > 0;
    if (r.timed)
        r.deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(options.seconds));
    lua_State* L = scriptNewState(r.memory);
    if (!L) {
        report.scriptError = "no memory for the script";
        return;
    }
    *static_cast<ScriptRunner**>(lua_getextraspace(L)) = &r;
    scriptOpenSandbox(L, r, kTests);
    scriptOpenVop(L, r);
    lua_createtable(L, 0, 0);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLimitKey);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_tests");
    lua_sethook(L, countSteps, LUA_MASKCOUNT, kStepsPerHook);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (luaL_loadbufferx(L, text.data(), text.size(), ("@" + name).c_str(), "t") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
        ScriptTest outside;
        describe(L, r, outside);
        report.scriptError = outside.where.empty() ? outside.message : outside.where + ": " + outside.message;
    } else {
        runTests(L, r);
    }
    // Finalizers still run in the close, and may not run the machine.
    r.ended = true;
    lua_close(L);
}
