#include "tools/script/script_watch.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "cpu/console_opcodes.h"
#include "cpu/cpu.h"
#include "cpu/opcodes.h"
#include "driver/machine.h"
#include "memory/memory_map.h"
#include "tools/script/script_binding.h"
#include "tools/script/script_traps.h"
#include "tools/script/script_vop_api.h"

namespace {

constexpr uint8_t kStopOpcode = 0x02;
constexpr size_t kMostWatches = 256;

struct Watch {
    uint16_t from, to;
    bool write;
    bool exec = false;
};

// A stop byte put for a run, with the byte it stands on.
struct Planted {
    uint16_t at;
    uint8_t kept;
};

// The map rows get no pointer of their own: the watches of the running
// test are the module's, as the tool's port rows are its own.
struct Watching {
    lua_State* L = nullptr;
    ScriptRunner* r = nullptr;
    std::vector<Watch> watches;  // their functions in the registry's vop_watches, by index + 1
    bool based = false;
    const ReadRange* baseRead = nullptr;  // the run's own maps, behind the watches' rows
    const WriteRange* baseWrite = nullptr;
    std::vector<ReadRange> readRows;
    std::vector<WriteRange> writeRows;
    // Of the running run: a watch asked to stop (the stop byte put at
    // `stopAt`), or failed (its error in the registry's vop_watch_error).
    bool stopped = false;
    bool failed = false;
    uint16_t stopAt = 0;
    uint8_t kept = 0;
    // The last stop, for vop.stopped().
    bool said = false;
    uint16_t saidAt = 0, saidAddress = 0;
    uint8_t saidValue = 0;
    const char* saidAccess = "read";
    // The exec watches' stop bytes of the running run, and while one's
    // instruction is stepped over, the stops at where it can go next.
    std::vector<Planted> armed;
    std::vector<Planted> next;
    int32_t stepping = -1;  // the address stepped over
    bool execStop = false;  // the stop is an exec watch's: its byte is armed's
};
Watching w;

void plant(std::vector<Planted>& list, uint16_t at) {
    for (const Planted& p : list)
        if (p.at == at) return;
    list.push_back({at, cpuMemory[at]});
    cpuMemory[at] = kStopOpcode;
}
void unplant(std::vector<Planted>& list) {
    for (size_t i = list.size(); i-- > 0;) cpuMemory[list[i].at] = list[i].kept;
    list.clear();
}
uint16_t word(uint16_t at) { return uint16_t(cpuMemory[at] | cpuMemory[uint16_t(at + 1)] << 8); }

uint8_t baseRead(uint16_t address) {
    const ReadRange* row = mapFindRead(w.baseRead, address);
    return row ? row->handler(address, row) : cpuMemory[address];
}
void baseWrite(uint16_t address, uint8_t value) {
    const WriteRange* row = mapFindWrite(w.baseWrite, address);
    if (row)
        row->handler(address, value, row);
    else
        cpuMemory[address] = value;
}

// The watch's function with the address, the value and the registers; a
// "stop" puts the stop opcode at the next instruction (the context's PC
// during a data access). An error is kept for the run to raise after.
void callWatch(size_t index, uint16_t address, uint8_t value) {
    if (w.stopped || w.failed) return;
    lua_State* L = w.L;
    ScriptRunner& r = *w.r;
    CpuContext cpu;
    cpuGetContext(&cpu);
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_watches");
    lua_rawgeti(L, -1, lua_Integer(index) + 1);
    lua_remove(L, -2);
    lua_pushinteger(L, address);
    lua_pushinteger(L, value);
    scriptPushRegisters(L, cpu, r.cycles, true);
    r.inStub = true;
    const int status = scriptProtectedCall(L, r, 3, 1);
    r.inStub = false;
    if (status != LUA_OK) {
        lua_setfield(L, LUA_REGISTRYINDEX, "vop_watch_error");
        w.failed = true;
        return;
    }
    const bool stop = lua_type(L, -1) == LUA_TSTRING && scriptStringAt(L, -1) == "stop";
    lua_pop(L, 1);
    if (!stop) return;
    w.stopped = true;
    w.stopAt = cpu.pc;
    const Watch& watch = w.watches[index];
    w.execStop = watch.exec;
    if (!watch.exec) {
        w.kept = cpuMemory[cpu.pc];
        cpuMemory[cpu.pc] = kStopOpcode;
    }
    w.said = true;
    w.saidAt = cpu.pc;
    w.saidAddress = address;
    w.saidValue = value;
    w.saidAccess = watch.exec ? "exec" : watch.write ? "write" : "read";
}

// The byte the CPU finds at an address now: the program's, under a stop.
uint8_t programByte(uint16_t at) {
    for (const Planted& p : w.next)
        if (p.at == at) return p.kept;
    for (const Planted& p : w.armed)
        if (p.at == at) return p.kept;
    return cpuMemory[at];
}

// Where the instruction at pc can go next: after it, its branch's or
// jump's target, a return's, and the interrupts' handlers (one may come
// before the next instruction). JMP ($xxFF) both ways: the console's reads
// the pointer's high byte from the same page.
std::vector<uint16_t> nextPlaces(uint16_t pc) {
    const OpcodeEntry* table = currentMachine == &kConsoleMachine ? consoleOpcodeTable : opcodeTable;
    const uint8_t opcode = programByte(pc);
    const OpcodeEntry& entry = table[opcode];
    CpuContext cpu;
    cpuGetContext(&cpu);
    const uint16_t operand = uint16_t(programByte(uint16_t(pc + 1)) | programByte(uint16_t(pc + 2)) << 8);
    std::vector<uint16_t> places = {uint16_t(pc + 1 + entry.length), word(0xFFFA), word(0xFFFE)};
    if (entry.mode == kRel) places.push_back(uint16_t(pc + 2 + int8_t(operand & 0xFF)));
    if (entry.operation == kJmp && entry.mode == kAbs) places.push_back(operand);
    if (entry.operation == kJsr) places.push_back(operand);
    if (entry.operation == kJmp && entry.mode == kInd) {
        places.push_back(word(operand));
        places.push_back(uint16_t(cpuMemory[operand] | cpuMemory[(operand & 0xFF00) | uint8_t(operand + 1)] << 8));
    }
    if (entry.operation == kRts) places.push_back(uint16_t(word(uint16_t(0x100 + uint8_t(cpu.s + 1))) + 1));
    if (entry.operation == kRti)
        places.push_back(uint16_t(cpuMemory[0x100 + uint8_t(cpu.s + 2)] | cpuMemory[0x100 + uint8_t(cpu.s + 3)] << 8));
    return places;
}

uint8_t watchRead(uint16_t address, const ReadRange* row) {
    const uint8_t value = baseRead(address);
    callWatch(row->user, address, value);
    return value;
}
void watchWrite(uint16_t address, uint8_t value, const WriteRange* row) {
    callWatch(row->user, address, value);
    baseWrite(address, value);
}

// The watches' rows, then the run's own map's.
void buildMaps() {
    CpuContext cpu;
    cpuGetContext(&cpu);
    w.readRows.clear();
    w.writeRows.clear();
    for (size_t i = 0; i < w.watches.size(); ++i) {
        const Watch& watch = w.watches[i];
        if (watch.write)
            w.writeRows.push_back({watch.from, watch.to, watchWrite, uint32_t(i)});
        else
            w.readRows.push_back({watch.from, watch.to, watchRead, uint32_t(i)});
    }
    const ReadRange* read = w.baseRead;
    for (; read && (read->low & 0xFFFF) != 0xFFFF; ++read) w.readRows.push_back(*read);
    w.readRows.push_back({kMapEnd, kMapEnd, nullptr, 0});
    const WriteRange* write = w.baseWrite;
    for (; write && (write->low & 0xFFFF) != 0xFFFF; ++write) w.writeRows.push_back(*write);
    w.writeRows.push_back({kMapEnd, kMapEnd, nullptr, 0});
    cpu.readMap = w.readRows.data();
    cpu.writeMap = w.writeRows.data();
    cpuSetContext(&cpu);
}

// An address, a label, or a range {from, to} of either.
void watchedRange(lua_State* L, ScriptRunner& r, uint16_t& from, uint16_t& to) {
    if (!lua_istable(L, 1)) {
        from = to = scriptAddress(L, r, 1);
        return;
    }
    lua_rawgeti(L, 1, 1);
    lua_rawgeti(L, 1, 2);
    if (lua_rawlen(L, 1) != 2) scriptRaisef(L, "a range is {from, to}");
    from = scriptAddress(L, r, -2);
    to = scriptAddress(L, r, -1);
    lua_pop(L, 2);
    if (from > to) scriptRaisef(L, "the range $%04X to $%04X runs backwards", from, to);
}

// A watch of the running test, its function (argument 2) kept for it.
void keepWatch(lua_State* L, ScriptRunner& r, const Watch& watch, const char* what) {
    argType(L, 2, LUA_TFUNCTION);
    scriptNotInStub(L, r, what);
    if (w.watches.size() >= kMostWatches) scriptRaisef(L, "%s: more than %zu watches in one test", what, kMostWatches);
    w.L = L;
    w.r = &r;
    lua_getfield(L, LUA_REGISTRYINDEX, "vop_watches");
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, lua_Integer(w.watches.size()) + 1);
    lua_pop(L, 1);
    w.watches.push_back(watch);
}

int addWatch(lua_State* L, ScriptRunner& r, bool write, const char* what) {
    uint16_t from = 0, to = 0;
    watchedRange(L, r, from, to);
    // The map rows stand in front of the run's own maps as the first watch found them.
    if (!w.based) {
        CpuContext cpu;
        cpuGetContext(&cpu);
        w.based = true;
        w.baseRead = cpu.readMap;
        w.baseWrite = cpu.writeMap;
    }
    keepWatch(L, r, {from, to, write}, what);
    buildMaps();
    return 0;
}

}  // namespace

int scriptOnRead(lua_State* L, ScriptRunner& r) { return addWatch(L, r, false, "vop.on_read"); }

int scriptOnExec(lua_State* L, ScriptRunner& r) {
    const uint16_t at = scriptAddress(L, r, 1);
    keepWatch(L, r, {at, at, false, true}, "vop.on_exec");
    return 0;
}

bool scriptExecStop(uint32_t stop, bool& park) {
    park = false;
    if (w.stepping >= 0 &&
        std::find_if(w.next.begin(), w.next.end(), [&](const Planted& p) { return p.at == stop; }) != w.next.end()) {
        // Stepped over: the address's stop again, the CPU goes on.
        unplant(w.next);
        cpuMemory[w.stepping] = kStopOpcode;
        w.stepping = -1;
        return true;
    }
    bool ours = false;
    for (const Planted& p : w.armed) ours = ours || p.at == stop;
    if (!ours || w.stopped || w.failed) return false;
    const uint16_t at = uint16_t(stop);
    const uint8_t opcode = programByte(at);
    for (size_t i = 0; i < w.watches.size() && !w.stopped && !w.failed; ++i)
        if (w.watches[i].exec && w.watches[i].from == at) callWatch(i, at, opcode);
    if (w.stopped || w.failed) {
        park = true;
        return true;
    }
    // An instruction stepped over while another is would lose its stops:
    // one at a time, the first one's kept.
    if (w.stepping >= 0) unplant(w.next);
    cpuMemory[at] = opcode;
    w.stepping = at;
    for (const uint16_t place : nextPlaces(at)) plant(w.next, place);
    return true;
}
int scriptOnWrite(lua_State* L, ScriptRunner& r) { return addWatch(L, r, true, "vop.on_write"); }

void scriptWatchesBefore(lua_State*, ScriptRunner&) {
    w.stopped = false;
    w.failed = false;
    w.execStop = false;
    for (const Watch& watch : w.watches)
        if (watch.exec) plant(w.armed, watch.from);
}

bool scriptWatchStopped(uint32_t stop) { return w.stopped && stop == w.stopAt; }

ScriptWatchEnd scriptWatchesAfter(lua_State* L) {
    const bool stopped = w.stopped;
    if (stopped && !w.execStop) cpuMemory[w.stopAt] = w.kept;
    w.stopped = false;
    // The stepping's stops, then the exec watches' own, as they were put.
    unplant(w.next);
    if (w.stepping >= 0) cpuMemory[w.stepping] = kStopOpcode;
    w.stepping = -1;
    unplant(w.armed);
    if (w.failed) {
        w.failed = false;
        lua_getfield(L, LUA_REGISTRYINDEX, "vop_watch_error");
        return kWatchFailed;
    }
    return stopped ? kWatchStop : kWatchRan;
}

void scriptWatchesClear() {
    if (!w.watches.empty()) {
        CpuContext cpu;
        cpuGetContext(&cpu);
        if (cpu.readMap == w.readRows.data()) cpu.readMap = w.baseRead;
        if (cpu.writeMap == w.writeRows.data()) cpu.writeMap = w.baseWrite;
        cpuSetContext(&cpu);
    }
    w = Watching{};
}

int scriptStopped(lua_State* L, ScriptRunner&) {
    if (!w.said) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, w.saidAt);
    lua_setfield(L, -2, "pc");
    lua_pushinteger(L, w.saidAddress);
    lua_setfield(L, -2, "address");
    lua_pushinteger(L, w.saidValue);
    lua_setfield(L, -2, "value");
    lua_pushstring(L, w.saidAccess);
    lua_setfield(L, -2, "access");
    return 1;
}
