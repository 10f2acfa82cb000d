#include "tools/script/script_traps.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/machine.h"
#include "memory/memory_map.h"
#include "tools/script/frames_script.h"
#include "tools/script/script_binding.h"
#include "tools/script/script_vop_api.h"
#include "tools/script/script_watch.h"

namespace {

constexpr uint16_t kCallReturn = kScriptCallReturn;
// An unknown opcode on VopNES's machine, a JAM on the console's: both stop.
constexpr uint8_t kStopOpcode = 0x02;
constexpr lua_Integer kDefaultCallCycles = 100000;
// A long call runs in slices of this many cycles, the clock looked at
// between them; calls of fewer run in one.
constexpr int64_t kCallSlice = int64_t(1) << 20;

// The count the run's machine keeps of its cycles, 0 where it keeps none.
uint64_t machineCycles() { return currentMachine->cycles ? currentMachine->cycles() : 0; }
// The cycles a run took since that count was `before`: the console's core
// counts them, overrun included; VopNES's charges its budget in cpuCyclesRun.
uint64_t cyclesSince(uint64_t before, uint64_t vopCycles) {
    return currentMachine->cycles ? currentMachine->cycles() - before : vopCycles;
}

// The stubs of the running test: in the registry's vop_stubs, by address,
// {result = table or function, calls = n}.
std::vector<uint16_t> stubbedAddresses(lua_State* L) {
    std::vector<uint16_t> addresses;
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        addresses.push_back(uint16_t(lua_tointeger(L, -1)));
    }
    lua_pop(L, 1);
    return addresses;
}

// A JSR that reached a stub: counted, the result's registers set, and the
// return done at once as an RTS would. The result's function may fail.
void runStub(lua_State* L, ScriptRunner& r, uint16_t at) {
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
        scriptPushRegisters(L, cpu, 0, true);
        r.inStub = true;
        const int status = scriptProtectedCall(L, r, 1, 1);
        r.inStub = false;
        if (status != LUA_OK) throw ScriptRaised{};
    }
    if (lua_istable(L, -1)) scriptTakeRegisters(L, r, lua_gettop(L), cpu);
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
            kept.push_back(cpuMemory[a]);
            cpuMemory[a] = kStopOpcode;
        }
    }
    void putBack() {
        for (size_t i = kept.size(); i-- > 0;) cpuMemory[at[i]] = kept[i];
        kept.clear();
    }
    ~StopBytes() { putBack(); }
    StopBytes(const StopBytes&) = delete;
    StopBytes& operator=(const StopBytes&) = delete;
};

// A frame's stop at a stub returns from it and the frame goes on. A stub
// that fails leaves its error on the stack, and the CPU where it stopped
// for the rest of the frame; vop.frames raises it after the frame.
struct FrameStubs {
    lua_State* L;
    ScriptRunner& r;
    const std::vector<uint16_t>& at;
    bool failed = false;
    int32_t target = -1;  // vop.run_until's: reached, the frame runs no further instruction there
    bool reached = false;
};
bool frameStop(uint32_t stop, void* user) {
    FrameStubs& stubs = *static_cast<FrameStubs*>(user);
    if (int32_t(stop) == stubs.target) {
        stubs.reached = true;
        return false;
    }
    bool park = false;
    if (scriptExecStop(stop, park)) return !park;
    if (stubs.failed || scriptWatchStopped(stop) ||
        std::find(stubs.at.begin(), stubs.at.end(), uint16_t(stop)) == stubs.at.end())
        return false;
    try {
        runStub(stubs.L, stubs.r, uint16_t(stop));
        return true;
    } catch (const ScriptRaised&) {
        stubs.failed = true;
    } catch (const std::bad_alloc&) {
        lua_pushliteral(stubs.L, "not enough memory");
        stubs.failed = true;
    }
    return false;
}

}  // namespace

void scriptNotInStub(lua_State* L, const ScriptRunner& r, const char* what) {
    if (r.inStub) scriptRaisef(L, "%s: not inside a stub's function (nor a watch's)", what);
    if (r.busy) scriptRaisef(L, "%s: not while another vop function runs the machine (from a finalizer)", what);
}

namespace {

// One frame of vop.frames or vop.run_until, within the run's limits, its
// cycles counted; a stub's or a watch's error (on top of the stack, as it
// was raised) is thrown on.
struct FrameRun {
    uint64_t cycles;
    ScriptWatchEnd watched;
};
FrameRun runOneFrame(lua_State* L, ScriptRunner& r, FrameStubs& stubs) {
    if (scriptCyclesLeft(r) < currentMachine->frameCycles) scriptRaiseCyclesLimit(L, r);
    if (scriptTimeUp(r)) scriptRaiseLimit(L, r, scriptTimeLimitText(r));
    const uint64_t before = machineCycles();
    scriptWatchesBefore(L, r);
    r.machine->runFrame(r.machine->user, frameStop, &stubs);
    const ScriptWatchEnd watched = scriptWatchesAfter(L);
    const uint64_t ran = cyclesSince(before, currentMachine->frameCycles);
    r.runCycles += ran;
    r.testRunCycles += ran;
    ++r.frame;
    r.cycles += ran;
    if (stubs.failed || watched == kWatchFailed) throw ScriptRaised{};
    return {ran, watched};
}

}  // namespace

int scriptFrames(lua_State* L, ScriptRunner& r) {
    const lua_Integer count = argOptInteger(L, 1, 1);
    if (count < 0) scriptRaisef(L, "vop.frames: %lld frames", (long long)count);
    scriptNotInStub(L, r, "vop.frames");
    const ScriptBusy busy{r};
    StopBytes stops{stubbedAddresses(L)};
    FrameStubs stubs{L, r, stops.at};
    for (lua_Integer i = 0; i < count; ++i) {
        // A watch's stop ends the frames with the frame it came in.
        if (runOneFrame(L, r, stubs).watched == kWatchStop) break;
    }
    lua_pushinteger(L, r.frame);
    return 1;
}

// Frames until the PC reaches the target (the stop opcode stands there for
// the run's length), a watch stops them, or a bound is reached; the frame
// the target is reached in runs no further instruction but an interrupt's.
int scriptRunUntil(lua_State* L, ScriptRunner& r) {
    const uint16_t target = scriptAddress(L, r, 1);
    lua_Integer maxFrames = 600;
    lua_Integer maxCycles = -1;
    if (!lua_isnoneornil(L, 2)) {
        argType(L, 2, LUA_TTABLE);
        static const char* const kOptions[] = {"max_frames", "max_cycles"};
        scriptOnlyKeys(L, 2, "vop.run_until: unknown option", kOptions, std::size(kOptions));
        if (scriptRawField(L, 2, "max_frames") != LUA_TNIL) maxFrames = fieldInteger(L, "vop.run_until: max_frames");
        lua_pop(L, 1);
        if (scriptRawField(L, 2, "max_cycles") != LUA_TNIL) maxCycles = fieldInteger(L, "vop.run_until: max_cycles");
        lua_pop(L, 1);
        if (maxFrames < 1) scriptRaisef(L, "vop.run_until: max_frames %lld, not 1 or more", (long long)maxFrames);
        if (maxCycles != -1 && maxCycles < 1)
            scriptRaisef(L, "vop.run_until: max_cycles %lld, not 1 or more", (long long)maxCycles);
    }
    scriptNotInStub(L, r, "vop.run_until");
    if (target == kCallReturn) scriptRaisef(L, "vop.run_until: $%04X is the calls' own return", target);
    const ScriptBusy busy{r};
    std::vector<uint16_t> addresses = stubbedAddresses(L);
    addresses.erase(std::remove(addresses.begin(), addresses.end(), target), addresses.end());
    addresses.push_back(target);
    StopBytes stops{std::move(addresses)};
    FrameStubs stubs{L, r, stops.at};
    stubs.target = target;
    const char* reason = "max_frames";
    uint64_t cycles = 0;
    lua_Integer frames = 0;
    while (frames < maxFrames) {
        const FrameRun one = runOneFrame(L, r, stubs);
        const ScriptWatchEnd watched = one.watched;
        cycles += one.cycles;
        ++frames;
        if (stubs.reached) {
            reason = "reached";
            break;
        }
        if (watched == kWatchStop) {
            reason = "watch";
            break;
        }
        if (maxCycles != -1 && cycles >= uint64_t(maxCycles)) {
            reason = "max_cycles";
            break;
        }
    }
    stops.putBack();
    CpuContext cpu;
    cpuGetContext(&cpu);
    scriptPushRegisters(L, cpu, r.cycles, true);
    lua_pushstring(L, reason);
    lua_setfield(L, -2, "reason");
    lua_pushinteger(L, frames);
    lua_setfield(L, -2, "frames");
    const std::string place = scriptAddressText(r, cpu.pc);
    lua_pushlstring(L, place.data(), place.size());
    lua_setfield(L, -2, "where");
    return 1;
}

// The routine runs from a return address pushed as a JSR would push it,
// until its RTS comes back there with the stack as it was. No interrupt is
// raised meanwhile but an NMI at options.nmi_at. Stubs stand at their
// routines for the call's length, as unknown opcodes the core stops at.
int scriptCall(lua_State* L, ScriptRunner& r) {
    const uint16_t routine = scriptAddress(L, r, 1);
    lua_Integer most = kDefaultCallCycles;
    lua_Integer nmiAt = -1;  // the cycle of the call an NMI comes at, or none
    if (!lua_isnoneornil(L, 3)) {
        argType(L, 3, LUA_TTABLE);
        static const char* const kOptions[] = {"max_cycles", "nmi_at"};
        scriptOnlyKeys(L, 3, "vop.call: unknown option", kOptions, std::size(kOptions));
        if (scriptRawField(L, 3, "max_cycles") != LUA_TNIL) most = fieldInteger(L, "vop.call: max_cycles");
        lua_pop(L, 1);
        if (scriptRawField(L, 3, "nmi_at") != LUA_TNIL) nmiAt = fieldInteger(L, "vop.call: nmi_at");
        lua_pop(L, 1);
        if (most < 1 || most > 0x7FFFFFFF)
            scriptRaisef(L, "vop.call: max_cycles %lld, not 1 to 2147483647", (long long)most);
        if (nmiAt != -1 && (nmiAt < 0 || nmiAt >= most))
            scriptRaisef(L, "vop.call: nmi_at %lld is not a cycle of the call (0 to %lld)", (long long)nmiAt,
                         (long long)most - 1);
    }
    scriptNotInStub(L, r, "vop.call");
    const ScriptBusy busy{r};
    // The run's frames bound its calls too, in cycles: a call gets at most
    // what is left of them, and running out of that is the run's limit.
    const uint64_t left = scriptCyclesLeft(r);
    const bool capped = uint64_t(most) > left;
    if (capped) most = lua_Integer(left);
    if (most == 0) scriptRaiseCyclesLimit(L, r);
    CpuContext cpu;
    cpuGetContext(&cpu);
    scriptTakeRegisters(L, r, 2, cpu);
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
    ScriptWatchEnd watched = kWatchRan;
    scriptWatchesBefore(L, r);
    while (int64_t(spent) < most) {
        // A stub's return or the NMI moved the CPU on; the rest of the
        // budget goes on, a slice at a time for the clock to be looked at.
        const int64_t rest = most - int64_t(spent);
        int64_t slice = std::min<int64_t>(rest, kCallSlice);
        const int64_t toNmi = std::max<int64_t>(nmiAt - int64_t(spent), 1);
        const bool nmiSlice = nmiPending && toNmi <= slice;
        if (nmiSlice) slice = toNmi;
        const uint64_t before = machineCycles();
        stop = currentMachine->cpu->execTraced(uint32_t(slice), r.machine->stepHook, r.machine->stepUser);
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
            if ((outOfTime = scriptTimeUp(r))) break;
            continue;
        }
        if (stop == kCallReturn || scriptWatchStopped(stop)) break;
        bool park = false;
        if (scriptExecStop(stop, park)) {
            if (park) break;
            continue;
        }
        if (std::find(stops.begin(), stops.end() - 1, uint16_t(stop)) == stops.end() - 1) break;
        runStub(L, r, uint16_t(stop));
        // Stubs cost no cycles: a loop of them is bounded by the clock.
        if ((outOfTime = scriptTimeUp(r))) break;
    }
    watched = scriptWatchesAfter(L);
    cpuGetContext(&cpu);
    guard.putBack();
    r.runCycles += spent;
    r.testRunCycles += spent;
    if (watched == kWatchFailed) throw ScriptRaised{};
    if (outOfTime) scriptRaiseLimit(L, r, scriptTimeLimitText(r));
    // A watch's stop ends the call where it came, the registers as they are.
    if (watched == kWatchStop) {
        r.cycles += spent;
        scriptPushRegisters(L, cpu, spent, true);
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "stopped");
        return 1;
    }
    if (stop == kCpuBudgetSpent || (stop != kCallReturn && int64_t(spent) >= most)) {
        if (capped) scriptRaiseCyclesLimit(L, r);
        // Where it ran to: a loop's place is what the author looks for.
        std::string text = scriptAddressText(r, routine) + " did not return within " + std::to_string(most) + " cycles";
        if (cpu.pc != routine) text += " (the PC at " + scriptAddressText(r, cpu.pc) + ")";
        scriptFail(L, r, text);
    }
    if (stop != kCallReturn || cpu.s != stack) {
        char opcode[48];
        std::snprintf(opcode, sizeof opcode, "%s $%02X", currentMachine->stopName, cpuMemory[stop & 0xFFFF]);
        scriptFail(L, r,
                   scriptAddressText(r, routine) + " stopped at the " + opcode + " at " +
                       scriptAddressText(r, uint16_t(stop & 0xFFFF)));
    }
    r.cycles += spent;
    scriptPushRegisters(L, cpu, spent, false);
    return 1;
}

// vop.stub(routine, result): for the rest of the test, a JSR to the routine
// in vop.call or vop.frames returns at once with the result's registers.
int scriptStub(lua_State* L, ScriptRunner& r) {
    const uint16_t routine = scriptAddress(L, r, 1);
    if (!lua_istable(L, 2) && !lua_isfunction(L, 2) && !lua_isnoneornil(L, 2))
        scriptRaisef(L, "vop.stub: the result is a table of registers or a function that gives one");
    if (routine == kCallReturn) scriptRaisef(L, "vop.stub: $%04X is the calls' own return", routine);
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, "result");
    lua_pushinteger(L, 0);
    lua_setfield(L, -2, "calls");
    lua_rawseti(L, -2, routine);
    return 0;
}

int scriptCalls(lua_State* L, ScriptRunner& r) {
    const uint16_t routine = scriptAddress(L, r, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    if (lua_rawgeti(L, -1, routine) != LUA_TTABLE) scriptRaisef(L, "vop.calls: $%04X has no stub", routine);
    lua_getfield(L, -1, "calls");
    return 1;
}
