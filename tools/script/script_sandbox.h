// The script's Lua state and what it may reach: its memory bounded, the
// base library but what reaches files, string, table, math, utf8, os.clock
// alone, load of text only, and require of the modules of the script's own
// folder.
#pragma once
#include <cstddef>

#include "tools/script/script_state.h"

struct lua_State;
struct luaL_Reg;

// The most a script or a module may hold, in bytes.
constexpr size_t kScriptFileLimit = size_t(4) << 20;

// A state whose allocations are counted and bounded in memory; null when
// even that fails.
lua_State* scriptNewState(ScriptMemory& memory);
// The libraries and the globals, the test functions given among them.
void scriptOpenSandbox(lua_State* L, ScriptRunner& r, const luaL_Reg* tests);
