// The call and stub traps: vop.frames and vop.call run the machine with the
// stop opcode at the addresses a run must stop at (each stub's routine, a
// call's return), and take the CPU's stops there: a stub returns at once
// with its result's registers, the call's return ends the call.
#pragma once
#include "tools/script/script_state.h"

struct lua_State;

// A stub's function runs in the middle of a frame or a call, and a
// finalizer at any allocation, in one too: nothing there may run the
// machine or take it as a whole.
void scriptNotInStub(lua_State* L, const ScriptRunner& r, const char* what);
// Held by the functions that run or take the machine, for their length.
// Only a memory error raised in Lua's way (no C++ unwinding) skips the
// count down: the machine is then refused for the rest of that test.
struct ScriptBusy {
    ScriptRunner& r;
    explicit ScriptBusy(ScriptRunner& runner) : r(runner) { ++r.busy; }
    ~ScriptBusy() { --r.busy; }
    ScriptBusy(const ScriptBusy&) = delete;
    ScriptBusy& operator=(const ScriptBusy&) = delete;
};

// vop.frames, vop.call, vop.stub and vop.calls.
int scriptFrames(lua_State* L, ScriptRunner& r);
int scriptCall(lua_State* L, ScriptRunner& r);
int scriptStub(lua_State* L, ScriptRunner& r);
int scriptCalls(lua_State* L, ScriptRunner& r);
// vop.run_until(where, {max_frames =, max_cycles =}).
int scriptRunUntil(lua_State* L, ScriptRunner& r);
