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
std::string scriptFramesLimitText(const ScriptRunner& r);
std::string scriptTimeLimitText(const ScriptRunner& r);

// Ends the running test with the message, at the caller's line.
[[noreturn]] void scriptFail(lua_State* L, ScriptRunner& r, const std::string& message);
