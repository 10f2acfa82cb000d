#include "tools/script/script_check.h"

#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/snapshot.h"
#include "tools/script/script_binding.h"
#include "tools/script/script_runner.h"
#include "tools/script/script_vop_api.h"

namespace {

constexpr lua_Integer kDefaultRuns = 200;
constexpr lua_Integer kMostRuns = 10'000'000;
constexpr lua_Integer kMostBytes = 4096;
// Shrinking tries at most this many cases: a failure is said in bounded time.
constexpr int kShrinkTries = 5000;

// splitmix64: one seed gives one sequence of cases, on every machine.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A generator as vop.gen makes it: a table {vop_gen = kind, lo =, hi =},
// {vop_gen = "bytes", n =} or {vop_gen = "choice", values = {...}}. Each
// gives its values as slots of integers, so that one shrinking serves all:
// a number is one slot, bytes(n) n of them, a choice its value's index.
enum GenKind { kGenRange, kGenBytes, kGenChoice };
struct Generator {
    GenKind kind = kGenRange;
    lua_Integer lo = 0, hi = 0;  // each slot's range
    lua_Integer slots = 1;
    int table = 0;  // its table on the stack (a choice's values are there)
};

lua_Integer genField(lua_State* L, int table, const char* name, const char* what) {
    scriptRawField(L, table, name);
    const lua_Integer v = fieldInteger(L, what);
    lua_pop(L, 1);
    return v;
}

// The generators of the table at index, read raw; an error names the one at fault.
std::vector<Generator> readGenerators(lua_State* L, int index) {
    index = lua_absindex(L, index);
    std::vector<Generator> gens;
    const lua_Integer count = lua_Integer(lua_rawlen(L, index));
    // Each generator's table stays on the stack while the check runs.
    if (count > 1000 || !lua_checkstack(L, int(count) + 20))
        scriptRaisef(L, "vop.check: %lld generators, not 1 to 1000", (long long)count);
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, i);
        const int at = lua_gettop(L);
        std::string kind;
        if (lua_istable(L, at) && scriptRawField(L, at, "vop_gen") == LUA_TSTRING) kind = scriptStringAt(L, -1);
        if (lua_istable(L, at)) lua_pop(L, 1);
        Generator g;
        g.table = at;
        if (kind == "range") {
            g.lo = genField(L, at, "lo", "vop.check: a range's lo");
            g.hi = genField(L, at, "hi", "vop.check: a range's hi");
        } else if (kind == "bytes") {
            g.kind = kGenBytes;
            g.hi = 255;
            g.slots = genField(L, at, "n", "vop.check: bytes' n");
        } else if (kind == "choice") {
            g.kind = kGenChoice;
            g.lo = 1;
            if (scriptRawField(L, at, "values") == LUA_TTABLE) g.hi = lua_Integer(lua_rawlen(L, -1));
            lua_pop(L, 1);
            if (g.hi < 1) scriptRaisef(L, "vop.check: generator %lld is a choice of nothing", (long long)i);
        } else {
            scriptRaisef(L, "vop.check: value %lld of the generators is no vop.gen generator, got %s", (long long)i,
                         scriptGiven(L, at).c_str());
        }
        if (g.lo > g.hi || g.hi - g.lo > (lua_Integer(1) << 48) || g.lo < -(lua_Integer(1) << 48) || g.slots < 0 ||
            g.slots > kMostBytes)
            scriptRaisef(L, "vop.check: generator %lld is out of its bounds", (long long)i);
        gens.push_back(g);
    }
    if (gens.empty()) scriptRaisef(L, "vop.check: no generators");
    return gens;
}

// A case: every slot of every generator, in order.
using Case = std::vector<lua_Integer>;

Case drawCase(const std::vector<Generator>& gens, uint64_t& state) {
    Case c;
    for (const Generator& g : gens)
        for (lua_Integer k = 0; k < g.slots; ++k) {
            const uint64_t span = uint64_t(g.hi - g.lo) + 1;
            c.push_back(g.lo + lua_Integer(nextRandom(state) % span));
        }
    return c;
}

// The case's values pushed as the function's arguments; their count.
int pushCase(lua_State* L, const std::vector<Generator>& gens, const Case& c) {
    size_t slot = 0;
    for (const Generator& g : gens) {
        if (g.kind == kGenRange) {
            lua_pushinteger(L, c[slot++]);
        } else if (g.kind == kGenBytes) {
            lua_createtable(L, int(g.slots), 0);
            for (lua_Integer k = 1; k <= g.slots; ++k) {
                lua_pushinteger(L, c[slot++]);
                lua_rawseti(L, -2, k);
            }
        } else {
            scriptRawField(L, g.table, "values");
            lua_rawgeti(L, -1, c[slot++]);
            lua_remove(L, -2);
        }
    }
    return int(gens.size());
}

// "(3, {1, 2}, "left")", as a failure says the case.
std::string caseText(lua_State* L, const std::vector<Generator>& gens, const Case& c) {
    std::string text = "(";
    size_t slot = 0;
    for (size_t i = 0; i < gens.size(); ++i) {
        const Generator& g = gens[i];
        if (i) text += ", ";
        if (g.kind == kGenRange) {
            text += std::to_string(c[slot++]);
        } else if (g.kind == kGenBytes) {
            text += "{";
            for (lua_Integer k = 0; k < g.slots; ++k) text.append(k ? ", " : "").append(std::to_string(c[slot++]));
            text += "}";
        } else {
            scriptRawField(L, g.table, "values");
            lua_rawgeti(L, -1, c[slot++]);
            text += scriptShown(L, -1, true);
            lua_pop(L, 2);
        }
    }
    return text + ")";
}

// Where each case starts: the machine, and its picture only when a case
// ran frames (a restore of the pictures costs most of its time).
struct CheckStart {
    std::unique_ptr<MachineSnapshot> full{new MachineSnapshot};
    std::unique_ptr<MachineSnapshot> light{new MachineSnapshot};
    uint32_t frame = 0;
    uint64_t cycles = 0;
};

struct CheckRun {
    lua_State* L;
    ScriptRunner& r;
    std::vector<Generator> gens;
    CheckStart start;
    bool framesRan = true;  // by the case before: the next restores the picture too
    int fn = 0;
};

// One case from the start: true when it passes; else what it failed with.
// A limit reached is no failure of the case: it is raised on.
bool runCase(CheckRun& run, const Case& c, std::string& message, std::string& where) {
    lua_State* L = run.L;
    ScriptRunner& r = run.r;
    if (!snapshotRestore(run.framesRan ? *run.start.full : *run.start.light))
        scriptRaisef(L, "vop.check: the start does not fit the machine");
    r.frame = run.start.frame;
    r.cycles = run.start.cycles;
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_pushvalue(L, run.fn);
    const int count = pushCase(L, run.gens, c);
    const int status = scriptProtectedCall(L, r, count, 1);
    run.framesRan = r.frame != run.start.frame;
    if (status == LUA_OK) {
        const bool failed = lua_isboolean(L, -1) && !lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (failed) message = "the function returned false";
        if (failed) where.clear();
        return !failed;
    }
    scriptPushLimit(L);
    const bool limit = lua_rawequal(L, -1, -2) || r.limited || r.testLimited;
    lua_pop(L, 1);
    if (limit) throw ScriptRaised{};
    where.clear();
    const bool table = lua_istable(L, -1);
    if (table && scriptRawField(L, -1, "vop_failure") == LUA_TSTRING) {
        message = scriptStringAt(L, -1);
        if (scriptRawField(L, -2, "vop_where") == LUA_TSTRING) where = scriptStringAt(L, -1);
        lua_pop(L, 2);
    } else {
        if (table) lua_pop(L, 1);
        const int type = lua_type(L, -1);
        message = type == LUA_TSTRING || type == LUA_TNUMBER
                      ? scriptShown(L, -1, false)
                      : std::string("an error object of type ") + luaL_typename(L, -1);
    }
    lua_pop(L, 1);
    return false;
}

// Smaller values for a slot, smallest first: its least, then halfway
// there, a quarter, ... and one less.
std::vector<lua_Integer> smaller(lua_Integer v, lua_Integer lo) {
    std::vector<lua_Integer> out;
    if (v <= lo) return out;
    out.push_back(lo);
    for (lua_Integer step = (v - lo) / 2; step > 0; step /= 2)
        if (v - step != out.back()) out.push_back(v - step);
    if (out.back() != v - 1) out.push_back(v - 1);
    return out;
}

// Each slot in turn taken as small as the case still fails with, until
// none goes smaller.
void shrink(CheckRun& run, Case& failing, std::string& message, std::string& where) {
    std::vector<lua_Integer> least;
    for (const Generator& g : run.gens)
        for (lua_Integer k = 0; k < g.slots; ++k) least.push_back(g.lo);
    int tries = 0;
    for (bool smallerFound = true; smallerFound && tries < kShrinkTries;) {
        smallerFound = false;
        for (size_t s = 0; s < failing.size() && tries < kShrinkTries; ++s) {
            for (const lua_Integer v : smaller(failing[s], least[s])) {
                if (++tries > kShrinkTries) break;
                Case tried = failing;
                tried[s] = v;
                std::string m, w;
                if (runCase(run, tried, m, w)) continue;
                failing = tried;
                message = m;
                where = w;
                smallerFound = true;
                break;
            }
        }
    }
}

uint64_t drawnSeed() {
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull >> 16;
}

// The check's test: upvalues 2 to 5 hold its name, generators, function
// and options.
int checkTest(lua_State* L, ScriptRunner& r) {
    const int gensAt = lua_upvalueindex(3);
    lua_pushvalue(L, gensAt);
    const int gens = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(4));
    const int fn = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(5));
    const int options = lua_gettop(L);
    lua_Integer runs = kDefaultRuns;
    bool seeded = r.options->seedGiven;
    uint64_t seed = r.options->seed;
    if (lua_istable(L, options)) {
        if (scriptRawField(L, options, "runs") != LUA_TNIL) runs = fieldInteger(L, "vop.check: runs");
        lua_pop(L, 1);
        if (scriptRawField(L, options, "seed") != LUA_TNIL) {
            const lua_Integer given = fieldInteger(L, "vop.check: seed");
            if (given < 0 || given > 0xFFFFFFFF)
                scriptRaisef(L, "vop.check: seed %lld, not 0 to 4294967295", (long long)given);
            seed = uint64_t(given);
            seeded = true;
        }
        lua_pop(L, 1);
    }
    // A seed is what --seed takes: 0 to 2^32-1.
    if (!seeded) seed = drawnSeed() & 0xFFFFFFFF;
    CheckRun run{L, r, readGenerators(L, gens), {}, true, fn};
    // The start: the snapshot `from` gives, or the machine as the test began.
    ScriptMemory& memory = r.memory;
    const size_t charged = 2 * sizeof(MachineSnapshot) + 2 * memoryDisplayFrameBytes(32);
    if (!scriptCharge(memory, charged)) {
        lua_pushliteral(L, "not enough memory");
        throw ScriptRaised{};
    }
    struct Release {
        ScriptMemory& memory;
        size_t bytes;
        ~Release() { memory.used -= bytes; }
    } release{memory, charged};
    if (lua_istable(L, options) && scriptRawField(L, options, "from") != LUA_TNIL) {
        if (lua_isfunction(L, -1) && scriptProtectedCall(L, r, 0, 1) != LUA_OK) throw ScriptRaised{};
        uint32_t frame = 0;
        uint64_t cycles = 0;
        const MachineSnapshot* from = scriptSnapshotAt(L, -1, frame, cycles);
        if (!from)
            scriptRaisef(L, "vop.check: from gave %s, not a snapshot%s", scriptGiven(L, -1).c_str(),
                         r.leftOut.empty() ? "" : " (the test that takes it may be one --filter left out)");
        *run.start.full = *from;
        run.start.frame = frame;
        run.start.cycles = cycles;
        lua_pop(L, 1);
    } else {
        if (lua_istable(L, options)) lua_pop(L, 1);
        if (!snapshotTake(*run.start.full)) scriptRaisef(L, "vop.check: no machine to take");
        run.start.frame = r.frame;
        run.start.cycles = r.cycles;
    }
    *run.start.light = *run.start.full;
    run.start.light->display = MemoryDisplayFrames{};
    uint64_t state = seed;
    for (lua_Integer i = 1; i <= runs; ++i) {
        Case c = drawCase(run.gens, state);
        std::string message, where;
        if (runCase(run, c, message, where)) continue;
        const std::string first = caseText(L, run.gens, c);
        shrink(run, c, message, where);
        const std::string smallest = caseText(L, run.gens, c);
        char seedText[32];
        std::snprintf(seedText, sizeof seedText, "%llu", (unsigned long long)seed);
        std::string text = "failed for " + smallest + " in case " + std::to_string(i) + " of " + std::to_string(runs) +
                           " (seed " + seedText + ": --seed " + seedText + " repeats it";
        if (smallest != first) text += "; shrunk from " + first;
        text += "): " + message;
        scriptFailAt(L, r, text, where);
    }
    return 0;
}

// vop.check(name, generators, fn, options): a test of its own.
int check(lua_State* L, ScriptRunner& r) {
    argString(L, 1);
    argType(L, 2, LUA_TTABLE);
    argType(L, 3, LUA_TFUNCTION);
    lua_settop(L, 4);
    if (!lua_isnil(L, 4)) {
        argType(L, 4, LUA_TTABLE);
        static const char* const kOptions[] = {"runs", "seed", "from"};
        scriptOnlyKeys(L, 4, "vop.check: unknown option", kOptions, std::size(kOptions));
        if (scriptRawField(L, 4, "runs") != LUA_TNIL) {
            const lua_Integer runs = fieldInteger(L, "vop.check: runs");
            if (runs < 1 || runs > kMostRuns)
                scriptRaisef(L, "vop.check: runs %lld, not 1 to %lld", (long long)runs, (long long)kMostRuns);
        }
        lua_pop(L, 1);
        const int from = scriptRawField(L, 4, "from");
        uint32_t frame = 0;
        uint64_t cycles = 0;
        if (from != LUA_TNIL && from != LUA_TFUNCTION && !scriptSnapshotAt(L, -1, frame, cycles))
            scriptRaisef(L, "vop.check: from is a snapshot or a function that gives one, got %s",
                         scriptGiven(L, -1).c_str());
        lua_pop(L, 1);
    }
    readGenerators(L, 2);
    lua_settop(L, 4);
    // The test as test() registers it, its function this check's closure.
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_tests");
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    lua_pushlightuserdata(L, &r);
    for (int i = 1; i <= 4; ++i) lua_pushvalue(L, i);
    lua_pushcclosure(L, scriptGuarded<checkTest>, 5);
    lua_rawseti(L, -2, 2);
    lua_rawseti(L, -2, lua_Integer(lua_rawlen(L, -2) + 1));
    return 0;
}

int pushGenerator(lua_State* L, const char* kind) {
    lua_createtable(L, 0, 3);
    lua_pushstring(L, kind);
    lua_setfield(L, -2, "vop_gen");
    return lua_gettop(L);
}

int genRange(lua_State* L, lua_Integer lo, lua_Integer hi) {
    const int g = pushGenerator(L, "range");
    lua_pushinteger(L, lo);
    lua_setfield(L, g, "lo");
    lua_pushinteger(L, hi);
    lua_setfield(L, g, "hi");
    return 1;
}

int genByte(lua_State* L, ScriptRunner&) { return genRange(L, 0, 0xFF); }
int genWord(lua_State* L, ScriptRunner&) { return genRange(L, 0, 0xFFFF); }

int genRangeOf(lua_State* L, ScriptRunner&) {
    const lua_Integer lo = argInteger(L, 1);
    const lua_Integer hi = argInteger(L, 2);
    // Kept to a span a 64-bit draw covers evenly enough, and shown exactly.
    if (lo > hi || hi - lo > (lua_Integer(1) << 48) || lo < -(lua_Integer(1) << 48))
        scriptRaisef(L, "vop.gen.range: %lld to %lld, not lo <= hi within 2^48", (long long)lo, (long long)hi);
    return genRange(L, lo, hi);
}

int genBytes(lua_State* L, ScriptRunner&) {
    const lua_Integer n = argInteger(L, 1);
    if (n < 0 || n > kMostBytes)
        scriptRaisef(L, "vop.gen.bytes: %lld bytes, not 0 to %lld", (long long)n, (long long)kMostBytes);
    const int g = pushGenerator(L, "bytes");
    lua_pushinteger(L, n);
    lua_setfield(L, g, "n");
    return 1;
}

// The values copied raw: a change to the table given later changes nothing.
int genChoice(lua_State* L, ScriptRunner&) {
    argType(L, 1, LUA_TTABLE);
    const lua_Integer count = lua_Integer(lua_rawlen(L, 1));
    if (count < 1) scriptRaisef(L, "vop.gen.choice: nothing to choose from");
    const int g = pushGenerator(L, "choice");
    lua_createtable(L, int(count), 0);
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, 1, i);
        lua_rawseti(L, -2, i);
    }
    lua_setfield(L, g, "values");
    return 1;
}

const luaL_Reg kGen[] = {
    {"byte", scriptGuarded<genByte>},   {"word", scriptGuarded<genWord>},     {"range", scriptGuarded<genRangeOf>},
    {"bytes", scriptGuarded<genBytes>}, {"choice", scriptGuarded<genChoice>}, {nullptr, nullptr},
};

const luaL_Reg kCheck[] = {{"check", scriptGuarded<check>}, {nullptr, nullptr}};

}  // namespace

void scriptOpenCheck(lua_State* L, ScriptRunner& r) {
    scriptSetFunctions(L, kCheck, r);
    luaL_newlibtable(L, kGen);
    scriptSetFunctions(L, kGen, r);
    lua_setfield(L, -2, "gen");
}
