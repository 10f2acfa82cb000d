#include "cpu/console_cpu.h"
#include "cpu/console_opcodes.h"
#include "cpu/cpu.h"
#include "cpu/opcodes.h"

// VopNES's core has no power-on of its own: its reset sets every register.
const CpuCore kVopCpu = {
    "vop", opcodeTable, cpuExec, cpuExecTraced, cpuExecContinue, cpuNmi, cpuIrq, cpuReset, cpuReset, cpuDisassemble,
};

const CpuCore kConsoleCpu = {
    "nes",         consoleOpcodeTable, consoleCpuExec,  consoleCpuExecTraced, consoleCpuExecContinue,
    consoleCpuNmi, consoleCpuIrq,      consoleCpuReset, consoleCpuPowerOn,    consoleCpuDisassemble,
};
