#include "tools/debug/trace.h"

#include <cstdio>
#include <cstring>

#include "cpu/opcodes.h"
#include "driver/machine.h"
#include "memory/memory_map.h"

namespace {

// The pages that a row of the machine's map covers. A machine's peek
// answers with the image byte where no row does, so --trace-last reads
// those bytes itself: the map's scan for every operand cost as much as the
// rest of a kept instruction.
struct RowPages {
    const Machine* machine = nullptr;
    bool covered[256] = {};
};
RowPages rowPages;

uint8_t peek(unsigned address) {
    if (rowPages.machine != currentMachine) {
        rowPages = RowPages{currentMachine, {}};
        for (const ReadRange* row = currentMachine->readMap; (row->low & 0xFFFF) != 0xFFFF; ++row)
            for (unsigned page = (row->low & 0xFFFF) >> 8; page <= (row->high & 0xFFFF) >> 8; ++page)
                rowPages.covered[page] = true;
    }
    return rowPages.covered[address >> 8 & 0xFF] ? currentMachine->peek(uint16_t(address))
                                                 : cpuMemory[address & 0xFFFF];
}

unsigned peekWord(unsigned address, unsigned mask) { return peek(address) | peek((address + 1) & mask) << 8; }

// The operand's address after indexing, from the operand bytes.
unsigned indexed(const OpcodeEntry& e, unsigned byte, unsigned high, unsigned x, unsigned y) {
    const unsigned word = byte | high << 8;
    switch (e.mode) {
        case kZp: return byte;
        case kZpx: return (byte + x) & 0xFF;
        case kZpy: return (byte + y) & 0xFF;
        case kAbx: return (word + x) & 0xFFFF;
        case kAby: return (word + y) & 0xFFFF;
        case kIzx: return (byte + x) & 0xFF;
        default: return word;
    }
}

TraceOperand operandOf(const OpcodeEntry& e, unsigned byte, unsigned high, unsigned x, unsigned y) {
    const unsigned at = indexed(e, byte, high, x, y);
    TraceOperand held;
    switch (e.mode) {
        case kZp:
        case kZpx:
        case kZpy:
        case kAbx:
        case kAby: held.value = peek(at); break;
        case kAbs:
            if (e.operation != kJmp && e.operation != kJsr) held.value = peek(at);
            break;
        case kIzx:
            held.pointer = uint16_t(peekWord(at, 0xFF));
            held.value = peek(held.pointer);
            break;
        case kIzy:
            held.pointer = uint16_t(peekWord(byte, 0xFF));
            held.value = peek((held.pointer + y) & 0xFFFF);
            break;
        case kInd: held.pointer = uint16_t(peekWord(at, 0xFFFF)); break;
        default: break;
    }
    return held;
}

// What the operand holds, in the usual notation, after the disassembly.
int formatOperand(const CpuTraceStep& s, const TraceOperand& held, char* out, size_t size) {
    const OpcodeEntry& e = currentMachine->cpu->opcodes[s.bytes[0]];
    const unsigned at = indexed(e, s.bytes[1], s.bytes[2], s.x, s.y);
    switch (e.mode) {
        case kZp:
        case kAbs:
            if (e.operation == kJmp || e.operation == kJsr) return 0;
            return std::snprintf(out, size, " = %02X", held.value);
        case kZpx:
        case kZpy: return std::snprintf(out, size, " @ %02X = %02X", at, held.value);
        case kAbx:
        case kAby: return std::snprintf(out, size, " @ %04X = %02X", at, held.value);
        case kIzx: return std::snprintf(out, size, " @ %02X = %04X = %02X", at, held.pointer, held.value);
        case kIzy:
            return std::snprintf(out, size, " = %04X @ %04X = %02X", held.pointer, (held.pointer + s.y) & 0xFFFF,
                                 held.value);
        case kInd: return std::snprintf(out, size, " = %04X", held.pointer);
        default: return 0;
    }
}

}  // namespace

TraceOperand traceOperand(const CpuTraceStep& s) {
    return operandOf(currentMachine->cpu->opcodes[s.bytes[0]], s.bytes[1], s.bytes[2], s.x, s.y);
}

void traceRecord(TraceRecord& out, const CpuTraceStep& step, uint64_t cycle) {
    out.step = step;
    out.cycle = cycle;
    out.held = traceOperand(step);
}

size_t traceFormat(const CpuTraceStep& s, uint64_t cycle, char* out) {
    return traceFormatHeld(s, cycle, traceOperand(s), out);
}

size_t traceFormatHeld(const CpuTraceStep& s, uint64_t cycle, const TraceOperand& held, char* out) {
    char bytes[12];
    switch (s.length) {
        case 1: std::snprintf(bytes, sizeof bytes, "%02X", s.bytes[0]); break;
        case 2: std::snprintf(bytes, sizeof bytes, "%02X %02X", s.bytes[0], s.bytes[1]); break;
        default: std::snprintf(bytes, sizeof bytes, "%02X %02X %02X", s.bytes[0], s.bytes[1], s.bytes[2]); break;
    }
    char text[64];
    const std::string instruction = currentMachine->cpu->disassemble(s.pc, s.bytes);
    int n = std::snprintf(text, sizeof text, "%s", instruction.c_str());
    if (n > 0 && size_t(n) < sizeof text) formatOperand(s, held, text + n, sizeof text - size_t(n));
    const int length =
        std::snprintf(out, kTraceLineSize, "%04X  %-8s  %-32sA:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", s.pc, bytes,
                      text, s.a, s.x, s.y, s.p, s.s, static_cast<unsigned long long>(cycle));
    return length < 0 ? 0 : size_t(length) < kTraceLineSize ? size_t(length) : kTraceLineSize - 1;
}

std::string traceLine(const CpuTraceStep& step, uint64_t cycle) {
    char line[kTraceLineSize];
    return std::string(line, traceFormat(step, cycle, line));
}
