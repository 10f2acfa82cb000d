// The console's CPU (the 2A03: an NMOS 6502 without decimal mode), the
// second core beside VopNES's own. It runs the same current context (the one
// cpuGetContext and cpuSetContext hand over) through the same address maps,
// so the rest of the machine works with either; a run picks its core through
// the CpuCore table (cpu.h), kConsoleCpu for this one.
//
// Unlike VopNES's core it works cycle by cycle: every cycle is one bus access
// through the maps, fetches, dummy reads, the stack and the vectors included,
// in the console's order. A handler sees cpuCyclesRun at its own access's
// cycle (the cycles of this run up to and including that access) and the
// context as it stands at that cycle, P included.
//
// Budgets: a run starts an instruction (or an interrupt sequence) whenever
// any of its budget is left, and that instruction runs to its end, so a run
// may end up to 7 cycles past its budget. The overrun is carried: the next
// new run (consoleCpuExec or the table's exec) starts with cpuCyclesRun at
// the overrun instead of 0, so that cycle n of a run is always n cycles after
// the start of its budget, and the budgets added up are the console's time.
// The PPU and APU can count on that: a run's time base is its budget's
// start. consoleCpuCarry tells the overrun between runs.
//
// A run ends with kCpuBudgetSpent (cpuCyclesLeft 0), or at a JAM opcode with
// its address: PC stays on it, its fetch is made but not counted, and every
// later run stops there again, as VopNES's core does at an unknown opcode.
// After such a stop consoleCpuExecContinue goes on in the same time base.
#pragma once
#include <cstdint>
#include <string>

#include "cpu/cpu.h"

// The three entry points of cpu.h, for the console's core.
uint32_t consoleCpuExec(uint32_t budget);
uint32_t consoleCpuExecTraced(uint32_t budget, CpuTraceHook hook, void* user);
uint32_t consoleCpuExecContinue(CpuTraceHook hook, void* user);

// Power-on: A, X, Y 0, P $34 (I set), S 0, the lines quiet, no carry; then
// the reset sequence, so S is $FD afterwards and PC the reset vector's.
void consoleCpuPowerOn();
// The reset sequence (the console's reset button): 7 cycles that read the
// stack three times while S goes down by three, write nothing, set I and take
// PC from $FFFC. A, X, Y and the other flags stay. Its cycles count at the
// start of the next run, as carried cycles do.
void consoleCpuReset();

// For today's callers between runs (VopNES's driver calls cpuNmi at the
// frame's vertical blank): the interrupt sequence entered now, its 7 cycles
// carried into the next run. consoleCpuIrq enters only when I is clear and
// returns 0; with I set it returns 1 and holds a request on the IRQ line
// (kConsoleIrqRequest) that the core takes as soon as its polls see I clear,
// then drops. The context's irqPending shows that request.
uint32_t consoleCpuNmi();
uint32_t consoleCpuIrq();

// The lines, for the devices. Cycles here count in the current run's time
// base (as cpuCyclesRun does) when called from a handler, and in the next
// run's when called between runs; cycles of a run's base not reached by its
// end move on into the next run's base.
//
// NMI is an edge: consoleCpuNmiAt(n) makes the edge detector see the line go
// low at cycle n; the CPU then notices it at every poll after cycle n (an
// instruction whose second-to-last cycle is n or later is followed by the
// NMI), and it stays noticed until the sequence takes it. A later call moves
// the edge that was not reached yet; consoleCpuNmiCancel withdraws it (the
// PPU's suppression). A handler calling consoleCpuNmiAt(cpuCyclesRun) raises
// it at its own access's cycle.
constexpr uint32_t kCpuNever = 0xFFFFFFFFu;
void consoleCpuNmiAt(uint32_t cycle);
void consoleCpuNmiCancel();
// IRQ is a level: the line is low while any source bit is set. Assert and
// release act at once (from a handler: from its access's cycle on); AssertAt
// sets the sources at a cycle to come (one pending cycle per source; a later
// call for a source moves it). The CPU looks at the line at each poll, with
// I as it stands then.
constexpr uint8_t kConsoleIrqRequest = 0x80;  // the request of consoleCpuIrq
void consoleCpuIrqAssert(uint8_t sources);
void consoleCpuIrqAssertAt(uint8_t sources, uint32_t cycle);
void consoleCpuIrqRelease(uint8_t sources);
uint8_t consoleCpuIrqLine();  // the sources set now

// A DMA's stall: called from a handler (the $4014 write), the CPU is halted
// for that many cycles after the current access; they count in cpuCyclesRun
// like any others. The caller works out the count (513 or 514 by the
// parity of consoleCpuCycleCount).
void consoleCpuStall(uint32_t cycles);
// A DMA that halts the CPU at a read (the DMC's fetches): the first read
// of a cycle after `cycle` (counted as the lines are) calls the hook with
// the address the CPU was about to read, cpuCyclesRun at that halted cycle;
// the hook returns the cycles the CPU loses, and the read is made after
// them. Write cycles are not halted: the DMA waits for the next read, as the
// console's does. One DMA waits at a time; a later call moves it, kCpuNever
// withdraws it. Power-on and consoleCpuSetState withdraw it too: its device
// arms it again.
using ConsoleDmaHook = uint32_t (*)(uint16_t address);
void consoleCpuSetDmaHook(ConsoleDmaHook hook);
void consoleCpuDmaAt(uint32_t cycle);
// The last byte the data bus carried: the value of every read (fetches,
// dummy reads, the stack and the vectors included) and of every write, as
// the access made it. What a read nothing answers gives (open bus): inside
// a read handler it is the byte before that read's, after the run the last
// access's. Power-on starts it at 0 before the reset sequence's reads.
uint8_t consoleCpuDataBus();
// A DMA's access made from a handler (the $4014 write's): the byte it put
// on the bus. The CPU's next access sees it as the bus's last.
void consoleCpuDriveBus(uint8_t value);
// Cycles since power-on, up to and including the current access inside a
// handler, up to the end of the last run between runs.
uint64_t consoleCpuCycleCount();
// The overrun of the last run, which the next run starts with.
uint32_t consoleCpuCarry();

// The core's own state beyond the context, for a machine's state file.
struct ConsoleCpuState {
    uint64_t cycles;       // consoleCpuCycleCount at the start of the next run's base
    uint32_t carry;        // the next run's first cycle
    uint32_t nmiAt;        // the edge to come, kCpuNever for none
    uint32_t irqAt[8];     // per source bit, kCpuNever for none
    uint8_t nmiNoticed;    // an edge seen, its sequence not yet entered
    uint8_t irqLine;       // the sources set
    uint8_t interruptDue;  // the last poll asked for the sequence
    uint8_t dataBus;       // consoleCpuDataBus
};
void consoleCpuGetState(ConsoleCpuState* out);
void consoleCpuSetState(const ConsoleCpuState* state);

std::string consoleCpuDisassemble(uint16_t address, const uint8_t* bytes);
