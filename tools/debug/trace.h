// The instruction trace: one line per instruction in the layout that CPU logs
// are usually compared in,
//
//   C000  4C F5 C5  JMP $C5F5                       A:00 X:00 Y:00 P:24 SP:FD CYC:7
//   C5F7  86 00     STX $00 = 00                    A:00 X:00 Y:00 P:26 SP:FD CYC:12
//
// the address, the instruction's bytes, its disassembly with what the
// operand holds before it runs ("= 00", "@ 0300 = 89" for an indexed
// address, "= 0300 @ 0302 = 89" through a pointer), then the registers and
// the cycle the instruction starts at. Mnemonics are the run's machine's
// core's, and operands are read with its peek: the trace never calls a
// device handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "cpu/cpu.h"

// Formats the line (without a line end) into out, which holds at least
// kTraceLineSize bytes; returns its length.
constexpr size_t kTraceLineSize = 160;
size_t traceFormat(const CpuTraceStep& step, uint64_t cycle, char* out);
// What the operand held when the instruction ran, for a line formatted
// later (--trace-last keeps these and formats only its last lines).
struct TraceOperand {
    uint16_t pointer = 0;  // the address read through a pointer, or JMP ($nnnn)'s target
    uint8_t value = 0;     // the byte at the operand's address
};
TraceOperand traceOperand(const CpuTraceStep& step);
// What a line is made of, kept to be formatted later.
struct TraceRecord {
    CpuTraceStep step;
    uint64_t cycle;
    TraceOperand held;
};
void traceRecord(TraceRecord& out, const CpuTraceStep& step, uint64_t cycle);
size_t traceFormatHeld(const CpuTraceStep& step, uint64_t cycle, const TraceOperand& held, char* out);
std::string traceLine(const CpuTraceStep& step, uint64_t cycle);
