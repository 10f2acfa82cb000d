#include "cpu/opcodes.h"

#include <cstdio>

namespace {

// clang-format off
constexpr const char* kOperationNames[kOperationCount] = {
    "---",
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRA", "BRK", "BVC", "BVS",
    "CLC", "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY",
    "JMP", "JSR", "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA", "PHP", "PHX", "PHY", "PLA", "PLP",
    "PLX", "PLY", "ROL", "ROR", "RTI", "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "STZ",
    "TAX", "TAY", "TRB", "TSB", "TSX", "TXA", "TXS", "TYA",
    "ALR", "ANC", "ANE", "ARR", "AXS", "DCP", "ISC", "JAM", "LAS", "LAX", "LXA", "RLA", "RRA", "SAX", "SHA", "SHX",
    "SHY", "SLO", "SRE", "TAS",
};
// clang-format on

constexpr const char* kAddressModeNames[kAddressModeCount] = {
    "implied", "A", "#imm", "zp", "zp,X", "zp,Y", "abs", "abs,X", "abs,Y", "(zp,X)", "(zp),Y", "(abs)", "rel",
};

}  // namespace

const char* operationName(Operation operation) {
    return operation < kOperationCount ? kOperationNames[operation] : "???";
}

const char* addressModeName(AddressMode mode) { return mode < kAddressModeCount ? kAddressModeNames[mode] : "???"; }

std::string cpuDisassemble(uint16_t address, const uint8_t* bytes) {
    return cpuDisassembleWith(opcodeTable, address, bytes);
}

std::string cpuDisassembleWith(const OpcodeEntry* table, uint16_t address, const uint8_t* bytes) {
    const OpcodeEntry& e = table[bytes[0]];
    char text[24];
    if (e.operation == kUnknown) {
        std::snprintf(text, sizeof text, ".byte $%02X", bytes[0]);
        return text;
    }
    const char* name = operationName(e.operation);
    const unsigned byte = bytes[1], word = bytes[1] | bytes[2] << 8;
    switch (e.mode) {
        case kImp: std::snprintf(text, sizeof text, "%s", name); break;
        case kAcc: std::snprintf(text, sizeof text, "%s A", name); break;
        case kImm: std::snprintf(text, sizeof text, "%s #$%02X", name, byte); break;
        case kZp: std::snprintf(text, sizeof text, "%s $%02X", name, byte); break;
        case kZpx: std::snprintf(text, sizeof text, "%s $%02X,X", name, byte); break;
        case kZpy: std::snprintf(text, sizeof text, "%s $%02X,Y", name, byte); break;
        case kAbs: std::snprintf(text, sizeof text, "%s $%04X", name, word); break;
        case kAbx: std::snprintf(text, sizeof text, "%s $%04X,X", name, word); break;
        case kAby: std::snprintf(text, sizeof text, "%s $%04X,Y", name, word); break;
        case kIzx: std::snprintf(text, sizeof text, "%s ($%02X,X)", name, byte); break;
        case kIzy: std::snprintf(text, sizeof text, "%s ($%02X),Y", name, byte); break;
        case kInd: std::snprintf(text, sizeof text, "%s ($%04X)", name, word); break;
        case kRel: {
            const unsigned target = (address + 2u + static_cast<unsigned>(static_cast<int8_t>(bytes[1]))) & 0xFFFF;
            std::snprintf(text, sizeof text, "%s $%04X", name, target);
            break;
        }
        default: std::snprintf(text, sizeof text, "%s ???", name); break;
    }
    return text;
}
