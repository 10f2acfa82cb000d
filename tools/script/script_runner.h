// The test runner: the script run once, then each test it registered from
// a fresh power-on; the run's limits (frames, Lua's steps, time), whose one
// error value only the runner makes and knows; and the failures the
// expectations end a test with.
#pragma once
#include <string>

#include "tools/script/script_state.h"

struct lua_State;

void scriptPushLimit(lua_State* L);
// Reached from a vop function, the line its caller's: raised as the
// binding raises.
[[noreturn]] void scriptRaiseLimit(lua_State* L, ScriptRunner& r, const std::string& what);
bool scriptTimeUp(const ScriptRunner& r);
// The cycles a run of the machine may take now: what is left of the run's
// frames and of the test's. Past them, scriptRaiseCyclesLimit raises the
// one that is reached (the test's ends the test only).
uint64_t scriptCyclesLeft(const ScriptRunner& r);
[[noreturn]] void scriptRaiseCyclesLimit(lua_State* L, ScriptRunner& r);
std::string scriptFramesLimitText(const ScriptRunner& r);
std::string scriptTimeLimitText(const ScriptRunner& r);

// Ends the running test with the message, at the caller's line.
[[noreturn]] void scriptFail(lua_State* L, ScriptRunner& r, const std::string& message);
// The same at a line already known ("tests.lua:12", or empty).
[[noreturn]] void scriptFailAt(lua_State* L, ScriptRunner& r, const std::string& message, const std::string& where);
