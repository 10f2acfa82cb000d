// The 6502-family core: one current context, run for a budget of cycles,
// interrupts entered between runs. It knows nothing of frames or devices;
// data accesses reach them through the context's address maps.
#pragma once
#include <cstdint>
#include <string>

#include "memory/memory_map.h"

struct CpuContext {
    uint8_t* memory;
    const ReadRange* readMap;
    const WriteRange* writeMap;
    uint8_t a;
    uint8_t p;  // N V - B D I Z C, all eight bits stored as they stand
    uint16_t pc;
    uint8_t x;
    uint8_t y;
    uint8_t s;
    uint8_t irqPending;  // a maskable request waits because I was set
};

// Bits of P.
constexpr uint8_t kFlagC = 0x01;
constexpr uint8_t kFlagZ = 0x02;
constexpr uint8_t kFlagI = 0x04;
constexpr uint8_t kFlagD = 0x08;
constexpr uint8_t kFlagB = 0x10;
constexpr uint8_t kFlag5 = 0x20;
constexpr uint8_t kFlagV = 0x40;
constexpr uint8_t kFlagN = 0x80;

constexpr uint32_t kCpuBudgetSpent = 0x80000000u;

// The budget not yet charged, and the cycles charged so far in the current
// cpuExec call (the PPU's time base). cpuCyclesRun keeps its value after the
// call returns and restarts at 0 with the next.
extern uint32_t cpuCyclesLeft;
extern uint32_t cpuCyclesRun;

// Handlers. The address maps call their handlers in the middle of an
// instruction. Before each call the core writes A, X, Y, S and PC (already
// past the instruction's operand bytes) into the current context and brings
// cpuCyclesLeft and cpuCyclesRun up to date (the whole cost of the
// instruction is charged); P in the context is not current during the call.
// A handler may read all of this (cpuGetContext) and nothing more: the core
// does not read the context back, and a handler must not call cpuExec,
// cpuNmi, cpuIrq, cpuReset or cpuSetContext.

uint32_t cpuGetContextSize();
CpuContext* cpuGetContext(CpuContext* out);
void cpuSetContext(const CpuContext* context);
void cpuReset();
// kCpuBudgetSpent, or the address of an unknown opcode at which it stopped.
uint32_t cpuExec(uint32_t budget);
// The same loop with a hook called before every instruction that runs
// (after its budget test passed; an unknown opcode is not reported). The
// instructions run, the counters and every handler call are exactly those
// of cpuExec; only the hook is added. A null hook runs cpuExec. The hook is
// bound by the rules of a handler (see above), and the context is not
// current during the call: the step holds the registers.
struct CpuTraceStep {
    uint16_t pc;       // the instruction's address
    uint8_t bytes[3];  // the opcode and its operand bytes; 0 beyond length
    uint8_t length;    // 1 to 3
    uint8_t a, x, y, p, s;
    uint32_t cycles;  // charged in this call before the instruction
};
using CpuTraceHook = void (*)(const CpuTraceStep& step, void* user);
uint32_t cpuExecTraced(uint32_t budget, CpuTraceHook hook, void* user);
// Runs what is left of the last run's budget (cpuCyclesLeft) after it
// stopped and the caller moved the CPU on (a test's stub returning), with
// cpuCyclesRun counting on from where it stood: the PPU's time base goes on
// across the stop as if the run had not been cut.
uint32_t cpuExecContinue(CpuTraceHook hook, void* user);
uint32_t cpuNmi();
// 0 when the interrupt was entered, 1 when it was deferred (I set).
uint32_t cpuIrq();

// The entry points of one core, so that a run picks its CPU once and calls
// through the table, with no test of the machine in any loop. Both cores run
// the one current context above through its maps; what differs is in the
// table. kVopCpu holds this header's functions (VopNES's core, the default);
// kConsoleCpu the console's (cpu/console_cpu.h). Its budgets differ from the
// above: it counts each cycle at its own bus access (a handler sees
// cpuCyclesRun at its access's cycle, with fetches, stack and vectors going
// through the maps too), starts an instruction whenever any budget is left
// and lets it finish past the budget, and carries that overrun into the next
// run, whose cpuCyclesRun starts there; its stop (a JAM) is not counted.
struct OpcodeEntry;
struct CpuCore {
    const char* name;            // "vop", "nes"
    const OpcodeEntry* opcodes;  // the core's 256-entry table (length, mnemonic, base cost)
    uint32_t (*exec)(uint32_t budget);
    uint32_t (*execTraced)(uint32_t budget, CpuTraceHook hook, void* user);
    uint32_t (*execContinue)(CpuTraceHook hook, void* user);
    uint32_t (*nmi)();
    uint32_t (*irq)();
    void (*reset)();    // the reset sequence
    void (*powerOn)();  // registers as at power-on, then the reset
    std::string (*disassemble)(uint16_t address, const uint8_t* bytes);
};
extern const CpuCore kVopCpu;
extern const CpuCore kConsoleCpu;
