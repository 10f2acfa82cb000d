#include "cpu/opcodes.h"

namespace {

// clang-format off
constexpr const char* kOperationNames[kOperationCount] = {
    "---",
    "ADC", "AND", "ASL", "BCC", "BCS", "BEQ", "BIT", "BMI", "BNE", "BPL", "BRA", "BRK", "BVC", "BVS",
    "CLC", "CLD", "CLI", "CLV", "CMP", "CPX", "CPY", "DEC", "DEX", "DEY", "EOR", "INC", "INX", "INY",
    "JMP", "JSR", "LDA", "LDX", "LDY", "LSR", "NOP", "ORA", "PHA", "PHP", "PHX", "PHY", "PLA", "PLP",
    "PLX", "PLY", "ROL", "ROR", "RTI", "RTS", "SBC", "SEC", "SED", "SEI", "STA", "STX", "STY", "STZ",
    "TAX", "TAY", "TRB", "TSB", "TSX", "TXA", "TXS", "TYA",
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
