#include "tools/script/frames_script.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/files.h"
#include "driver/machine.h"
#include "driver/snapshot.h"
#include "memory/memory_map.h"
#include "ppu/ppu.h"
#include "tools/debug/debug_file.h"
#include "tools/files/message_text.h"
#include "tools/files/picture.h"
#include "tools/files/png_file.h"
#include "tools/input_script.h"
#include "video/memory_display.h"

namespace {

constexpr int kStepsPerHook = 10000;
constexpr size_t kModuleLimit = size_t(4) << 20;
constexpr uint16_t kCallReturn = kScriptCallReturn;
// An unknown opcode on VopNES's machine, a JAM on the console's: both stop.
constexpr uint8_t kStopOpcode = 0x02;
constexpr lua_Integer kDefaultCallCycles = 100000;

// A picture's file as the run met it: its folder and name, and the file
// itself once there is one. Two are the same when either matches, so that
// a name not made yet is the file it will be, and a link or a second name
// is the file it names.
struct PictureFile {
    std::string path;
    struct stat folder {};
    bool folderKnown = false;
    std::string name;
    struct stat file {};
    bool fileKnown = false;
};

// A long call runs in slices of this many cycles, the clock looked at
// between them; calls of fewer run in one.
constexpr int64_t kCallSlice = int64_t(1) << 20;

// A script's memory is bounded like its steps: past the bound an
// allocation fails, which Lua raises as "not enough memory". What the tool
// holds for the script outside Lua (snapshots, the report's texts) is
// charged to the same count.
//
// Lua raises that error with longjmp, which inside a vop function would
// skip its C++ destructors (the stop bytes of stubs put back, strings
// freed). So a vop function starts within the bound, and its own
// allocations may go past it by a reserve larger than any of them makes;
// larger texts are asked for first (fits).
constexpr size_t kVopReserve = size_t(4) << 20;
struct Memory {
    size_t used = 0;
    size_t limit = 0;
    bool inVop = false;  // a vop function's own code runs (not Lua it calls)
};

void* allocate(void* user, void* block, size_t old, size_t size) {
    Memory& memory = *static_cast<Memory*>(user);
    if (!block) old = 0;  // old then tells the kind of object, not a size
    if (size == 0) {
        std::free(block);
        memory.used -= old;
        return nullptr;
    }
    const size_t most = memory.limit + (memory.inVop ? kVopReserve : 0);
    if (size > old && memory.used + (size - old) > most) return nullptr;
    void* moved = std::realloc(block, size);
    if (moved) memory.used = memory.used - old + size;
    return moved;
}

bool fits(const Memory& memory, size_t bytes) { return bytes <= memory.limit && memory.used <= memory.limit - bytes; }

bool charge(Memory& memory, size_t bytes) {
    if (!fits(memory, bytes)) return false;
    memory.used += bytes;
    return true;
}

struct Runner {
    const ScriptMachine* machine;
    const ScriptOptions* options;
    ScriptReport* report;
    Memory* memory;
    std::string folder;
    uint64_t runCycles = 0;  // the whole run's, frames and calls: what frameLimit bounds
    uint32_t frame = 0;      // the test's
    uint64_t cycles = 0;     // the test's, frames and calls
    uint64_t steps = 0;
    bool timed = false;
    std::chrono::steady_clock::time_point deadline;
    bool limited = false;  // a limit was reached: nothing of the script runs on
    int busy = 0;          // vop functions that run or take the machine, running
    bool inStub = false;   // a stub's function runs: the machine is mid-run
    bool ended = false;    // the tests are over; finalizers may still run
    // Of the whole run: a picture written is never a reference, nor the
    // other way round, or a test would compare the frame with itself.
    std::vector<PictureFile> saved;
    std::vector<PictureFile> references;
};
Runner* runner = nullptr;  // one script at a time

// ---- raising errors
// Lua raises its errors with longjmp, which would skip the destructors of
// the C++ objects on the way. The functions the script calls raise a C++
// exception instead, with the error value pushed; a boundary around each
// (guarded) lets it unwind them, then raises the value in Lua's way. Inside
// them nothing may raise in Lua's way: arguments are read by the arg*
// functions below, tables raw, and no metamethod runs.
struct ScriptRaise {};

// Level 1 is the script's function that made the call, so the message starts with its "file:line:
// ". The text is left on top of the stack, where guarded expects it.
[[noreturn]] void raise(lua_State* L, const char* message) {
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
    throw ScriptRaise{};
}

// Messages longer than 511 bytes are cut.
[[noreturn]] __attribute__((format(printf, 2, 3))) int raisef(lua_State* L, const char* format, ...) {
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    raise(L, message);
}

void pushLimit(lua_State* L);

template <lua_CFunction F>
int guarded(lua_State* L) {
    // Once reached, a limit holds for every call, made from Lua or from C.
    if (runner->limited) {
        pushLimit(L);
        return lua_error(L);
    }
    if (runner->ended) {
        lua_pushliteral(L, "vop: the tests are over");
        return lua_error(L);
    }
    // Past the bound (a reserve used), garbage is collected first, as Lua
    // does before it fails; Lua's own message, which it keeps made, is
    // pushed without allocating.
    Memory& memory = *runner->memory;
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
        results = F(L);
    } catch (const ScriptRaise&) {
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
int protectedCall(lua_State* L, int arguments, int results) {
    Memory& memory = *runner->memory;
    const bool outer = memory.inVop;
    memory.inVop = false;
    const int status = lua_pcall(L, arguments, results, 0);
    memory.inVop = outer;
    return status;
}

// What a value given was, for a message: a number as given, else its type.
std::string given(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return luaL_typename(L, index);
    char text[64];
    if (lua_isinteger(L, index))
        std::snprintf(text, sizeof text, "%lld", (long long)lua_tointeger(L, index));
    else
        std::snprintf(text, sizeof text, "%.14g", lua_tonumber(L, index));
    return text;
}

// An integer, or a float of an integer's value, as Lua's own functions
// take them; never a string.
bool integerAt(lua_State* L, int index, lua_Integer& value) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    int exact = 0;
    value = lua_tointegerx(L, index, &exact);
    return exact != 0;
}

[[noreturn]] void argFault(lua_State* L, int index, const char* wanted) {
    raisef(L, "argument %d: %s expected, got %s", index, wanted, given(L, index).c_str());
}
lua_Integer argInteger(lua_State* L, int index) {
    lua_Integer value = 0;
    if (!integerAt(L, index, value)) argFault(L, index, "an integer");
    return value;
}
lua_Integer argOptInteger(lua_State* L, int index, lua_Integer otherwise) {
    return lua_isnoneornil(L, index) ? otherwise : argInteger(L, index);
}
const char* argString(lua_State* L, int index, size_t* length = nullptr) {
    if (lua_type(L, index) != LUA_TSTRING) argFault(L, index, "a string");
    return lua_tolstring(L, index, length);
}
const char* argOptString(lua_State* L, int index, const char* otherwise) {
    return lua_isnoneornil(L, index) ? otherwise : argString(L, index);
}
// A string with its every byte: a NUL in it does not end it.
std::string stringAt(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text ? std::string(text, length) : std::string();
}
std::string argOptText(lua_State* L, int index, const char* otherwise) {
    if (lua_isnoneornil(L, index)) return otherwise;
    argString(L, index);
    return stringAt(L, index);
}
void argType(lua_State* L, int index, int type) {
    if (lua_type(L, index) != type) argFault(L, index, lua_typename(L, type));
}
void argAny(lua_State* L, int index) {
    if (lua_isnone(L, index)) argFault(L, index, "a value");
}
// A table's field, read raw: no metamethod runs.
int rawField(lua_State* L, int index, const char* name) {
    index = lua_absindex(L, index);
    lua_pushstring(L, name);
    return lua_rawget(L, index);
}

// ---- failures: an expectation ends its test with a table the runner knows

[[noreturn]] void fail(lua_State* L, const std::string& message) {
    if (!fits(*runner->memory, message.size() + 1024)) {
        lua_pushliteral(L, "not enough memory");
        throw ScriptRaise{};
    }
    luaL_where(L, 1);
    std::string where = lua_tostring(L, -1);
    lua_pop(L, 1);
    if (where.size() >= 2 && where.compare(where.size() - 2, 2, ": ") == 0) where.resize(where.size() - 2);
    lua_createtable(L, 0, 2);
    lua_pushlstring(L, message.data(), message.size());
    lua_setfield(L, -2, "vop_failure");
    lua_pushlstring(L, where.data(), where.size());
    lua_setfield(L, -2, "vop_where");
    throw ScriptRaise{};
}

// ---- limits: the one error value of a limit, which only the runner makes
// and knows

const char kLimitKey = 0;

void pushLimit(lua_State* L) { lua_rawgetp(L, LUA_REGISTRYINDEX, &kLimitKey); }

bool isLimit(lua_State* L, int index) {
    index = lua_absindex(L, index);
    pushLimit(L);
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

void countSteps(lua_State* L, lua_Debug*);

// The first limit reached is the run's: said, with the line it was reached
// at, and from now on the hook raises it at every instruction, so no pcall
// can go on past it (the sandbox has no coroutines, so no other thread).
void reachLimit(lua_State* L, const std::string& what, int level) {
    if (runner->limited) return;
    runner->limited = true;
    ScriptReport& report = *runner->report;
    report.limitReached = true;
    report.limit = what;
    report.limitWhere = scriptLine(L, level);
    lua_sethook(L, countSteps, LUA_MASKCOUNT, 1);
}

// The count the run's machine keeps of its cycles, 0 where it keeps none.
uint64_t machineCycles() { return currentMachine->cycles ? currentMachine->cycles() : 0; }
// The cycles a run took since that count was `before`: the console's core
// counts them, overrun included; VopNES's charges its budget in cpuCyclesRun.
uint64_t cyclesSince(uint64_t before, uint64_t vopCycles) {
    return currentMachine->cycles ? currentMachine->cycles() - before : vopCycles;
}

std::string framesLimitText() {
    return "the run reached its limit of " + std::to_string(runner->options->frameLimit) + " frames (" +
           std::to_string(currentMachine->frameCycles) + " cycles each, of frames and calls)";
}

std::string timeLimitText() {
    char text[96];
    const double seconds = runner->options->seconds;
    std::snprintf(text, sizeof text, "the run reached its time limit of %g second%s", seconds, seconds == 1 ? "" : "s");
    return text;
}

bool timeUp() { return runner->timed && std::chrono::steady_clock::now() >= runner->deadline; }

// From a vop function: the line is its caller's.
[[noreturn]] void raiseLimit(lua_State* L, const std::string& what) {
    reachLimit(L, what, 1);
    pushLimit(L);
    throw ScriptRaise{};
}

// Called by Lua itself, between its instructions: raised in Lua's way.
void countSteps(lua_State* L, lua_Debug*) {
    if (!runner->limited) {
        runner->steps += kStepsPerHook;
        if (runner->steps > runner->options->stepLimit)
            reachLimit(L, "the run reached its limit of " + std::to_string(runner->options->stepLimit) + " Lua steps",
                       0);
        else if (timeUp())
            reachLimit(L, timeLimitText(), 0);
        else
            return;
    }
    pushLimit(L);
    lua_error(L);
}

// A value as a message shows it, without running a metamethod.
std::string shown(lua_State* L, int index, bool quoted) {
    switch (lua_type(L, index)) {
        case LUA_TNIL: return "nil";
        case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
        case LUA_TNUMBER: return given(L, index);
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

// ---- the script's functions

int testRegister(lua_State* L) {
    // Nothing of the test runs here. The pair {name, function} goes to the end of vop_tests, and
    // runTests takes it up once the whole script has been executed.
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

int expect(lua_State* L) {
    argAny(L, 1);
    const std::string message = argOptText(L, 2, "expectation failed");
    if (!lua_toboolean(L, 1)) fail(L, message.empty() ? "expectation failed" : message);
    return 0;
}

// Compared raw: a metamethod of the game's tests may not run here.
int expectEq(lua_State* L) {
    argAny(L, 2);
    if (lua_rawequal(L, 1, 2)) return 0;
    const std::string message = argOptText(L, 3, "");
    fail(L, (message.empty() ? "" : message + ": ") + "expected " + shown(L, 2, true) + ", got " + shown(L, 1, true));
}

int print(lua_State* L) {
    const int count = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) line += '\t';
        line += shown(L, i, false);
    }
    // To standard error, away from what the image prints on standard output.
    std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

int clock(lua_State* L) {
    lua_pushnumber(L, double(std::clock()) / CLOCKS_PER_SEC);
    return 1;
}

// Text only: a precompiled chunk can break the interpreter's invariants.
int loadText(lua_State* L) {
    size_t length = 0;
    const char* chunk = argString(L, 1, &length);
    // As in Lua's own load, a chunk without a name is named by its text.
    const char* name = argOptString(L, 2, chunk);
    if (luaL_loadbufferx(L, chunk, length, name, "t") != LUA_OK) {
        // The loader left its message on top; the nil goes beneath it, so that the script gets nil
        // and then the message.
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (!lua_isnoneornil(L, 4)) {
        lua_pushvalue(L, 4);
        // The first upvalue of a loaded chunk is _ENV, its table of globals. lua_setupvalue pops
        // the value only when it sets it; otherwise it has to be popped here.
        if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
}

// A module's text: a regular file of the folder itself, not a link's target.
// False with the reason: an errno value (ELOOP for a link), kFileNotRegular
// or kFileTooLarge.
bool readModule(const std::string& path, std::string& text, int& error) {
    const int fd = fileOpenRegular(path.c_str(), O_RDONLY | O_NOFOLLOW, &error);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > off_t(kModuleLimit)) {
        error = kFileTooLarge;
        ::close(fd);
        return false;
    }
    // One byte more than the size tells a file that grew.
    text.resize(size_t(st.st_size) + 1);
    text.resize(fileReadFully(fd, text.data(), text.size()));
    ::close(fd);
    if (text.size() <= kModuleLimit) return true;
    error = kFileTooLarge;
    return false;
}

// Modules of the script's own folder only, by a plain name.
// A module's name: letters, digits and _, so that it names a file of the
// script's folder and no other place.
bool moduleName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

int require(lua_State* L) {
    const std::string name = argString(L, 1);
    if (!moduleName(name)) raisef(L, "require: '%s' is not a module of the script's folder (letters, digits, _)", name.c_str());
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_modules");
    if (rawField(L, -1, name.c_str()) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    const std::string path = runner->folder + name + ".lua";
    std::string text;
    int error = 0;
    if (!readModule(path, text, error)) {
        if (error == ELOOP)
            raisef(L, "require: '%s' is a link: a module is a file of the script's folder itself", path.c_str());
        raisef(L, "require: cannot read '%s': %s", path.c_str(),
               error == kFileTooLarge ? "too large" : fileErrorText(error));
    }
    if (luaL_loadbufferx(L, text.data(), text.size(), ("@" + name + ".lua").c_str(), "t") != LUA_OK ||
        protectedCall(L, 0, 1) != LUA_OK)
        throw ScriptRaise{};
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushstring(L, name.c_str());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    return 1;
}

uint16_t address(lua_State* L, int index) {
    lua_Integer a = 0;
    if (integerAt(L, index, a)) {
        if (a < 0 || a > 0xFFFF) raisef(L, "address %lld is not from 0 to 0xFFFF", (long long)a);
        return uint16_t(a);
    }
    if (lua_type(L, index) == LUA_TNUMBER) argFault(L, index, "an address or a label");
    const char* text = argString(L, index);
    if (!runner->options->debug) raisef(L, "'%s' is a label, and there is no debug file (--dbg)", text);
    uint16_t value = 0;
    std::string error;
    if (!debugLabelAddress(*runner->options->debug, text, value, error)) raisef(L, "%s", error.c_str());
    return value;
}

uint8_t byteAt(lua_State* L, int index) {
    const lua_Integer v = argInteger(L, index);
    if (v < 0 || v > 0xFF) raisef(L, "%lld is not a byte", (long long)v);
    return uint8_t(v);
}

// The field of a table the script gave, on top of the stack: named in the
// messages, as it has no argument number.
lua_Integer fieldInteger(lua_State* L, const char* name) {
    lua_Integer value = 0;
    if (!integerAt(L, -1, value)) raisef(L, "%s: an integer expected, got %s", name, given(L, -1).c_str());
    return value;
}
uint8_t fieldByte(lua_State* L, const char* name) {
    const lua_Integer v = fieldInteger(L, name);
    if (v < 0 || v > 0xFF) raisef(L, "%s: %lld is not a byte", name, (long long)v);
    return uint8_t(v);
}

int buttons(lua_State* L) {
    const lua_Integer port = argInteger(L, 1);
    if (port != 1 && port != 2) raisef(L, "vop.buttons: port %lld, not 1 or 2", (long long)port);
    const std::string_view text = argString(L, 2);
    uint8_t mask = 0;
    std::string error;
    if (!text.empty() && !inputParseButtons(text, mask, error)) raisef(L, "vop.buttons: %s", error.c_str());
    runner->machine->holdButtons(runner->machine->user, int(port - 1), mask);
    return 0;
}

// A byte, or (not one) a table of count bytes from a on, as read gives them.
int pushBytes(lua_State* L, uint16_t a, lua_Integer count, bool one, uint8_t (*read)(uint16_t)) {
    // Told apart from a count of 1: vop.read(a) gives a number, vop.read(a, 1) a table with one
    // number.
    if (one) {
        lua_pushinteger(L, read(a));
        return 1;
    }
    lua_createtable(L, int(count), 0);
    for (lua_Integer i = 0; i < count; ++i) {
        // Addresses wrap: two bytes from 0xFFFF are those at 0xFFFF and 0x0000. The first byte is
        // at index 1 of the table.
        lua_pushinteger(L, read(uint16_t(a + i)));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Reads have no effect on any device: the trace's peek.
int read(lua_State* L) {
    const uint16_t a = address(L, 1);
    if (lua_isnoneornil(L, 2)) return pushBytes(L, a, 1, true, currentMachine->peek);
    const lua_Integer count = argInteger(L, 2);
    if (count < 0 || count > 0x10000) raisef(L, "vop.read: a count of %lld bytes, not 0 to 65536", (long long)count);
    return pushBytes(L, a, count, false, currentMachine->peek);
}

int read16(lua_State* L) {
    const uint16_t a = address(L, 1);
    lua_pushinteger(L, currentMachine->peek(a) | currentMachine->peek(uint16_t(a + 1)) << 8);
    return 1;
}

// Into memory as it lies; only vop.poke_register goes through the map.
int write(lua_State* L) {
    const uint16_t a = address(L, 1);
    if (lua_istable(L, 2)) {
        const lua_Integer count = lua_Integer(lua_rawlen(L, 2));
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_rawgeti(L, 2, i);
            lua_Integer byte = 0;
            if (!integerAt(L, -1, byte) || uint64_t(byte) > 0xFF) {
                char name[48];
                std::snprintf(name, sizeof name, "byte %lld of the table", (long long)i);
                fieldByte(L, name);
            }
            cpuMemory[uint16_t(a + i - 1)] = uint8_t(byte);
            lua_pop(L, 1);
        }
        return 0;
    }
    cpuMemory[a] = byteAt(L, 2);
    return 0;
}

int pokeRegister(lua_State* L) {
    const uint16_t a = address(L, 1);
    // Through the cartridge and device mapping, so the write has the effects it would have from
    // the running program.
    cpuMapWrite(a, byteAt(L, 2));
    return 0;
}

// pc is left out for the result of vop.call, where it would be the call's own return address.
void pushRegisters(lua_State* L, const CpuContext& cpu, uint64_t cycles, bool pc) {
    lua_createtable(L, 0, 7);
    const std::pair<const char*, lua_Integer> fields[] = {
        {"a", cpu.a}, {"x", cpu.x}, {"y", cpu.y}, {"p", cpu.p}, {"s", cpu.s}, {"cycles", lua_Integer(cycles)}};
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    if (pc) {
        lua_pushinteger(L, cpu.pc);
        lua_setfield(L, -2, "pc");
    }
}

int cpuTable(lua_State* L) {
    CpuContext cpu;
    cpuGetContext(&cpu);
    pushRegisters(L, cpu, runner->cycles, true);
    return 1;
}

// The registers a table names, the others as they are.
void takeRegisters(lua_State* L, int index, CpuContext& cpu) {
    if (lua_isnoneornil(L, index)) return;
    argType(L, index, LUA_TTABLE);
    uint8_t* bytes[] = {&cpu.a, &cpu.x, &cpu.y, &cpu.p, &cpu.s};
    const char* names[] = {"a", "x", "y", "p", "s"};
    for (int i = 0; i < 5; ++i) {
        if (rawField(L, index, names[i]) != LUA_TNIL) *bytes[i] = fieldByte(L, names[i]);
        lua_pop(L, 1);
    }
    const int pc = rawField(L, index, "pc");
    lua_Integer number = 0;
    if (pc != LUA_TNIL && pc != LUA_TSTRING && !integerAt(L, -1, number))
        raisef(L, "pc: an address or a label expected, got %s", given(L, -1).c_str());
    if (pc != LUA_TNIL) cpu.pc = address(L, -1);
    lua_pop(L, 1);
}

int setCpu(lua_State* L) {
    argType(L, 1, LUA_TTABLE);
    CpuContext cpu;
    // Read first, because cpuSetContext replaces the whole context and the table may name only
    // some registers.
    cpuGetContext(&cpu);
    takeRegisters(L, 1, cpu);
    cpuSetContext(&cpu);
    return 0;
}

// The stubs of the running test: in the registry's vop_stubs, by address,
// {result = table or function, calls = n}.
std::vector<uint16_t> stubbedAddresses(lua_State* L) {
    std::vector<uint16_t> addresses;
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // The value goes but the key stays, since lua_next needs it to find the next entry. After
        // the last one lua_next pops the key itself, and only the table is left.
        lua_pop(L, 1);
        addresses.push_back(uint16_t(lua_tointeger(L, -1)));
    }
    lua_pop(L, 1);
    return addresses;
}

// A JSR that reached a stub: counted, the result's registers set, and the
// return done at once as an RTS would. The result's function may fail.
void runStub(lua_State* L, uint16_t at) {
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_rawgeti(L, -1, at);
    lua_getfield(L, -1, "calls");
    const lua_Integer calls = lua_tointeger(L, -1) + 1;
    lua_pop(L, 1);
    lua_pushinteger(L, calls);
    lua_setfield(L, -2, "calls");
    CpuContext cpu;
    cpuGetContext(&cpu);
    lua_getfield(L, -1, "result");
    if (lua_isfunction(L, -1)) {
        pushRegisters(L, cpu, 0, true);
        runner->inStub = true;
        const int status = protectedCall(L, 1, 1);
        runner->inStub = false;
        if (status != LUA_OK) throw ScriptRaise{};
    }
    if (lua_istable(L, -1)) takeRegisters(L, lua_gettop(L), cpu);
    lua_pop(L, 3);
    const uint16_t low = cpuMemory[0x100 + uint8_t(cpu.s + 1)];
    const uint16_t high = cpuMemory[0x100 + uint8_t(cpu.s + 2)];
    cpu.s = uint8_t(cpu.s + 2);
    cpu.pc = uint16_t((high << 8 | low) + 1);
    cpuSetContext(&cpu);
}

// The bytes of the addresses a run stops at (stubs, a call's return) hold
// the stop opcode for the run's length; they come back however the run
// ends, before a message reads them or as an error unwinds it.
struct StopBytes {
    std::vector<uint16_t> at;
    std::vector<uint8_t> kept;
    explicit StopBytes(std::vector<uint16_t> addresses) : at(std::move(addresses)) {
        for (uint16_t a : at) {
            // The old byte is kept before it is replaced; kept and at run in step by index.
            kept.push_back(cpuMemory[a]);
            cpuMemory[a] = kStopOpcode;
        }
    }
    void putBack() {
        // Backwards, so an address listed twice gets its first byte back: the second entry has
        // kept only the stop opcode.
        for (size_t i = kept.size(); i-- > 0;) cpuMemory[at[i]] = kept[i];
        // Emptied so that the destructor finds nothing to do after an explicit putBack.
        kept.clear();
    }
    ~StopBytes() { putBack(); }
    StopBytes(const StopBytes&) = delete;
    StopBytes& operator=(const StopBytes&) = delete;
};

// A stub's function runs in the middle of a frame or a call, and a
// finalizer at any allocation, in one too: nothing there may run the
// machine or take it as a whole.
void notInStub(lua_State* L, const char* what) {
    if (runner->inStub) raisef(L, "%s: not inside a stub's function", what);
    if (runner->busy) raisef(L, "%s: not while another vop function runs the machine (from a finalizer)", what);
}
// Held by the functions that run or take the machine, for their length.
// Only a memory error raised in Lua's way (no C++ unwinding) skips the
// count down: the machine is then refused for the rest of that test.
struct Busy {
    Busy() { ++runner->busy; }
    ~Busy() { --runner->busy; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// A frame's stop at a stub returns from it and the frame goes on. A stub
// that fails leaves its error on the stack, and the CPU where it stopped
// for the rest of the frame; vop.frames raises it after the frame.
struct FrameStubs {
    lua_State* L;
    const std::vector<uint16_t>& at;
    bool failed = false;
};
bool frameStop(uint32_t stop, void* user) {
    FrameStubs& stubs = *static_cast<FrameStubs*>(user);
    // False means that the stop is not handled here: an unknown opcode of the game's own, or a
    // stub after one has failed.
    if (stubs.failed || std::find(stubs.at.begin(), stubs.at.end(), uint16_t(stop)) == stubs.at.end()) return false;
    // Caught here so that no exception passes through the machine's frame code, which called this
    // function.
    try {
        runStub(stubs.L, uint16_t(stop));
        return true;
    } catch (const ScriptRaise&) {
        stubs.failed = true;
    } catch (const std::bad_alloc&) {
        lua_pushliteral(stubs.L, "not enough memory");
        stubs.failed = true;
    }
    return false;
}

int frames(lua_State* L) {
    const lua_Integer count = argOptInteger(L, 1, 1);
    if (count < 0) raisef(L, "vop.frames: %lld frames", (long long)count);
    notInStub(L, "vop.frames");
    const Busy busy;
    StopBytes stops{stubbedAddresses(L)};
    FrameStubs stubs{L, stops.at};
    const uint64_t budget = uint64_t(runner->options->frameLimit) * currentMachine->frameCycles;
    for (lua_Integer i = 0; i < count; ++i) {
        if (runner->runCycles + currentMachine->frameCycles > budget) raiseLimit(L, framesLimitText());
        if (timeUp()) raiseLimit(L, timeLimitText());
        const uint64_t before = machineCycles();
        runner->machine->runFrame(runner->machine->user, stubs.at.empty() ? nullptr : frameStop, &stubs);
        const uint64_t ran = cyclesSince(before, currentMachine->frameCycles);
        runner->runCycles += ran;
        ++runner->frame;
        runner->cycles += ran;
        // The stub's error is on top of the stack, as it was raised.
        if (stubs.failed) throw ScriptRaise{};
    }
    lua_pushinteger(L, runner->frame);
    return 1;
}

// The routine runs from a return address pushed as a JSR would push it,
// until its RTS comes back there with the stack as it was. No interrupt is
// raised meanwhile but an NMI at options.nmi_at. Stubs stand at their
// routines for the call's length, as unknown opcodes the core stops at.
int call(lua_State* L) {
    const uint16_t routine = address(L, 1);
    lua_Integer most = kDefaultCallCycles;
    lua_Integer nmiAt = -1;  // the cycle of the call an NMI comes at, or none
    if (!lua_isnoneornil(L, 3)) {
        argType(L, 3, LUA_TTABLE);
        if (rawField(L, 3, "max_cycles") != LUA_TNIL) most = fieldInteger(L, "vop.call: max_cycles");
        lua_pop(L, 1);
        if (rawField(L, 3, "nmi_at") != LUA_TNIL) nmiAt = fieldInteger(L, "vop.call: nmi_at");
        lua_pop(L, 1);
        if (most < 1 || most > 0x7FFFFFFF) raisef(L, "vop.call: max_cycles %lld, not 1 to 2147483647", (long long)most);
        if (nmiAt != -1 && (nmiAt < 0 || nmiAt >= most))
            raisef(L, "vop.call: nmi_at %lld is not a cycle of the call (0 to %lld)", (long long)nmiAt,
                   (long long)most - 1);
    }
    notInStub(L, "vop.call");
    const Busy busy;
    // The run's frames bound its calls too, in cycles: a call gets at most
    // what is left of them, and running out of that is the run's limit.
    const uint64_t budget = uint64_t(runner->options->frameLimit) * currentMachine->frameCycles;
    const uint64_t left = budget > runner->runCycles ? budget - runner->runCycles : 0;
    const bool capped = uint64_t(most) > left;
    if (capped) most = lua_Integer(left);
    if (most == 0) raiseLimit(L, framesLimitText());
    CpuContext cpu;
    cpuGetContext(&cpu);
    takeRegisters(L, 2, cpu);
    const uint8_t stack = cpu.s;
    const uint16_t back = uint16_t(kCallReturn - 1);
    cpuMemory[0x100 + cpu.s] = uint8_t(back >> 8);
    cpu.s = uint8_t(cpu.s - 1);
    cpuMemory[0x100 + cpu.s] = uint8_t(back & 0xFF);
    cpu.s = uint8_t(cpu.s - 1);
    cpu.pc = routine;
    cpuSetContext(&cpu);
    std::vector<uint16_t> addresses = stubbedAddresses(L);
    addresses.push_back(kCallReturn);
    StopBytes guard{std::move(addresses)};
    const std::vector<uint16_t>& stops = guard.at;
    uint64_t spent = 0;
    uint32_t stop = kCpuBudgetSpent;
    bool nmiPending = nmiAt >= 0;
    bool outOfTime = false;
    while (int64_t(spent) < most) {
        // A stub's return or the NMI moved the CPU on; the rest of the
        // budget goes on, a slice at a time for the clock to be looked at.
        const int64_t rest = most - int64_t(spent);
        int64_t slice = std::min<int64_t>(rest, kCallSlice);
        const int64_t toNmi = std::max<int64_t>(nmiAt - int64_t(spent), 1);
        const bool nmiSlice = nmiPending && toNmi <= slice;
        if (nmiSlice) slice = toNmi;
        const uint64_t before = machineCycles();
        stop = currentMachine->cpu->execTraced(uint32_t(slice), runner->machine->stepHook, runner->machine->stepUser);
        spent += cyclesSince(before, cpuCyclesRun);
        cpuGetContext(&cpu);
        if (stop == kCpuBudgetSpent) {
            // The slice ran to the NMI's cycle (an instruction that does
            // not fit in what is left waits for the next run).
            if (nmiSlice) {
                nmiPending = false;
                currentMachine->cpu->nmi();
                continue;
            }
            if (slice == rest) break;
            if ((outOfTime = timeUp())) break;
            continue;
        }
        if (stop == kCallReturn) break;
        if (std::find(stops.begin(), stops.end() - 1, uint16_t(stop)) == stops.end() - 1) break;
        runStub(L, uint16_t(stop));
        // Stubs cost no cycles: a loop of them is bounded by the clock.
        if ((outOfTime = timeUp())) break;
    }
    guard.putBack();
    runner->runCycles += spent;
    if (outOfTime) raiseLimit(L, timeLimitText());
    char text[96];
    if (stop == kCpuBudgetSpent || (stop != kCallReturn && int64_t(spent) >= most)) {
        if (capped) raiseLimit(L, framesLimitText());
        std::snprintf(text, sizeof text, "$%04X did not return within %lld cycles", routine, (long long)most);
        fail(L, text);
    }
    if (stop != kCallReturn || cpu.s != stack) {
        std::snprintf(text, sizeof text, "$%04X stopped at the %s $%02X at $%04X", routine, currentMachine->stopName,
                      cpuMemory[stop & 0xFFFF], stop & 0xFFFF);
        fail(L, text);
    }
    runner->cycles += spent;
    pushRegisters(L, cpu, spent, false);
    return 1;
}

// vop.stub(routine, result): for the rest of the test, a JSR to the routine
// in vop.call or vop.frames returns at once with the result's registers.
int stub(lua_State* L) {
    const uint16_t routine = address(L, 1);
    if (!lua_istable(L, 2) && !lua_isfunction(L, 2) && !lua_isnoneornil(L, 2))
        raisef(L, "vop.stub: the result is a table of registers or a function that gives one");
    // The return address must end the call; as a stub it would be taken for a routine to return
    // from.
    if (routine == kCallReturn) raisef(L, "vop.stub: $%04X is the calls' own return", routine);
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "result");
    lua_pushinteger(L, 0);
    lua_setfield(L, -2, "calls");
    // A second stub for the same routine replaces the first, and its count starts again at 0.
    lua_rawseti(L, -2, routine);
    return 0;
}

int calls(lua_State* L) {
    const uint16_t routine = address(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    // A routine without a stub is an error and not a count of 0, so a mistyped address does not
    // pass as "never called".
    if (lua_rawgeti(L, -1, routine) != LUA_TTABLE) raisef(L, "vop.calls: $%04X has no stub", routine);
    lua_getfield(L, -1, "calls");
    return 1;
}

// A picture's name is a plain name: a test writes nowhere but where the
// command line says.
bool plainName(const std::string& name) {
    // Refusing a leading dot rules out "." and ".." as well as hidden files.
    if (name.empty() || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

PictureFile pictureFile(const std::string& folder, const std::string& name) {
    PictureFile f;
    f.path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    f.name = name;
    f.folderKnown = ::stat(folder.empty() ? "." : folder.c_str(), &f.folder) == 0;
    f.fileKnown = ::stat(f.path.c_str(), &f.file) == 0;
    return f;
}

bool samePicture(const PictureFile& a, const PictureFile& b) {
    const auto same = [](const struct stat& x, const struct stat& y) {
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    };
    return (a.fileKnown && b.fileKnown && same(a.file, b.file)) ||
           (a.folderKnown && b.folderKnown && same(a.folder, b.folder) && a.name == b.name);
}

[[noreturn]] void refusePicture(lua_State* L, const std::string& message) {
    runner->report->pictureRefused = true;
    raise(L, message.c_str());
}

// Kept once each, and so many at most: the lists are held outside the
// script's memory, and no suite has more pictures than this.
constexpr size_t kPictureLimit = 10000;
void notePicture(lua_State* L, std::vector<PictureFile>& pictures, const PictureFile& file, const char* what) {
    for (PictureFile& known : pictures)
        if (samePicture(known, file)) {
            if (file.fileKnown) known = file;
            return;
        }
    if (pictures.size() >= kPictureLimit)
        refusePicture(L, std::string(what) + ": more than " + std::to_string(kPictureLimit) + " pictures in one run");
    pictures.push_back(file);
}

int savePng(lua_State* L) {
    std::string name = argString(L, 1);
    if (!plainName(name)) raisef(L, "vop.save_png: '%s' is not a plain name (letters, digits, _ - .)",
                                            name.c_str());
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) name += ".png";
    PictureFile target = pictureFile(runner->options->pictures, name);
    const std::string& path = target.path;
    const ScriptOptions& o = *runner->options;
    const std::string input = o.inputAt ? o.inputAt(path, o.inputUser) : std::string();
    if (!input.empty()) refusePicture(L, "vop.save_png: '" + path + "' is " + input + ": it is not written over");
    for (const PictureFile& reference : runner->references)
        if (samePicture(target, reference))
            refusePicture(L, "vop.save_png: '" + path + "' is the reference '" + reference.name +
                                 "' vop.expect_picture read: it is not written over");
    std::string error;
    if (!pngWritePicture(path, pictureOfPresentedFrame(), error))
        raisef(L, "vop.save_png: cannot write '%s': %s", path.c_str(), error.c_str());
    runner->report->written.push_back(path);
    target.fileKnown = ::stat(path.c_str(), &target.file) == 0;
    notePicture(L, runner->saved, target, "vop.save_png");
    lua_pushstring(L, path.c_str());
    return 1;
}

// A reference beside the script, compared as --expect compares.
int expectPicture(lua_State* L) {
    const std::string name = argString(L, 1);
    const lua_Integer tolerance = argOptInteger(L, 2, 0);
    if (!plainName(name)) raisef(L, "vop.expect_picture: '%s' is not a plain name", name.c_str());
    const PictureFile file = pictureFile(runner->folder, name);
    for (const PictureFile& saved : runner->saved)
        if (samePicture(file, saved))
            refusePicture(L, "vop.expect_picture: '" + name + "' is the picture '" + saved.path +
                                 "' vop.save_png wrote: a frame is not compared with itself");
    notePicture(L, runner->references, file, "vop.expect_picture");
    const std::string path = runner->folder + name;
    Picture reference;
    std::string error;
    if (!pngReadPicture(path, reference, error))
        fail(L, "cannot read the picture '" + name + "': " + error);
    const Picture frame = pictureOfPresentedFrame();
    if (frame.width != reference.width || frame.height != reference.height)
        fail(L, "frame " + std::to_string(runner->frame) + " and '" + name + "' differ in size: " +
                    std::to_string(reference.width) + " x " + std::to_string(reference.height) + " against 256 x 240");
    const uint64_t differing = pictureCompare(frame, reference, nullptr);
    if (differing > uint64_t(tolerance < 0 ? 0 : tolerance))
        fail(L, "frame " + std::to_string(runner->frame) + " and '" + name + "' differ in " +
                    std::to_string(differing) + " pixels (tolerance " + std::to_string(tolerance) + ")");
    return 0;
}

// The PPU under the same names as the state file's.
int ppuTable(lua_State* L) {
    // Unlike the state file, mirroring is a number here: nonzero where the file says "vertical".
    const std::pair<const char*, lua_Integer> fields[] = {
        {"control", ppu.ppuRegs[0]},        {"mask", ppu.ppuRegs[1]},          {"status", ppu.ppuRegs[2]},
        {"oam_address", ppu.ppuRegs[3]},    {"scroll_x", ppu.scrollX},         {"scroll_y", ppu.scrollY},
        {"scroll_latch", ppu.scrollToggle}, {"address_latch", ppu.ppuRegs[6]}, {"address_high", ppu.addressHigh},
        {"vram_address", ppu.vramAddress},  {"read_buffer", ppu.readBuffer},   {"mirroring", ppu.mirroring}};
    lua_createtable(L, 0, int(std::size(fields)));
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}

// The PPU's bus as $2007 sees it, palette included, without touching it.
uint8_t vramAt(uint16_t address) {
    // The bus has 14 address bits, so a read that runs past $3FFF goes on at $0000.
    address &= 0x3FFF;
    // The 32 palette bytes repeat up to $3FFF: $3F21 is read at $3F01.
    if (address >= 0x3F00) return ppu.ppuMemory[0x3F00 + (address & 0x1F)];
    return ppuRead(address);
}

int vram(lua_State* L) {
    const lua_Integer a = argInteger(L, 1);
    const lua_Integer count = argOptInteger(L, 2, 1);
    if (a < 0 || a > 0x3FFF || count < 0 || count > 0x4000)
        raisef(L, "vop.vram: address %lld, %lld bytes", (long long)a, (long long)count);
    return pushBytes(L, uint16_t(a), count, lua_isnoneornil(L, 2), vramAt);
}

int oam(lua_State* L) {
    const lua_Integer index = argInteger(L, 1);
    if (index < 0 || index > 63) raisef(L, "vop.oam: sprite %lld, not 0 to 63", (long long)index);
    const uint8_t* sprite = &ppu.oam[index * 4];
    const std::pair<const char*, lua_Integer> fields[] = {
        {"y", sprite[0]}, {"tile", sprite[1]}, {"attributes", sprite[2]}, {"x", sprite[3]}};
    lua_createtable(L, 0, 4);
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}

int palette(lua_State* L) {
    lua_createtable(L, 32, 0);
    for (int i = 0; i < 32; ++i) {
        lua_pushinteger(L, ppu.ppuMemory[0x3F00 + i]);
        // Lua tables count from 1, so the colour at $3F00 is entry 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// A snapshot is a full userdata: where the test stood, and the machine,
// held outside Lua and charged to the script's memory with its pictures.
// The metatable is hidden, so that only the collector frees it; a snapshot
// freed can still be reached, from a finalizer of a table that held it,
// and its machine is then null.
struct ScriptSnapshot {
    MachineSnapshot* machine;
    size_t charged;
    uint32_t frame;
    uint64_t cycles;
};
constexpr const char* kSnapshotType = "vop.snapshot";

int snapshotFree(lua_State* L) {
    auto* taken = static_cast<ScriptSnapshot*>(luaL_testudata(L, 1, kSnapshotType));
    if (!taken) return 0;
    delete taken->machine;
    taken->machine = nullptr;
    runner->memory->used -= taken->charged;
    taken->charged = 0;
    return 0;
}

int snapshot(lua_State* L) {
    notInStub(L, "vop.snapshot");
    // A finalizer the allocation runs comes before the snapshot.
    auto* taken = static_cast<ScriptSnapshot*>(lua_newuserdatauv(L, sizeof(ScriptSnapshot), 0));
    *taken = ScriptSnapshot{};
    luaL_setmetatable(L, kSnapshotType);
    const Busy busy;
    // The most its pictures can be asked first, then what they are.
    Memory& memory = *runner->memory;
    const size_t most = sizeof(MachineSnapshot) + 2 * memoryDisplayFrameBytes(32);
    if (!charge(memory, most)) {
        lua_pushliteral(L, "not enough memory");
        throw ScriptRaise{};
    }
    taken->charged = most;
    taken->machine = new MachineSnapshot;
    if (!snapshotTake(*taken->machine)) raisef(L, "vop.snapshot: no machine to take");
    const MemoryDisplayFrames& display = taken->machine->display;
    const size_t bytes = sizeof(MachineSnapshot) + display.surface.capacity() + display.presented.capacity();
    memory.used = memory.used - most + bytes;
    taken->charged = bytes;
    taken->frame = runner->frame;
    taken->cycles = runner->cycles;
    return 1;
}

int restore(lua_State* L) {
    const auto* taken = static_cast<const ScriptSnapshot*>(luaL_testudata(L, 1, kSnapshotType));
    if (!taken) argFault(L, 1, "a snapshot");
    notInStub(L, "vop.restore");
    const Busy busy;
    if (!taken->machine) raisef(L, "vop.restore: the snapshot was freed (it was reached from a finalizer)");
    if (!snapshotRestore(*taken->machine)) raisef(L, "vop.restore: the snapshot does not fit the machine");
    runner->frame = taken->frame;
    runner->cycles = taken->cycles;
    return 0;
}

int label(lua_State* L) {
    // Refuses a number, which address alone would take and give back unchanged.
    argString(L, 1);
    lua_pushinteger(L, address(L, 1));
    return 1;
}

int where(lua_State* L) {
    const lua_Integer a = argInteger(L, 1);
    const DebugLine* line =
        runner->options->debug && a >= 0 && a <= 0xFFFF ? debugSourceAt(*runner->options->debug, uint16_t(a)) : nullptr;
    // Nil stands for no debug file, an address out of range and an address without a source line
    // alike.
    if (!line) {
        lua_pushnil(L);
        return 1;
    }
    const std::string text = debugSourceText(*runner->options->debug, *line);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int hash(lua_State* L) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", pictureCrc32(pictureOfPresentedFrame()));
    lua_pushstring(L, text);
    return 1;
}

// The report's list of the pictures written is held for the script too:
// the most its new path can take is charged before the picture is
// written, then what it took.
int savePngCharged(lua_State* L) {
    size_t length = 0;
    if (lua_type(L, 1) == LUA_TSTRING) lua_tolstring(L, 1, &length);
    const size_t most = runner->options->pictures.size() + length + 8 + sizeof(std::string);
    Memory& memory = *runner->memory;
    if (!charge(memory, most)) {
        lua_pushliteral(L, "not enough memory");
        throw ScriptRaise{};
    }
    const std::vector<std::string>& written = runner->report->written;
    const size_t before = written.size();
    try {
        const int results = savePng(L);
        memory.used -= most;
        for (size_t i = before; i < written.size(); ++i) memory.used += written[i].size() + sizeof(std::string);
        return results;
    } catch (...) {
        memory.used -= most;
        throw;
    }
}

const luaL_Reg kVop[] = {
    {"frames", guarded<frames>}, {"buttons", guarded<buttons>}, {"read", guarded<read>},   {"read16", guarded<read16>}, {"write", guarded<write>},
    {"poke_register", guarded<pokeRegister>}, {"cpu", guarded<cpuTable>}, {"set_cpu", guarded<setCpu>}, {"call", guarded<call>},
    {"label", guarded<label>},   {"where", guarded<where>},     {"hash", guarded<hash>},   {"snapshot", guarded<snapshot>}, {"restore", guarded<restore>},
    {"ppu", guarded<ppuTable>},  {"vram", guarded<vram>},       {"oam", guarded<oam>},     {"palette", guarded<palette>},
    {"save_png", guarded<savePngCharged>}, {"expect_picture", guarded<expectPicture>},
    {"stub", guarded<stub>}, {"calls", guarded<calls>},
    {nullptr, nullptr},
};

// The base library but what reaches files, string, table, math, utf8, and
// the script's own functions.
void openSandbox(lua_State* L) {
    const luaL_Reg libraries[] = {{LUA_GNAME, luaopen_base},
                                  {LUA_STRLIBNAME, luaopen_string},
                                  {LUA_TABLIBNAME, luaopen_table},
                                  {LUA_MATHLIBNAME, luaopen_math},
                                  {LUA_UTF8LIBNAME, luaopen_utf8}};
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    for (const char* name : {"dofile", "loadfile"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    const luaL_Reg globals[] = {{"load", guarded<loadText>},     {"print", guarded<print>},
                                {"require", guarded<require>},   {"test", guarded<testRegister>},
                                {"expect", guarded<expect>},     {"expect_eq", guarded<expectEq>}};
    for (const luaL_Reg& g : globals) {
        lua_pushcfunction(L, g.func);
        lua_setglobal(L, g.name);
    }
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, guarded<clock>);
    lua_setfield(L, -2, "clock");
    lua_setglobal(L, "os");
    luaL_newlib(L, kVop);
    lua_setglobal(L, "vop");
    luaL_newmetatable(L, kSnapshotType);
    lua_pushcfunction(L, snapshotFree);
    lua_setfield(L, -2, "__gc");
    lua_pushstring(L, kSnapshotType);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLimitKey);
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_tests");
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_modules");
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_stubs");
}

// A text the report keeps, charged to the script's memory: cut to what is
// left of it, and said so.
std::string kept(const char* text, size_t size) {
    Memory& memory = *runner->memory;
    if (charge(memory, size)) return std::string(text, size);
    static const std::string cut = "... (cut: the script's memory limit)";
    const size_t room = memory.limit > memory.used ? memory.limit - memory.used : 0;
    std::string out = room > cut.size() ? std::string(text, std::min(size, room - cut.size())) + cut : cut;
    memory.used += out.size();
    return out;
}
std::string kept(const std::string& text) { return kept(text.data(), text.size()); }

// An error object's __tostring, called outside vop's functions and
// protected: nil when there is none or it fails.
int errorText(lua_State* L) {
    if (luaL_getmetafield(L, 1, "__tostring") == LUA_TNIL) return 0;
    lua_pop(L, 1);
    luaL_tolstring(L, 1, nullptr);
    return 1;
}

// What an error value says, and where when it knows.
void describeValue(lua_State* L, ScriptTest& test) {
    if (isLimit(L, -1)) {
        test.message = kept(runner->report->limit);
        test.where = runner->report->limitWhere;
        return;
    }
    if (lua_istable(L, -1)) {
        rawField(L, -1, "vop_failure");
        rawField(L, -2, "vop_where");
        const bool failure = lua_type(L, -2) == LUA_TSTRING;
        size_t size = 0;
        if (failure) {
            const char* message = lua_tolstring(L, -2, &size);
            test.message = kept(message, size);
        }
        if (failure && lua_type(L, -1) == LUA_TSTRING) {
            const char* where = lua_tolstring(L, -1, &size);
            test.where = kept(where, size);
        }
        lua_pop(L, 2);
        if (failure) return;
    }
    size_t size = 0;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        const char* text = lua_tolstring(L, -1, &size);
        test.message = kept(text, size);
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
        test.message = kept(said, size);
    } else {
        test.message = std::string("an error object of type ") + luaL_typename(L, -2);
    }
    lua_pop(L, 1);
}

// A failure always says something.
void describe(lua_State* L, ScriptTest& test) {
    describeValue(L, test);
    if (test.message.empty()) test.message = "an error with no message";
}

// A test's start, inside its protection (a table made outside it could
// fail with nothing to catch it): no stubs, then the test's function.
int startTest(lua_State* L) {
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_call(L, 0, 0);
    return 0;
}

void runTests(lua_State* L, Runner& r) {
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_tests");
    const lua_Integer count = lua_Integer(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= count && !r.report->limitReached; ++i) {
        lua_rawgeti(L, -1, i);
        lua_rawgeti(L, -1, 1);
        size_t size = 0;
        const char* name = lua_tolstring(L, -1, &size);
        if (!r.options->filter.empty() && std::string_view(name, size).find(r.options->filter) == std::string::npos) {
            lua_pop(L, 2);
            continue;
        }
        ScriptTest test;
        // Held however little is left: a test's few bytes are what its
        // registration already cost.
        r.memory->used += sizeof test;
        test.name = kept(name, size);
        lua_pop(L, 1);
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        r.frame = 0;
        r.cycles = 0;
        r.busy = 0;
        r.inStub = false;
        if (!r.machine->powerOn(r.machine->user, error)) {
            test.message = kept("cannot start the image: " + error);
        } else {
            lua_pushcfunction(L, startTest);
            lua_rawgeti(L, -2, 2);
            if (lua_pcall(L, 1, 0, 0) == LUA_OK) {
                test.passed = true;
            } else {
                describe(L, test);
                lua_pop(L, 1);
            }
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

bool scriptRun(const std::string& path, const ScriptMachine& machine, const ScriptOptions& options,
               ScriptReport& report, std::string& error) {
    report = ScriptReport{};
    std::string text;
    int readError = 0;
    if (!fileReadWhole(path.c_str(), kModuleLimit, text, &readError)) {
        error = "cannot read --script file '" + path + "': " +
                (readError == kFileTooLarge ? std::string("larger than 4 MiB") : fileErrorText(readError));
        // False is kept for a file that cannot be read. An error in the script is in the report,
        // and the function then returns true.
        return false;
    }
    scriptRunText(text, path, machine, options, report);
    return true;
}

void scriptRunText(std::string_view text, const std::string& path, const ScriptMachine& machine,
                   const ScriptOptions& options, ScriptReport& report) {
    report = ScriptReport{};
    Memory memory;
    memory.limit = options.memoryLimit;
    Runner r{};
    r.machine = &machine;
    r.options = &options;
    r.report = &report;
    r.memory = &memory;
    const size_t slash = path.rfind('/');
    r.folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    r.timed = options.seconds > 0;
    if (r.timed)
        r.deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                            std::chrono::duration<double>(options.seconds));
    runner = &r;
    lua_State* L = lua_newstate(allocate, &memory);
    if (!L) {
        report.scriptError = "no memory for the script";
        runner = nullptr;
        return;
    }
    openSandbox(L);
    lua_sethook(L, countSteps, LUA_MASKCOUNT, kStepsPerHook);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (luaL_loadbufferx(L, text.data(), text.size(), ("@" + name).c_str(), "t") != LUA_OK ||
        lua_pcall(L, 0, 0, 0) != LUA_OK) {
        ScriptTest outside;
        describe(L, outside);
        report.scriptError = outside.where.empty() ? outside.message : outside.where + ": " + outside.message;
    } else {
        runTests(L, r);
    }
    // Finalizers still run in the close, and may not run the machine.
    r.ended = true;
    lua_close(L);
    runner = nullptr;
}

std::vector<std::string> scriptModuleFiles(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    std::vector<std::string> files;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return files;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".lua") != 0) continue;
        if (moduleName(std::string_view(name).substr(0, name.size() - 4))) files.push_back(folder + name);
    }
    ::closedir(dir);
    return files;
}

int scriptExitCode(const ScriptReport& report) {
    if (report.limitReached) return 3;
    if (!report.scriptError.empty() || report.pictureRefused) return 2;
    for (const ScriptTest& t : report.tests)
        if (!t.passed) return 1;
    return 0;
}

// The script's words reach a terminal here: escaped as the tool's messages
// escape text from outside.
std::vector<std::string> scriptReportLines(const ScriptReport& report) {
    std::vector<std::string> lines;
    size_t passed = 0;
    for (size_t i = 0; i < report.tests.size(); ++i) {
        const ScriptTest& t = report.tests[i];
        passed += t.passed;
        std::string line = (t.passed ? "ok " : "FAIL ") + std::to_string(i + 1) + " " + messageEscaped(t.name);
        if (!t.passed) line += ": " + messageEscaped(t.message + (t.where.empty() ? "" : " at " + t.where));
        lines.push_back(line);
    }
    if (!report.scriptError.empty()) lines.push_back("script error: " + messageEscaped(report.scriptError));
    if (report.limitReached) {
        // Said with the test it ended, when it ended one.
        std::string line = report.limit.empty() ? "the run reached its limit" : report.limit;
        const bool inTest =
            !report.tests.empty() && !report.tests.back().passed && report.tests.back().message == report.limit;
        if (inTest) line += ", in test " + std::to_string(report.tests.size());
        if (!report.limitWhere.empty()) line += " at " + report.limitWhere;
        lines.push_back(messageEscaped(line));
    }
    lines.push_back(std::to_string(report.tests.size()) + (report.tests.size() == 1 ? " test, " : " tests, ") +
                    std::to_string(passed) + " passed, " + std::to_string(report.tests.size() - passed) + " failed");
    return lines;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (no overlong
// form, no surrogate, nothing past U+10FFFF) with its code point, or 0.
size_t utf8Sequence(const std::string& text, size_t at, uint32_t& code) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = code << 6 | (c & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Text of any bytes as XML 1.0 takes it: a byte that is not part of
// well-formed UTF-8, and the two non-characters XML refuses, become U+FFFD;
// a control byte XML has no place for is written out as \xHH.
std::string xmlEscaped(const std::string& text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            uint32_t code = 0;
            const size_t length = utf8Sequence(text, i, code);
            if (length == 0 || code == 0xFFFE || code == 0xFFFF)
                out += kReplacement;
            else
                out.append(text, i, length);
            i += length ? length : 1;
            continue;
        }
        ++i;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // XML 1.0 has no control characters but these three.
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    char code[8];
                    std::snprintf(code, sizeof code, "\\x%02x", c);
                    out += code;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

// TAP is read line by line: a line break inside a name or message would start a line that could be
// taken for a result.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A TAP description: a '#' in it would start a directive (a test named
// "x # TODO" would count as a TODO) and '\' escapes one, so both are escaped
// as TAP says; the rest as the tool's messages are.
std::string tapDescription(const std::string& text) {
    std::string out;
    for (char c : messageEscaped(text)) {
        if (c == '#') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string scriptTap(const ScriptReport& report) {
    const bool error = !report.scriptError.empty();
    std::string text = "TAP version 13\n1.." + std::to_string(report.tests.size() + (error ? 1 : 0)) + "\n";
    size_t n = 0;
    for (const ScriptTest& t : report.tests) {
        text += std::string(t.passed ? "ok " : "not ok ") + std::to_string(++n) + " - " + tapDescription(t.name) + "\n";
        if (!t.passed) text += "# " + messageEscaped(t.message + (t.where.empty() ? "" : " at " + t.where)) + "\n";
    }
    if (error)
        text += "not ok " + std::to_string(++n) + " - the script\n# " + messageEscaped(report.scriptError) + "\n";
    if (report.limitReached) text += "Bail out! the run reached its limit\n";
    return text;
}

std::string scriptJunit(const ScriptReport& report, const std::string& suite) {
    size_t failures = 0;
    double seconds = 0;
    for (const ScriptTest& t : report.tests) {
        // A failed test is a failure; the error of the script itself is counted apart, in errors,
        // and adds one to tests.
        failures += !t.passed;
        seconds += t.seconds;
    }
    const bool error = !report.scriptError.empty();
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n  <testsuite name=\"" +
                      xmlEscaped(suite) + "\" tests=\"" + std::to_string(report.tests.size() + error) +
                      "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(error) +
                      "\" time=\"" + time + "\">\n";
    for (const ScriptTest& t : report.tests) {
        std::snprintf(time, sizeof time, "%.6f", t.seconds);
        xml += "    <testcase name=\"" + xmlEscaped(t.name) + "\" classname=\"" + xmlEscaped(suite) + "\" time=\"" +
               time + "\"";
        if (t.passed) {
            xml += "/>\n";
            continue;
        }
        const std::string message = t.message + (t.where.empty() ? "" : " at " + t.where);
        // The attribute is put on one line, as an XML reader turns line breaks in it into spaces
        // anyway; the element's text keeps them.
        xml += ">\n      <failure message=\"" + xmlEscaped(oneLine(message)) + "\">" + xmlEscaped(message) +
               "</failure>\n    </testcase>\n";
    }
    if (error)
        xml += "    <testcase name=\"the script\" classname=\"" + xmlEscaped(suite) + "\">\n      <error message=\"" +
               xmlEscaped(oneLine(report.scriptError)) + "\">" + xmlEscaped(report.scriptError) +
               "</error>\n    </testcase>\n";
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}
