/*
 * Checks the CPU's opcode table and its disassembler against one hand-written list of
 * instructions. The first test compares the table's operation, mode, cost and length at each
 * listed opcode, and the second covers the opcodes outside the list, so that the two together
 * account for 256 values. The disassembler test builds its expected texts from the same entries.
 * An instruction added to the list therefore has to leave the unknown ones too, and the counts 166
 * and 90 and the rule for unknown opcodes change with it.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "cpu/opcodes.h"

namespace {

// The instruction set as documented, one "MNEMONIC mode opcode cost" per entry,
// written out by hand (not taken from the table under test).
// clang-format off
const char* const kKnownOpcodes[] = {
    "ADC #imm 69 2", "ADC zp 65 3", "ADC zp,X 75 4", "ADC abs 6D 4", "ADC abs,X 7D 4", "ADC abs,Y 79 4",
    "ADC (zp,X) 61 6", "ADC (zp),Y 71 5",
    "AND #imm 29 2", "AND zp 25 3", "AND zp,X 35 4", "AND abs 2D 4", "AND abs,X 3D 4", "AND abs,Y 39 4",
    "AND (zp,X) 21 6", "AND (zp),Y 31 5",
    "ASL A 0A 2", "ASL zp 06 5", "ASL zp,X 16 6", "ASL abs 0E 6", "ASL abs,X 1E 7",
    "BCC rel 90 3", "BCS rel B0 3", "BEQ rel F0 3",
    "BIT zp 24 3", "BIT abs 2C 4",
    "BMI rel 30 3", "BNE rel D0 3", "BPL rel 10 3", "BRA rel 80 2",
    "BRK implied 00 7",
    "BVC rel 50 3", "BVS rel 70 3",
    "CLC implied 18 2", "CLD implied D8 2", "CLI implied 58 2", "CLV implied B8 2",
    "CMP #imm C9 2", "CMP zp C5 3", "CMP zp,X D5 4", "CMP abs CD 4", "CMP abs,X DD 4", "CMP abs,Y D9 4",
    "CMP (zp,X) C1 6", "CMP (zp),Y D1 5",
    "CPX #imm E0 2", "CPX zp E4 3", "CPX abs EC 4",
    "CPY #imm C0 2", "CPY zp C4 3", "CPY abs CC 4",
    "DEC A 3A 2", "DEC zp C6 5", "DEC zp,X D6 6", "DEC abs CE 6", "DEC abs,X DE 7",
    "DEX implied CA 2", "DEY implied 88 2",
    "EOR #imm 49 2", "EOR zp 45 3", "EOR zp,X 55 4", "EOR abs 4D 4", "EOR abs,X 5D 4", "EOR abs,Y 59 4",
    "EOR (zp,X) 41 6", "EOR (zp),Y 51 5",
    "INC A 1A 2", "INC zp E6 5", "INC zp,X F6 6", "INC abs EE 6", "INC abs,X FE 7",
    "INX implied E8 2", "INY implied C8 2",
    "JMP abs 4C 3", "JMP (abs) 6C 5",
    "JSR abs 20 6",
    "LDA #imm A9 2", "LDA zp A5 3", "LDA zp,X B5 4", "LDA abs AD 4", "LDA abs,X BD 4", "LDA abs,Y B9 4",
    "LDA (zp,X) A1 6", "LDA (zp),Y B1 5",
    "LDX #imm A2 2", "LDX zp A6 3", "LDX zp,Y B6 4", "LDX abs AE 4", "LDX abs,Y BE 4",
    "LDY #imm A0 2", "LDY zp A4 3", "LDY zp,X B4 4", "LDY abs AC 4", "LDY abs,X BC 4",
    "LSR A 4A 2", "LSR zp 46 5", "LSR zp,X 56 6", "LSR abs 4E 6", "LSR abs,X 5E 7",
    "NOP implied EA 2",
    "ORA #imm 09 2", "ORA zp 05 3", "ORA zp,X 15 4", "ORA abs 0D 4", "ORA abs,X 1D 4", "ORA abs,Y 19 4",
    "ORA (zp,X) 01 6", "ORA (zp),Y 11 5",
    "PHA implied 48 3", "PHP implied 08 3", "PHX implied DA 3", "PHY implied 5A 3",
    "PLA implied 68 4", "PLP implied 28 4", "PLX implied FA 4", "PLY implied 7A 4",
    "ROL A 2A 2", "ROL zp 26 5", "ROL zp,X 36 6", "ROL abs 2E 6", "ROL abs,X 3E 7",
    "ROR A 6A 2", "ROR zp 66 5", "ROR zp,X 76 6", "ROR abs 6E 6", "ROR abs,X 7E 7",
    "RTI implied 40 6", "RTS implied 60 6",
    "SBC #imm E9 2", "SBC zp E5 3", "SBC zp,X F5 4", "SBC abs ED 4", "SBC abs,X FD 4", "SBC abs,Y F9 4",
    "SBC (zp,X) E1 6", "SBC (zp),Y F1 5",
    "SEC implied 38 2", "SED implied F8 2", "SEI implied 78 2",
    "STA zp 85 3", "STA zp,X 95 4", "STA abs 8D 4", "STA abs,X 9D 5", "STA abs,Y 99 5",
    "STA (zp,X) 81 6", "STA (zp),Y 91 6",
    "STX zp 86 3", "STX zp,Y 96 4", "STX abs 8E 4",
    "STY zp 84 3", "STY zp,X 94 4", "STY abs 8C 4",
    "STZ zp 64 3", "STZ zp,X 74 4", "STZ abs 9C 4", "STZ abs,X 9E 5",
    "TAX implied AA 2", "TAY implied A8 2",
    "TRB zp 14 3", "TRB abs 1C 4", "TSB zp 04 3", "TSB abs 0C 4",
    "TSX implied BA 2", "TXA implied 8A 2", "TXS implied 9A 2", "TYA implied 98 2",
};
// clang-format on

const char kUnknownOpcodes[] =
    "02 03 07 0B 0F 12 13 17 1B 1F 22 23 27 2B 2F 32 33 34 37 3B 3C 3F 42 43 44 47 4B 4F 52 53 54 57 5B 5C 5F "
    "62 63 67 6B 6F 72 73 77 7B 7C 7F 82 83 87 89 8B 8F 92 93 97 9B 9F A3 A7 AB AF B2 B3 B7 BB BF C2 C3 C7 CB "
    "CF D2 D3 D4 D7 DB DC DF E2 E3 E7 EB EF F2 F3 F4 F7 FB FC FF";

// Operand bytes by mode: none for implied and A, one for #imm, zero page and
// rel, two for absolute.
const std::map<std::string, int> kOperandBytes = {
    {"implied", 0}, {"A", 0},      {"#imm", 1}, {"zp", 1},    {"zp,X", 1},  {"zp,Y", 1},  {"rel", 1},
    {"(zp,X)", 1},  {"(zp),Y", 1}, {"abs", 2},  {"abs,X", 2}, {"abs,Y", 2}, {"(abs)", 2},
};

TEST(CpuOpcodeTable, KnownOpcodesMatchTheInstructionList) {
    std::bitset<256> seen;
    for (const char* line : kKnownOpcodes) {
        // Splitting at blanks works because no mode is written with one inside: "ADC (zp),Y 71 5"
        // gives ADC, (zp),Y, 71 and 5.
        std::istringstream in(line);
        std::string mnemonic, mode, opcodeText;
        int cost = 0;
        in >> mnemonic >> mode >> opcodeText >> cost;
        // The opcode is read as text and converted here, since the stream would take it as decimal
        // and stop at the letter in "6D".
        const unsigned opcode = std::stoul(opcodeText, nullptr, 16);
        // Comes before the bitset and the table are indexed, as neither index is checked.
        ASSERT_LT(opcode, 256u) << line;
        ASSERT_FALSE(seen[opcode]) << "listed twice: " << line;
        seen[opcode] = true;
        // A mode misspelt in the list stops here with its entry named; at() below would throw
        // instead.
        ASSERT_EQ(kOperandBytes.count(mode), 1u) << line;

        const OpcodeEntry& e = opcodeTable[opcode];
        SCOPED_TRACE(line);
        EXPECT_STREQ(operationName(e.operation), mnemonic.c_str());
        EXPECT_STREQ(addressModeName(e.mode), mode.c_str());
        EXPECT_EQ(e.cost, cost);
        // The table's length counts the operand bytes without the opcode: 0 for "TAX implied", 2
        // for "JMP abs".
        EXPECT_EQ(e.length, kOperandBytes.at(mode));
    }
    // 166 listed and 90 unknown opcodes make 256, so with no duplicates on either side none is
    // left out.
    EXPECT_EQ(seen.count(), 166u);
}

// The unknown opcodes are given twice, as a list and as a rule, and the table must agree with
// both.
TEST(CpuOpcodeTable, EveryOtherOpcodeIsUnknown) {
    std::bitset<256> unknown;
    std::istringstream in(kUnknownOpcodes);
    for (std::string byte; in >> byte;) unknown[std::stoul(byte, nullptr, 16)] = true;
    // A byte listed twice would set one bit only and leave the count short.
    EXPECT_EQ(unknown.count(), 90u);

    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        // By rule: both low bits set, or low nibble 2 except $A2, or one of eleven others.
        const bool byRule = (opcode & 3) == 3 || ((opcode & 0x0F) == 2 && opcode != 0xA2) || opcode == 0x34 ||
                            opcode == 0x3C || opcode == 0x44 || opcode == 0x54 || opcode == 0x5C || opcode == 0x7C ||
                            opcode == 0x89 || opcode == 0xD4 || opcode == 0xDC || opcode == 0xF4 || opcode == 0xFC;
        // The parts of the rule don't overlap: 64 opcodes with both low bits set, 15 with low
        // nibble 2 (16 less $A2) and the eleven others make 90.
        EXPECT_EQ(unknown[opcode], byRule) << std::hex << opcode;
        EXPECT_EQ(opcodeTable[opcode].operation == kUnknown, unknown[opcode]) << std::hex << opcode;
    }
}

// Every opcode disassembled with the operand bytes $12 $34 at $C000: the
// mnemonic and the notation of its mode from the list above, or ".byte".
TEST(CpuDisassembler, EveryOpcodeInTheNotationOfItsMode) {
    // Absolute operands are stored low byte first, so $12 $34 reads as $3412, while one-byte modes
    // use the $12 and ignore the $34.
    const std::map<std::string, std::string> kOperand = {
        {"implied", ""},        {"A", " A"},
        {"#imm", " #$12"},      {"zp", " $12"},
        {"zp,X", " $12,X"},     {"zp,Y", " $12,Y"},
        {"abs", " $3412"},      {"abs,X", " $3412,X"},
        {"abs,Y", " $3412,Y"},  {"(zp,X)", " ($12,X)"},
        {"(zp),Y", " ($12),Y"}, {"(abs)", " ($3412)"},
        {"rel", " $C014"},  // $C002 + $12
    };
    std::map<unsigned, std::string> want;
    for (const char* line : kKnownOpcodes) {
        std::istringstream in(line);
        std::string mnemonic, mode, opcodeText;
        in >> mnemonic >> mode >> opcodeText;
        // The text is the mnemonic with its operand joined on; each operand but the empty one
        // brings its own leading blank, so "TAX" ends without one.
        want[std::stoul(opcodeText, nullptr, 16)] = mnemonic + kOperand.at(mode);
    }
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        const uint8_t bytes[3] = {static_cast<uint8_t>(opcode), 0x12, 0x34};
        char unknown[16];
        std::snprintf(unknown, sizeof unknown, ".byte $%02X", opcode);
        // count() is asked first because want[opcode] would insert an empty text for an unlisted
        // opcode.
        EXPECT_EQ(cpuDisassemble(0xC000, bytes), want.count(opcode) ? want[opcode] : unknown) << std::hex << opcode;
    }
}

// The offset is signed and counts from the address after the two-byte branch, modulo $10000: $0000
// + 2 - 4 is $FFFE, and $FFF0 + 2 + $20 is $0012. The last two rows are the ends of the range,
// -128 and +127 from $8002.
TEST(CpuDisassembler, BranchTargetsWrapAround) {
    const struct {
        uint16_t address;
        uint8_t bytes[3];
        const char* text;
    } cases[] = {
        {0x0000, {0xD0, 0xFC, 0}, "BNE $FFFE"},
        {0xFFF0, {0x80, 0x20, 0}, "BRA $0012"},
        {0x8000, {0x10, 0x80, 0}, "BPL $7F82"},
        {0x8000, {0xF0, 0x7F, 0}, "BEQ $8081"},
    };
    for (const auto& c : cases) EXPECT_EQ(cpuDisassemble(c.address, c.bytes), c.text);
}

}  // namespace
