// Watches: vop.on_read and vop.on_write call a function of the script at
// the instructions' data accesses of an address or a range, as rows of the
// CPU's maps in front of the run's own, so that only the pages watched pay
// for them (an access to any other page never scans a map). A function
// may record, and may stop the run ("stop"): the stop opcode is put at the
// next instruction, where the frame or the call then ends.
#pragma once
#include <cstdint>

#include "tools/script/script_state.h"

struct lua_State;

// vop.on_read and vop.on_write.
int scriptOnRead(lua_State* L, ScriptRunner& r);
int scriptOnWrite(lua_State* L, ScriptRunner& r);
// vop.on_exec: the stop opcode stands at the address for each run of the
// machine; at the stop the function runs, and then (unless it stops the
// run) the instruction is stepped over: its own byte put back, the stop
// opcode at each place it can go next (and the interrupts' handlers),
// where the address's stop is put again.
int scriptOnExec(lua_State* L, ScriptRunner& r);
// A stop of the run at `stop` that the exec watches take: true when it
// was theirs (the run goes on, unless `park`: a watch stopped it or failed).
bool scriptExecStop(uint32_t stop, bool& park);

// Around each run of the machine (a frame, a call's slice): the watches'
// state made ready, and after it, whether a watch stopped it at `stop` (its
// stop byte then put back) or failed (its error pushed: raise it).
void scriptWatchesBefore(lua_State* L, ScriptRunner& r);
bool scriptWatchStopped(uint32_t stop);
enum ScriptWatchEnd { kWatchRan, kWatchStop, kWatchFailed };
ScriptWatchEnd scriptWatchesAfter(lua_State* L);
// No watches: the test's end (the maps back to the run's own). Their
// functions' table, the registry's vop_watches, is made anew at each
// test's start, inside its protection.
void scriptWatchesClear();
// vop.stopped(): where the last watch's stop was, or nil.
int scriptStopped(lua_State* L, ScriptRunner& r);
