#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "cpu/console_opcodes.h"
#include "cpu/cpu.h"

namespace {

// The console's opcode matrix as the nesdev wiki's "CPU unofficial opcodes"
// page draws it, one row per 16 opcodes, in its own notation (written out by
// hand, not taken from the table under test): "d" zero page, "a" absolute,
// "#i" immediate, "*+d" relative, "(a)" indirect, nothing for implied or A.
// Its STP is our JAM.
// clang-format off
const char* const kMatrix[16] = {
    "BRK ORA:(d,x) JAM SLO:(d,x) NOP:d ORA:d ASL:d SLO:d PHP ORA:#i ASL ANC:#i NOP:a ORA:a ASL:a SLO:a",
    "BPL:*+d ORA:(d),y JAM SLO:(d),y NOP:d,x ORA:d,x ASL:d,x SLO:d,x CLC ORA:a,y NOP SLO:a,y NOP:a,x ORA:a,x ASL:a,x SLO:a,x",
    "JSR:a AND:(d,x) JAM RLA:(d,x) BIT:d AND:d ROL:d RLA:d PLP AND:#i ROL ANC:#i BIT:a AND:a ROL:a RLA:a",
    "BMI:*+d AND:(d),y JAM RLA:(d),y NOP:d,x AND:d,x ROL:d,x RLA:d,x SEC AND:a,y NOP RLA:a,y NOP:a,x AND:a,x ROL:a,x RLA:a,x",
    "RTI EOR:(d,x) JAM SRE:(d,x) NOP:d EOR:d LSR:d SRE:d PHA EOR:#i LSR ALR:#i JMP:a EOR:a LSR:a SRE:a",
    "BVC:*+d EOR:(d),y JAM SRE:(d),y NOP:d,x EOR:d,x LSR:d,x SRE:d,x CLI EOR:a,y NOP SRE:a,y NOP:a,x EOR:a,x LSR:a,x SRE:a,x",
    "RTS ADC:(d,x) JAM RRA:(d,x) NOP:d ADC:d ROR:d RRA:d PLA ADC:#i ROR ARR:#i JMP:(a) ADC:a ROR:a RRA:a",
    "BVS:*+d ADC:(d),y JAM RRA:(d),y NOP:d,x ADC:d,x ROR:d,x RRA:d,x SEI ADC:a,y NOP RRA:a,y NOP:a,x ADC:a,x ROR:a,x RRA:a,x",
    "NOP:#i STA:(d,x) NOP:#i SAX:(d,x) STY:d STA:d STX:d SAX:d DEY NOP:#i TXA ANE:#i STY:a STA:a STX:a SAX:a",
    "BCC:*+d STA:(d),y JAM SHA:(d),y STY:d,x STA:d,x STX:d,y SAX:d,y TYA STA:a,y TXS TAS:a,y SHY:a,x STA:a,x SHX:a,y SHA:a,y",
    "LDY:#i LDA:(d,x) LDX:#i LAX:(d,x) LDY:d LDA:d LDX:d LAX:d TAY LDA:#i TAX LXA:#i LDY:a LDA:a LDX:a LAX:a",
    "BCS:*+d LDA:(d),y JAM LAX:(d),y LDY:d,x LDA:d,x LDX:d,y LAX:d,y CLV LDA:a,y TSX LAS:a,y LDY:a,x LDA:a,x LDX:a,y LAX:a,y",
    "CPY:#i CMP:(d,x) NOP:#i DCP:(d,x) CPY:d CMP:d DEC:d DCP:d INY CMP:#i DEX AXS:#i CPY:a CMP:a DEC:a DCP:a",
    "BNE:*+d CMP:(d),y JAM DCP:(d),y NOP:d,x CMP:d,x DEC:d,x DCP:d,x CLD CMP:a,y NOP DCP:a,y NOP:a,x CMP:a,x DEC:a,x DCP:a,x",
    "CPX:#i SBC:(d,x) NOP:#i ISC:(d,x) CPX:d SBC:d INC:d ISC:d INX SBC:#i NOP SBC:#i CPX:a SBC:a INC:a ISC:a",
    "BEQ:*+d SBC:(d),y JAM ISC:(d),y NOP:d,x SBC:d,x INC:d,x ISC:d,x SED SBC:a,y NOP ISC:a,y NOP:a,x SBC:a,x INC:a,x ISC:a,x",
};

// The base cycles from "6502 cycle times", without the extra cycle of an
// indexed read across a page or of a taken branch; JAM as 0.
const char* const kCycles[16] = {
    "7 6 0 8 3 3 5 5 3 2 2 2 4 4 6 6", "2 5 0 8 4 4 6 6 2 4 2 7 4 4 7 7",
    "6 6 0 8 3 3 5 5 4 2 2 2 4 4 6 6", "2 5 0 8 4 4 6 6 2 4 2 7 4 4 7 7",
    "6 6 0 8 3 3 5 5 3 2 2 2 3 4 6 6", "2 5 0 8 4 4 6 6 2 4 2 7 4 4 7 7",
    "6 6 0 8 3 3 5 5 4 2 2 2 5 4 6 6", "2 5 0 8 4 4 6 6 2 4 2 7 4 4 7 7",
    "2 6 2 6 3 3 3 3 2 2 2 2 4 4 4 4", "2 6 0 6 4 4 4 4 2 5 2 5 5 5 5 5",
    "2 6 2 6 3 3 3 3 2 2 2 2 4 4 4 4", "2 5 0 5 4 4 4 4 2 4 2 4 4 4 4 4",
    "2 6 2 8 3 3 5 5 2 2 2 2 4 4 6 6", "2 5 0 8 4 4 6 6 2 4 2 7 4 4 7 7",
    "2 6 2 8 3 3 5 5 2 2 2 2 4 4 6 6", "2 5 0 8 4 4 6 6 2 4 2 7 4 4 7 7",
};
// clang-format on

// The wiki's notation in ours; the shifts and rotates with nothing after
// them work on A.
const std::map<std::string, std::string> kModes = {
    {"", "implied"},  {"#i", "#imm"},   {"d", "zp"},         {"d,x", "zp,X"},     {"d,y", "zp,Y"},  {"a", "abs"},
    {"a,x", "abs,X"}, {"a,y", "abs,Y"}, {"(d,x)", "(zp,X)"}, {"(d),y", "(zp),Y"}, {"(a)", "(abs)"}, {"*+d", "rel"},
};

struct Documented {
    std::string mnemonic, mode;
    int cycles;
};

std::map<unsigned, Documented> documented() {
    std::map<unsigned, Documented> all;
    for (unsigned row = 0; row < 16; ++row) {
        std::istringstream cells(kMatrix[row]), cycles(kCycles[row]);
        for (unsigned column = 0; column < 16; ++column) {
            std::string cell;
            int cost = -1;
            cells >> cell;
            cycles >> cost;
            const size_t colon = cell.find(':');
            Documented d{cell.substr(0, colon), colon == std::string::npos ? "" : cell.substr(colon + 1), cost};
            d.mode = kModes.at(d.mode);
            if (d.mode == "implied" &&
                (d.mnemonic == "ASL" || d.mnemonic == "LSR" || d.mnemonic == "ROL" || d.mnemonic == "ROR"))
                d.mode = "A";
            all[row * 16 + column] = d;
        }
    }
    return all;
}

TEST(ConsoleOpcodeTable, MatchesTheConsolesMatrix) {
    const auto matrix = documented();
    ASSERT_EQ(matrix.size(), 256u);
    int jams = 0;
    for (const auto& [opcode, d] : matrix) {
        SCOPED_TRACE(std::to_string(opcode) + " " + d.mnemonic + " " + d.mode);
        const OpcodeEntry& e = consoleOpcodeTable[opcode];
        EXPECT_STREQ(operationName(e.operation), d.mnemonic.c_str());
        EXPECT_EQ(e.cost, d.cycles);
        if (d.mnemonic == "JAM") {
            ++jams;
            EXPECT_TRUE(stopsTheCpu(e.operation));
            EXPECT_EQ(e.length, 0);
            continue;
        }
        EXPECT_FALSE(stopsTheCpu(e.operation));
        EXPECT_STREQ(addressModeName(e.mode), d.mode.c_str());
        EXPECT_EQ(e.length, operandLength(e.mode));
    }
    EXPECT_EQ(jams, 12);
}

// VopNES's table keeps none of the console's unofficial operations.
TEST(ConsoleOpcodeTable, VopTableHasNoUnofficialOperation) {
    for (const OpcodeEntry& e : opcodeTable) EXPECT_LT(e.operation, kAlr) << operationName(e.operation);
}

TEST(ConsoleDisassembler, UnofficialMnemonicsInTheirModes) {
    const struct {
        uint8_t bytes[3];
        const char* text;
    } cases[] = {
        {{0xB3, 0x12, 0x34}, "LAX ($12),Y"}, {{0xC7, 0x12, 0x34}, "DCP $12"},   {{0x1C, 0x12, 0x34}, "NOP $3412,X"},
        {{0x80, 0x12, 0x34}, "NOP #$12"},    {{0x02, 0x12, 0x34}, "JAM"},       {{0xEB, 0x12, 0x34}, "SBC #$12"},
        {{0x9E, 0x12, 0x34}, "SHX $3412,Y"}, {{0x97, 0x12, 0x34}, "SAX $12,Y"}, {{0x6C, 0xFF, 0x10}, "JMP ($10FF)"},
        {{0xF0, 0x12, 0x34}, "BEQ $C014"},   {{0x0A, 0x12, 0x34}, "ASL A"},     {{0xCB, 0x12, 0x34}, "AXS #$12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kConsoleCpu.disassemble(0xC000, c.bytes), c.text);
        EXPECT_EQ(cpuDisassembleWith(consoleOpcodeTable, 0xC000, c.bytes), c.text);
    }
    // The same bytes are VopNES's own instructions (or none) in its table.
    const uint8_t bra[3] = {0x80, 0x12, 0x34};
    EXPECT_EQ(kVopCpu.disassemble(0xC000, bra), "BRA $C014");
    const uint8_t jam[3] = {0x02, 0, 0};
    EXPECT_EQ(kVopCpu.disassemble(0xC000, jam), ".byte $02");
}

}  // namespace
