// How the script's functions meet Lua: each reaches the run's state as its
// one upvalue (a light userdata, set with scriptSetFunctions), reads its
// arguments with the arg* functions, and raises its errors through a
// boundary (scriptGuarded).
//
// The argument checks are our own, not luaL_check*: this Lua is built as C,
// and raises its errors with longjmp, which would jump over the C++ frames
// of a vop function and skip their destructors (the stop bytes of stubs
// put back, strings freed). Lua built as C++ would unwind them, but the
// tool links the system's C Lua, and the checks' messages ("argument 1: an
// integer expected, got string") are the tool's output, unlike Lua's own.
// So the functions raise a C++ exception instead, with the error value
// pushed; the boundary around each lets it unwind them, then raises the
// value in Lua's way. Inside them nothing may raise in Lua's way: arguments
// are read by the arg* functions below, tables raw, and no metamethod runs.
#pragma once
#include <lua.hpp>

#include <new>
#include <string>

#include "tools/script/script_runner.h"
#include "tools/script/script_state.h"

struct ScriptRaised {};

[[noreturn]] void scriptRaise(lua_State* L, const char* message);
[[noreturn]] __attribute__((format(printf, 2, 3))) void scriptRaisef(lua_State* L, const char* format, ...);

inline ScriptRunner& scriptRunnerOf(lua_State* L) {
    return *static_cast<ScriptRunner*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The functions into the table on top of the stack, the run as their upvalue.
void scriptSetFunctions(lua_State* L, const luaL_Reg* functions, ScriptRunner& r);

using ScriptFunction = int (*)(lua_State* L, ScriptRunner& r);

template <ScriptFunction F>
int scriptGuarded(lua_State* L) {
    ScriptRunner& r = scriptRunnerOf(L);
    // Once reached, a limit holds for every call, made from Lua or from C.
    if (r.limited || r.testLimited) {
        scriptPushLimit(L);
        return lua_error(L);
    }
    if (r.ended) {
        lua_pushliteral(L, "vop: the tests are over");
        return lua_error(L);
    }
    // Past the bound (a reserve used), garbage is collected first, as Lua
    // does before it fails; Lua's own message, which it keeps made, is
    // pushed without allocating.
    ScriptMemory& memory = r.memory;
    if (memory.used > memory.limit) lua_gc(L, LUA_GCCOLLECT);
    if (memory.used > memory.limit) {
        lua_pushliteral(L, "not enough memory");
        return lua_error(L);
    }
    const bool outer = memory.inVop;
    memory.inVop = true;
    int results = 0;
    bool raised = false;
    try {
        results = F(L, r);
    } catch (const ScriptRaised&) {
        raised = true;
    } catch (const std::bad_alloc&) {
        lua_pushliteral(L, "not enough memory");
        raised = true;
    }
    memory.inVop = outer;
    if (raised) return lua_error(L);
    return results;
}

// The script's own Lua, called from a vop function, allocates within the
// bound: its memory errors are caught by the call, not by longjmp past us.
int scriptProtectedCall(lua_State* L, ScriptRunner& r, int arguments, int results);

// What a value given was, for a message: a number as given, else its type.
std::string scriptGiven(lua_State* L, int index);
// A value as a message shows it, without running a metamethod.
std::string scriptShown(lua_State* L, int index, bool quoted);
// An integer, or a float of an integer's value, as Lua's own functions
// take them; never a string.
bool scriptIntegerAt(lua_State* L, int index, lua_Integer& value);
// A string with its every byte: a NUL in it does not end it.
std::string scriptStringAt(lua_State* L, int index);
// A table's field, read raw: no metamethod runs.
int scriptRawField(lua_State* L, int index, const char* name);

[[noreturn]] void argFault(lua_State* L, int index, const char* wanted);
lua_Integer argInteger(lua_State* L, int index);
lua_Integer argOptInteger(lua_State* L, int index, lua_Integer otherwise);
const char* argString(lua_State* L, int index, size_t* length = nullptr);
const char* argOptString(lua_State* L, int index, const char* otherwise);
std::string argOptText(lua_State* L, int index, const char* otherwise);
// A name of a file (a module, a picture): all of the string, and refused
// with a NUL in it, which the file system would take as its end.
std::string argName(lua_State* L, int index, const char* what);
void argType(lua_State* L, int index, int type);
void argAny(lua_State* L, int index);

// A table the script gave holds no key but the names (a misspelt one
// would be ignored, and the test pass with the value unset): "what 'acc'
// (a, x, y, p, s, pc)". Keys are read raw, without converting them.
void scriptOnlyKeys(lua_State* L, int index, const char* what, const char* const* names, size_t count);

// The field of a table the script gave, on top of the stack: named in the
// messages, as it has no argument number.
lua_Integer fieldInteger(lua_State* L, const char* name);
uint8_t fieldByte(lua_State* L, const char* name);
