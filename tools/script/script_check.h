// Property tests: vop.check registers a test that runs a function many
// times, from one start, with values its generators (vop.gen) draw from a
// seeded sequence; a failing case is shrunk to the smallest that still
// fails, and said with the seed that repeats it.
#pragma once
#include "tools/script/script_state.h"

struct lua_State;

// vop.check and vop.gen into the vop table on top of the stack.
void scriptOpenCheck(lua_State* L, ScriptRunner& r);
