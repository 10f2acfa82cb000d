// The vop table: the script's hold on the machine (buttons, memory, the
// CPU's and the PPU's registers, snapshots, labels, pictures), and the
// machine's trap functions among them.
#pragma once
#include <cstdint>
#include <string>

#include "cpu/cpu.h"
#include "tools/script/script_state.h"

struct lua_State;

// The vop table as a global, the snapshots' hidden metatable, no stubs.
void scriptOpenVop(lua_State* L, ScriptRunner& r);

// An address argument: a number from 0 to 0xFFFF, or a label of the debug file.
uint16_t scriptAddress(lua_State* L, const ScriptRunner& r, int index);
// "$8029 (main@over, main.s:41)": the address with its label and source
// line where the debug file knows them.
std::string scriptAddressText(const ScriptRunner& r, uint16_t address);
// The machine a snapshot argument holds, with the test's frame and cycles
// when it was taken; null when the value is no snapshot, or one freed.
struct MachineSnapshot;
const MachineSnapshot* scriptSnapshotAt(lua_State* L, int index, uint32_t& frame, uint64_t& cycles);
// The registers as a table, with pc or not.
void scriptPushRegisters(lua_State* L, const CpuContext& cpu, uint64_t cycles, bool pc);
// The registers a table names, the others as they are.
void scriptTakeRegisters(lua_State* L, const ScriptRunner& r, int index, CpuContext& cpu);
