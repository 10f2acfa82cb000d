/*
 * Reads and checks what a script hands to a vop function, and turns a bad value into an error the
 * script sees. The checks end in scriptRaise, which leaves the message on the Lua stack and throws
 * ScriptRaised; scriptGuarded catches it once the C++ frames are unwound and raises the message in
 * Lua's way. So the checks belong only in functions run through that boundary. Types are tested
 * before any conversion, since Lua would otherwise take the string "12" for a number.
 */
#include "tools/script/script_binding.h"

#include <cstdarg>
#include <cstdio>

[[noreturn]] void scriptRaise(lua_State* L, const char* message) {
    // Level 1 is the caller of the running function, so the message begins with the script's own
    // file and line.
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    throw ScriptRaised{};
}

void scriptRaisef(lua_State* L, const char* format, ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    // Ends the list before scriptRaise, which throws and never comes back here. A text past 511
    // bytes is cut by vsnprintf.
    va_end(arguments);
    scriptRaise(L, message);
}

void scriptSetFunctions(lua_State* L, const luaL_Reg* functions, ScriptRunner& r) {
    lua_pushlightuserdata(L, &r);
    luaL_setfuncs(L, functions, 1);
}

int scriptProtectedCall(lua_State* L, ScriptRunner& r, int arguments, int results) {
    ScriptMemory& memory = r.memory;
    // The old value is put back, not simply true, so nested calls unwind in step. On failure the
    // stack holds one error value, whatever results asked for.
    const bool outer = memory.inVop;
    memory.inVop = false;
    const int status = lua_pcall(L, arguments, results, 0);
    memory.inVop = outer;
    return status;
}

std::string scriptGiven(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return luaL_typename(L, index);
    char text[64];
    if (lua_isinteger(L, index))
        std::snprintf(text, sizeof text, "%lld", (long long)lua_tointeger(L, index));
    else
        std::snprintf(text, sizeof text, "%.14g", lua_tonumber(L, index));
    return text;
}

std::string scriptShown(lua_State* L, int index, bool quoted) {
    switch (lua_type(L, index)) {
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER: return scriptGiven(L, index);
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            const std::string s(text, length);
            return quoted ? "\"" + s + "\"" : s;
        }
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "%s: %p", luaL_typename(L, index), lua_topointer(L, index));
            return text;
        }
    }
}

bool scriptIntegerAt(lua_State* L, int index, lua_Integer& value) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    int exact = 0;
    // 3.0 gives 3 with exact set; 2.5 leaves exact 0 and is refused.
    value = lua_tointegerx(L, index, &exact);
    return exact != 0;
}

std::string scriptStringAt(lua_State* L, int index) {
    size_t length = 0;
    // Turns a number into a string in its stack slot, and gives null for a table or nil, which
    // becomes an empty string.
    const char* text = lua_tolstring(L, index, &length);
    return text ? std::string(text, length) : std::string();
}

int scriptRawField(lua_State* L, int index, const char* name) {
    // Fixed before the push: -1 would afterwards mean the name, not the table.
    index = lua_absindex(L, index);
    lua_pushstring(L, name);
    return lua_rawget(L, index);
}

void scriptOnlyKeys(lua_State* L, int index, const char* what, const char* const* names, size_t count) {
    index = lua_absindex(L, index);
    lua_pushnil(L);
    while (lua_next(L, index)) {
        // Drops the value but keeps the key, which lua_next needs to find the next one.
        lua_pop(L, 1);
        const bool named = lua_type(L, -1) == LUA_TSTRING;
        bool known = false;
        if (named) {
            // Read only when already a string: converting a number key in place would confuse
            // lua_next.
            const std::string key = scriptStringAt(L, -1);
            for (size_t i = 0; i < count && !known; ++i) known = key == names[i];
        }
        if (known) continue;
        std::string list;
        for (size_t i = 0; i < count; ++i) list.append(i ? ", " : "").append(names[i]);
        const std::string key = named ? scriptStringAt(L, -1) : scriptShown(L, -1, false);
        scriptRaisef(L, named ? "%s '%s' (%s)" : "%s %s (%s)", what, key.c_str(), list.c_str());
    }
}

void argFault(lua_State* L, int index, const char* wanted) {
    scriptRaisef(L, "argument %d: %s expected, got %s", index, wanted, scriptGiven(L, index).c_str());
}
lua_Integer argInteger(lua_State* L, int index) {
    lua_Integer value = 0;
    if (!scriptIntegerAt(L, index, value)) argFault(L, index, "an integer");
    return value;
}
lua_Integer argOptInteger(lua_State* L, int index, lua_Integer otherwise) {
    return lua_isnoneornil(L, index) ? otherwise : argInteger(L, index);
}
const char* argString(lua_State* L, int index, size_t* length) {
    if (lua_type(L, index) != LUA_TSTRING) argFault(L, index, "a string");
    // The pointer is Lua's own memory, good only while the string stays on the stack.
    return lua_tolstring(L, index, length);
}
const char* argOptString(lua_State* L, int index, const char* otherwise) {
    return lua_isnoneornil(L, index) ? otherwise : argString(L, index);
}
std::string argOptText(lua_State* L, int index, const char* otherwise) {
    if (lua_isnoneornil(L, index)) return otherwise;
    argString(L, index);
    return scriptStringAt(L, index);
}
std::string argName(lua_State* L, int index, const char* what) {
    argString(L, index);
    std::string name = scriptStringAt(L, index);
    const size_t nul = name.find('\0');
    if (nul != std::string::npos)
        scriptRaisef(L, "%s: the name has a NUL byte after '%s': no file is named so", what,
                     name.substr(0, nul).c_str());
    return name;
}
void argType(lua_State* L, int index, int type) {
    if (lua_type(L, index) != type) argFault(L, index, lua_typename(L, type));
}
void argAny(lua_State* L, int index) {
    // An explicit nil passes; only an absent argument fails.
    if (lua_isnone(L, index)) argFault(L, index, "a value");
}

lua_Integer fieldInteger(lua_State* L, const char* name) {
    lua_Integer value = 0;
    if (!scriptIntegerAt(L, -1, value))
        scriptRaisef(L, "%s: an integer expected, got %s", name, scriptGiven(L, -1).c_str());
    return value;
}
uint8_t fieldByte(lua_State* L, const char* name) {
    const lua_Integer v = fieldInteger(L, name);
    // Checked before narrowing, which would turn 256 into 0 and -1 into 255.
    if (v < 0 || v > 0xFF) scriptRaisef(L, "%s: %lld is not a byte", name, (long long)v);
    return uint8_t(v);
}
