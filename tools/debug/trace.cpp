#include "tools/debug/trace.h"

#include <cstdio>
#include <cstring>

#include "cpu/opcodes.h"
#include "driver/machine.h"
#include "memory/memory_map.h"

namespace {

unsigned peekWord(unsigned address, unsigned mask) {
    return currentMachine->peek(uint16_t(address)) | currentMachine->peek(uint16_t((address + 1) & mask)) << 8;
}

// What the operand holds, in the usual notation, after the disassembly.
int formatOperand(const CpuTraceStep& s, char* out, size_t size) {
    const OpcodeEntry& e = currentMachine->cpu->opcodes[s.bytes[0]];
    const unsigned byte = s.bytes[1], word = s.bytes[1] | s.bytes[2] << 8;
    switch (e.mode) {
        case kZp: return std::snprintf(out, size, " = %02X", currentMachine->peek(uint16_t(byte)));
        case kZpx:
        case kZpy: {
            const unsigned address = (byte + (e.mode == kZpx ? s.x : s.y)) & 0xFF;
            return std::snprintf(out, size, " @ %02X = %02X", address, currentMachine->peek(uint16_t(address)));
        }
        case kAbs:
            if (e.operation == kJmp || e.operation == kJsr) return 0;
            return std::snprintf(out, size, " = %02X", currentMachine->peek(uint16_t(word)));
        case kAbx:
        case kAby: {
            const unsigned address = (word + (e.mode == kAbx ? s.x : s.y)) & 0xFFFF;
            return std::snprintf(out, size, " @ %04X = %02X", address, currentMachine->peek(uint16_t(address)));
        }
        case kIzx: {
            const unsigned pointer = (byte + s.x) & 0xFF;
            const unsigned address = peekWord(pointer, 0xFF);
            return std::snprintf(out, size, " @ %02X = %04X = %02X", pointer, address,
                                 currentMachine->peek(uint16_t(address)));
        }
        case kIzy: {
            const unsigned base = peekWord(byte, 0xFF);
            const unsigned address = (base + s.y) & 0xFFFF;
            return std::snprintf(out, size, " = %04X @ %04X = %02X", base, address,
                                 currentMachine->peek(uint16_t(address)));
        }
        case kInd: return std::snprintf(out, size, " = %04X", peekWord(word, 0xFFFF));
        default: return 0;
    }
}

}  // namespace

size_t traceFormat(const CpuTraceStep& s, uint64_t cycle, char* out) {
    char bytes[12];
    switch (s.length) {
        case 1: std::snprintf(bytes, sizeof bytes, "%02X", s.bytes[0]); break;
        case 2: std::snprintf(bytes, sizeof bytes, "%02X %02X", s.bytes[0], s.bytes[1]); break;
        default: std::snprintf(bytes, sizeof bytes, "%02X %02X %02X", s.bytes[0], s.bytes[1], s.bytes[2]); break;
    }
    char text[64];
    const std::string instruction = currentMachine->cpu->disassemble(s.pc, s.bytes);
    int n = std::snprintf(text, sizeof text, "%s", instruction.c_str());
    if (n > 0 && size_t(n) < sizeof text) formatOperand(s, text + n, sizeof text - size_t(n));
    const int length =
        std::snprintf(out, kTraceLineSize, "%04X  %-8s  %-32sA:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%llu", s.pc, bytes,
                      text, s.a, s.x, s.y, s.p, s.s, static_cast<unsigned long long>(cycle));
    return length < 0 ? 0 : size_t(length) < kTraceLineSize ? size_t(length) : kTraceLineSize - 1;
}

std::string traceLine(const CpuTraceStep& step, uint64_t cycle) {
    char line[kTraceLineSize];
    return std::string(line, traceFormat(step, cycle, line));
}
