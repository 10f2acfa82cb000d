#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/console_cpu.h"
#include "cpu/console_opcodes.h"
#include "cpu/cpu.h"
#include "input/input.h"
#include "memory/console_map.h"

// The console's core on a flat 64 KiB of its own. Every byte a case does not
// set is $02, a JAM: wherever control ends up, the run stops there and
// reports the address. The cases' results come from the nesdev wiki's pages
// on the CPU ("CPU unofficial opcodes", "Programming with unofficial
// opcodes", "6502 cycle times", "CPU interrupts", "CPU power up state").
namespace {

uint8_t memory[65536];
constexpr uint8_t kJam = 0x02;

const ReadRange kNoReads[] = {{kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kNoWrites[] = {{kMapEnd, kMapEnd, nullptr, 0}};

// Each case starts with quiet lines and no carried cycles.
void quietLines() {
    ConsoleCpuState quiet{};
    quiet.nmiAt = kCpuNever;
    for (uint32_t& at : quiet.irqAt) at = kCpuNever;
    consoleCpuSetState(&quiet);
}

// "A=7F X=01 P=24 @0200 69 01": registers in hex (Q is irqPending), other
// keys (CY, LEFT and BUDGET in decimal, RET in hex or SPENT), and bytes
// stored from each @address on.
std::map<std::string, uint32_t> parseState(const char* text, CpuContext& c, uint8_t* image) {
    std::map<std::string, uint32_t> extras;
    std::istringstream in(text);
    uint32_t cursor = 0;
    for (std::string token; in >> token;) {
        const size_t eq = token.find('=');
        if (token[0] == '@') {
            cursor = std::stoul(token.substr(1), nullptr, 16);
        } else if (eq == std::string::npos) {
            image[cursor++ & 0xFFFF] = static_cast<uint8_t>(std::stoul(token, nullptr, 16));
        } else {
            const std::string key = token.substr(0, eq), value = token.substr(eq + 1);
            const bool decimal = key == "CY" || key == "LEFT" || key == "BUDGET";
            const uint32_t n = value == "SPENT" ? kCpuBudgetSpent : std::stoul(value, nullptr, decimal ? 10 : 16);
            if (key == "A")
                c.a = static_cast<uint8_t>(n);
            else if (key == "X")
                c.x = static_cast<uint8_t>(n);
            else if (key == "Y")
                c.y = static_cast<uint8_t>(n);
            else if (key == "S")
                c.s = static_cast<uint8_t>(n);
            else if (key == "P")
                c.p = static_cast<uint8_t>(n);
            else if (key == "PC")
                c.pc = static_cast<uint16_t>(n);
            else if (key == "Q")
                c.irqPending = static_cast<uint8_t>(n);
            else
                extras[key] = n;
        }
    }
    return extras;
}

std::map<std::string, uint32_t> start(const char* setup, const ReadRange* reads = kNoReads,
                                      const WriteRange* writes = kNoWrites) {
    std::memset(memory, kJam, sizeof memory);
    CpuContext c{memory, reads, writes, 0x00, 0x20, 0x0200, 0x00, 0x00, 0xFF, 0};
    auto extras = parseState(setup, c, memory);
    cpuSetContext(&c);
    quietLines();
    return extras;
}

CpuContext context() {
    CpuContext c;
    cpuGetContext(&c);
    return c;
}

struct Case {
    const char* name;
    const char* setup;   // defaults: A X Y 0, S FF, P 20, PC 0200, budget 1000
    const char* expect;  // registers not named keep their value; memory not named is unchanged; RET is PC
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " [" << c.setup << "] -> [" << c.expect << "]"; }

void runCase(const Case& c) {
    const auto setup = start(c.setup);
    CpuContext want = context();
    std::vector<uint8_t> wantMemory(memory, memory + sizeof memory);
    const auto expect = parseState(c.expect, want, wantMemory.data());
    const uint32_t budget = setup.count("BUDGET") ? setup.at("BUDGET") : 1000;
    const uint32_t result = consoleCpuExec(budget);
    const CpuContext got = context();
    EXPECT_EQ(got.a, want.a);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.s, want.s);
    EXPECT_EQ(got.p, want.p);
    EXPECT_EQ(got.pc, want.pc);
    EXPECT_EQ(got.irqPending, want.irqPending);
    EXPECT_EQ(result, expect.count("RET") ? expect.at("RET") : want.pc);
    if (expect.count("CY")) {
        EXPECT_EQ(cpuCyclesRun, expect.at("CY"));
    }
    if (expect.count("LEFT")) {
        EXPECT_EQ(cpuCyclesLeft, expect.at("LEFT"));
    }
    int reported = 0;
    for (uint32_t address = 0; address < 65536 && reported < 8; ++address) {
        if (memory[address] == wantMemory[address]) continue;
        ADD_FAILURE() << "memory $" << std::hex << address << " is $" << int(memory[address]) << ", want $"
                      << int(wantMemory[address]);
        ++reported;
    }
}

class ConsoleCpuCases : public ::testing::TestWithParam<Case> {};
TEST_P(ConsoleCpuCases, Run) { runCase(GetParam()); }

// ---- the documented instructions as an NMOS 6502 without decimal mode ----

const Case kNmosCases[] = {
    {"AdcIgnoresDecimalFlag", "A=09 P=28 @0200 69 01", "A=0A P=28 PC=0202 CY=2"},
    {"AdcBinaryCarryWithD", "A=99 P=29 @0200 69 01", "A=9B P=A8 PC=0202"},
    {"SbcIgnoresDecimalFlag", "A=10 P=29 @0200 E9 01", "A=0F P=29 PC=0202 CY=2"},
    {"SedIsPushedByPhp", "P=20 @0200 F8 08", "P=28 S=FE PC=0202 CY=5 @01FF 38"},
    {"CldClears", "P=28 @0200 D8", "P=20 PC=0201 CY=2"},
    {"JmpIndirectStaysInPage", "@0200 6C FF 10 @10FF 00 @1000 30 @1100 40", "PC=3000 CY=5"},
    {"JmpIndirectInsidePage", "@0200 6C 80 10 @1080 00 40", "PC=4000 CY=5"},
    {"PhpPushesBits4And5", "P=00 @0200 08", "S=FE PC=0201 CY=3 @01FF 30"},
    {"PhpWithEveryFlag", "P=CF @0200 08", "S=FE PC=0201 @01FF FF"},
    {"BrkPushesBits4And5", "PC=C000 P=20 @C000 00 @FFFE 00 D0", "S=FC P=24 PC=D000 CY=7 @01FD 30 02 C0"},
    {"PlpIgnoresBits4And5", "S=FE P=20 @0200 28 @01FF FF", "S=FF P=EF PC=0201 CY=4"},
    {"PlpKeepsTheRegistersBits4And5", "S=FE P=34 @0200 28 @01FF 00", "S=FF P=30 PC=0201 CY=4"},
    {"RtiIgnoresBits4And5", "S=FC P=20 @0200 40 @01FD FF 00 30", "S=FF P=EF PC=3000 CY=6"},
    {"RtsReturnsPastJsr", "@0200 20 00 30 @3000 60", "PC=0203 CY=12 @01FE 02 02"},
    {"IncZeroPageXWrapsInPage", "X=01 @0200 F6 FF @0000 7F", "P=A0 PC=0202 CY=6 @0000 80"},
    // No 65C02 extras: these bytes are the NMOS's NOPs.
    {"No65C02Bra", "@0200 80 10", "PC=0202 CY=2"},
    {"No65C02IncA", "A=FF @0200 1A", "PC=0201 CY=2"},
    {"No65C02Phx", "X=11 @0200 DA", "PC=0201 CY=2"},
    {"No65C02Tsb", "A=0F @0200 04 10 @0010 F0", "PC=0202 CY=3"},
    {"No65C02Stz", "@0200 64 10 @0010 77", "PC=0202 CY=3"},
    {"No65C02Trb", "A=FF @0200 14 10 @0010 0F", "PC=0202 CY=4"},
};
INSTANTIATE_TEST_SUITE_P(Nmos, ConsoleCpuCases, ::testing::ValuesIn(kNmosCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- the stable unofficial operations ----

const Case kUnofficialCases[] = {
    {"SloShiftsThenOrs", "A=01 @0200 07 10 @0010 81", "A=03 P=21 PC=0202 CY=5 @0010 02"},
    {"SloAbsoluteX", "A=00 X=01 @0200 1F 00 30 @3001 40", "A=80 P=A0 PC=0203 CY=7 @3001 80"},
    {"RlaRotatesThenAnds", "A=FF P=21 @0200 27 10 @0010 80", "A=01 P=21 PC=0202 CY=5 @0010 01"},
    {"RlaToZero", "A=F0 P=20 @0200 2F 00 30 @3000 07", "A=00 P=22 PC=0203 CY=6 @3000 0E"},
    {"SreShiftsThenEors", "A=FF @0200 47 10 @0010 03", "A=FE P=A1 PC=0202 CY=5 @0010 01"},
    {"RraRotatesThenAddsWithItsCarry", "A=10 P=20 @0200 67 10 @0010 03", "A=12 P=20 PC=0202 CY=5 @0010 01"},
    {"RraCarryInToBit7", "A=10 P=21 @0200 67 10 @0010 02", "A=91 P=A0 PC=0202 @0010 81"},
    {"RraOverflow", "A=7F P=20 @0200 67 10 @0010 02", "A=80 P=E0 PC=0202 @0010 01"},
    {"RraBinaryWithD", "A=09 P=28 @0200 67 10 @0010 02", "A=0A P=28 PC=0202 @0010 01"},
    {"SaxStoresAAndX", "A=F0 X=3C P=A2 @0200 87 10", "PC=0202 CY=3 @0010 30"},
    {"SaxZeroPageY", "A=FF X=0F Y=01 @0200 97 10", "PC=0202 CY=4 @0011 0F"},
    {"SaxAbsolute", "A=81 X=FF @0200 8F 00 30", "PC=0203 CY=4 @3000 81"},
    {"SaxIndirectX", "A=3C X=F0 @0200 83 0F @00FF 00 @0000 30", "PC=0202 CY=6 @3000 30"},
    {"LaxLoadsBoth", "@0200 A7 10 @0010 80", "A=80 X=80 P=A0 PC=0202 CY=3"},
    {"LaxZeroPageYWraps", "Y=02 @0200 B7 FF @0001 00", "P=22 PC=0202 CY=4"},
    {"LaxAbsoluteYCrossing", "Y=01 A=11 X=22 @0200 BF FF 30 @3100 00", "A=00 X=00 P=22 PC=0203 CY=5"},
    {"LaxIndirectY", "Y=01 @0200 B3 10 @0010 00 30 @3001 7F", "A=7F X=7F PC=0202 CY=5"},
    {"DcpDecrementsThenCompares", "A=40 @0200 C7 10 @0010 41", "P=23 PC=0202 CY=5 @0010 40"},
    {"DcpWrapsBelowZero", "A=01 P=21 @0200 CF 00 30 @3000 00", "P=20 PC=0203 CY=6 @3000 FF"},
    {"DcpIndirectY", "A=80 Y=01 @0200 D3 10 @0010 00 30 @3001 01", "P=A1 PC=0202 CY=8 @3001 00"},
    {"IscIncrementsThenSubtracts", "A=10 P=21 @0200 E7 10 @0010 0F", "A=00 P=23 PC=0202 CY=5 @0010 10"},
    {"IscOverflow", "A=80 P=21 @0200 E7 10 @0010 00", "A=7F P=61 PC=0202 @0010 01"},
    {"IscBorrowIn", "A=05 P=20 @0200 FB 00 30 @3000 02", "A=01 P=21 PC=0203 CY=7 @3000 03"},
    {"AncCopiesNIntoC", "A=F0 @0200 0B 80", "A=80 P=A1 PC=0202 CY=2"},
    {"AncClearsC", "A=0F P=21 @0200 2B F0", "A=00 P=22 PC=0202 CY=2"},
    {"AlrAndsThenShifts", "A=FF @0200 4B 03", "A=01 P=21 PC=0202 CY=2"},
    {"AlrToZero", "A=01 P=A0 @0200 4B FF", "A=00 P=23 PC=0202"},
    {"ArrBothBitsSet", "A=FF P=21 @0200 6B FF", "A=FF P=A1 PC=0202 CY=2"},
    {"ArrBit6Only", "A=FF P=20 @0200 6B 80", "A=40 P=61 PC=0202"},
    {"ArrBit5Only", "A=FF P=20 @0200 6B 40", "A=20 P=60 PC=0202"},
    {"ArrCarryIntoBit7", "A=FF P=61 @0200 6B 01", "A=80 P=A0 PC=0202"},
    {"ArrBinaryWithD", "A=FF P=28 @0200 6B 01", "A=00 P=2A PC=0202"},
    {"AxsSubtractsFromAAndX", "A=F0 X=3C @0200 CB 10", "X=20 P=21 PC=0202 CY=2"},
    {"AxsBorrows", "A=F0 X=3C P=21 @0200 CB 31", "X=FF P=A0 PC=0202"},
    {"AxsIgnoresCarryAndDecimalAndV", "A=F0 X=3C P=68 @0200 CB 10", "X=20 P=69 PC=0202"},
    {"AxsEqual", "A=FF X=42 @0200 CB 42", "X=00 P=23 PC=0202"},
    {"SbcEB", "A=05 P=21 @0200 EB 03", "A=02 P=21 PC=0202 CY=2"},
    {"SbcEBOverflow", "A=80 P=21 @0200 EB 01", "A=7F P=61 PC=0202"},
    // The unstable ones, with the documented formulas and $EE as the constant.
    {"AneOrsConstantAndsXAndImmediate", "A=00 X=FF @0200 8B FF", "A=EE P=A0 PC=0202 CY=2"},
    {"AneWithA", "A=11 X=0F @0200 8B FF", "A=0F P=20 PC=0202"},
    {"AneToZero", "A=FF X=F0 @0200 8B 0F", "A=00 P=22 PC=0202"},
    {"LxaOrsConstantAndsImmediate", "A=00 X=55 @0200 AB 0F", "A=0E X=0E P=20 PC=0202 CY=2"},
    {"LxaWithA", "A=01 @0200 AB FF", "A=EF X=EF P=A0 PC=0202"},
    {"ShaAbsoluteY", "A=FF X=F3 Y=01 @0200 9F 00 30", "PC=0203 CY=5 @3001 31"},
    {"ShaAbsoluteYCrossingUsesTheValueAsPage", "A=FF X=F0 Y=10 @0200 9F F8 30", "PC=0203 CY=5 @3008 30"},
    {"ShaIndirectY", "A=FF X=F3 Y=01 @0200 93 10 @0010 00 30", "PC=0202 CY=6 @3001 31"},
    {"ShxAbsoluteY", "X=FF Y=01 @0200 9E 00 30", "PC=0203 CY=5 @3001 31"},
    {"ShxCrossing", "X=0F Y=10 @0200 9E F8 30", "PC=0203 CY=5 @0108 01"},
    {"ShyAbsoluteX", "Y=FF X=01 @0200 9C 00 30", "PC=0203 CY=5 @3001 31"},
    {"ShyCrossing", "Y=F7 X=10 @0200 9C F8 30", "PC=0203 CY=5 @3108 31"},
    {"TasSetsSThenStores", "A=F7 X=3F Y=01 @0200 9B 00 30", "S=37 PC=0203 CY=5 @3001 31"},
    {"LasAndsWithS", "S=F0 Y=01 @0200 BB 00 30 @3001 3C", "A=30 X=30 S=30 PC=0203 CY=4"},
    {"LasCrossingSetsN", "S=FF Y=01 @0200 BB FF 30 @3100 80", "A=80 X=80 S=80 P=A0 PC=0203 CY=5"},
    // NOPs of each mode: their reads make no change and cost what the mode costs.
    {"NopImplied", "@0200 1A 3A 5A 7A DA FA", "PC=0206 CY=12"},
    {"NopImmediate", "@0200 80 01 82 01 89 01 C2 01 E2 01", "PC=020A CY=10"},
    {"NopZeroPage", "@0200 04 10 44 10 64 10", "PC=0206 CY=9"},
    {"NopZeroPageX", "X=05 @0200 14 10 34 10 54 10 74 10 D4 10 F4 10", "PC=020C CY=24"},
    {"NopAbsolute", "@0200 0C 00 30", "PC=0203 CY=4"},
    {"NopAbsoluteX", "X=01 @0200 1C 00 30 3C 00 30 5C 00 30 7C 00 30 DC 00 30 FC 00 30", "PC=0212 CY=24"},
    {"NopAbsoluteXCrossing", "X=01 @0200 1C FF 30", "PC=0203 CY=5"},
    {"NopLeavesFlags", "A=00 P=E3 @0200 EA 04 10 @0010 00", "PC=0203 CY=5"},
};
INSTANTIATE_TEST_SUITE_P(Unofficial, ConsoleCpuCases, ::testing::ValuesIn(kUnofficialCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- costs ----

const Case kCostCases[] = {
    {"AbsoluteXNoCrossing", "X=01 @0200 BD 00 30", "A=02 PC=0203 CY=4"},
    {"AbsoluteXCrossing", "X=01 @0200 BD FF 30", "A=02 PC=0203 CY=5"},
    {"AbsoluteYCrossing", "Y=80 @0200 B9 80 30", "A=02 PC=0203 CY=5"},
    {"AbsoluteYWrapsAtFFFFCrossing", "Y=10 @0200 B9 F8 FF @0008 22", "A=22 PC=0203 CY=5"},
    {"IndirectYNoCrossing", "Y=01 @0200 B1 10 @0010 00 30", "A=02 PC=0202 CY=5"},
    {"IndirectYCrossing", "Y=01 @0200 B1 10 @0010 FF 30", "A=02 PC=0202 CY=6"},
    {"StoreAbsoluteXAlways5", "X=01 @0200 9D 00 30", "PC=0203 CY=5 @3001 00"},
    {"StoreAbsoluteXCrossing5", "X=01 @0200 9D FF 30", "PC=0203 CY=5 @3100 00"},
    {"StoreIndirectYAlways6", "Y=01 @0200 91 10 @0010 00 30", "PC=0202 CY=6 @3001 00"},
    {"ModifyAbsoluteXAlways7", "X=01 @0200 FE FF 30 @3100 00", "P=20 PC=0203 CY=7 @3100 01"},
    {"BranchNotTaken", "P=20 @0200 F0 10", "PC=0202 CY=2"},
    {"BranchTaken", "P=22 @0200 F0 10", "PC=0212 CY=3"},
    {"BranchTakenBackward", "P=21 @0200 B0 FC", "PC=01FE CY=4"},
    {"BranchTakenCrossingForward", "P=20 PC=02F0 @02F0 D0 20", "PC=0312 CY=4"},
    {"BranchTakenToTheNextPageStart", "P=20 PC=02FC @02FC 10 02", "PC=0300 CY=4"},
    {"BranchWrapsPastFFFF", "P=20 PC=FFF0 @FFF0 10 20", "PC=0012 CY=4"},
    {"JsrRtsPhaPla", "@0200 48 68 20 00 30 @3000 60", "P=22 PC=0205 CY=19 @01FE 04 02"},
};
INSTANTIATE_TEST_SUITE_P(Costs, ConsoleCpuCases, ::testing::ValuesIn(kCostCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- budgets, stops and the carry ----

const Case kBudgetCases[] = {
    {"BudgetZeroRunsNothing", "BUDGET=0 @0200 A9 01", "RET=SPENT PC=0200 CY=0 LEFT=0"},
    {"OneCycleStartsAnInstruction", "BUDGET=1 @0200 AD 00 30 A9 01", "RET=SPENT A=02 PC=0203 CY=4 LEFT=0"},
    {"InstructionStartsWhileAnyLeft", "BUDGET=5 @0200 E8 E8 E8 E8", "RET=SPENT X=03 PC=0203 CY=6 LEFT=0"},
    {"BudgetMetExactly", "BUDGET=4 @0200 E8 E8 E8", "RET=SPENT X=02 PC=0202 CY=4 LEFT=0"},
    {"JamStopsUncounted", "@0200 E8 C8", "X=01 Y=01 PC=0202 CY=4 LEFT=996"},
    {"JamWithBudgetZeroStillSpent", "BUDGET=0 @0200 02", "RET=SPENT PC=0200 CY=0"},
};
INSTANTIATE_TEST_SUITE_P(Budgets, ConsoleCpuCases, ::testing::ValuesIn(kBudgetCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ConsoleCpuJam, EveryJamOpcodeStopsAndStaysStopped) {
    const uint8_t jams[] = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2};
    for (const uint8_t opcode : jams) {
        SCOPED_TRACE(int(opcode));
        start("@0200 E8");
        memory[0x0201] = opcode;
        EXPECT_EQ(consoleCpuExec(100), 0x0201u);
        EXPECT_EQ(cpuCyclesRun, 2u);
        EXPECT_EQ(context().pc, 0x0201);
        // Stopped for good: no NMI or IRQ takes it out.
        consoleCpuNmiAt(0);
        consoleCpuIrqAssert(1);
        EXPECT_EQ(consoleCpuExec(100), 0x0201u);
        EXPECT_EQ(cpuCyclesRun, 0u);
        EXPECT_EQ(context().s, 0xFF);
        EXPECT_EQ(context().x, 1);
    }
}

TEST(ConsoleCpuBudget, OverrunIsCarriedIntoTheNextRun) {
    // LDA $3000 (4 cycles), then INX (2) each.
    start("@0200 AD 00 30 E8 E8 E8 E8 E8 E8");
    EXPECT_EQ(consoleCpuExec(1), kCpuBudgetSpent);
    EXPECT_EQ(cpuCyclesRun, 4u);
    EXPECT_EQ(consoleCpuCarry(), 3u);
    EXPECT_EQ(consoleCpuExec(2), kCpuBudgetSpent);  // starts at cycle 3 of a budget of 2: nothing runs
    EXPECT_EQ(cpuCyclesRun, 3u);
    EXPECT_EQ(context().pc, 0x0203);
    EXPECT_EQ(consoleCpuCarry(), 1u);
    EXPECT_EQ(consoleCpuExec(4), kCpuBudgetSpent);  // cycles 1-2 and 3-4: two INX
    EXPECT_EQ(cpuCyclesRun, 5u);
    EXPECT_EQ(context().x, 2);
    EXPECT_EQ(consoleCpuCarry(), 1u);
    // The budgets added up are the time: 1 + 2 + 4, plus what is carried.
    EXPECT_EQ(consoleCpuCycleCount(), 7u + 1u);
}

TEST(ConsoleCpuBudget, ContinueAfterAStopKeepsTheTimeBase) {
    start("@0200 E8 02 @0210 E8 E8 E8 E8 E8");
    EXPECT_EQ(consoleCpuExec(7), 0x0201u);
    EXPECT_EQ(cpuCyclesRun, 2u);
    EXPECT_EQ(cpuCyclesLeft, 5u);
    CpuContext c = context();
    c.pc = 0x0210;
    cpuSetContext(&c);
    EXPECT_EQ(consoleCpuExecContinue(nullptr, nullptr), kCpuBudgetSpent);
    EXPECT_EQ(cpuCyclesRun, 8u);  // 2, then INX at 2, 4 and 6
    EXPECT_EQ(context().x, 4);
    EXPECT_EQ(consoleCpuCarry(), 1u);
    // Nothing stopped now: continuing runs nothing.
    EXPECT_EQ(consoleCpuExecContinue(nullptr, nullptr), kCpuBudgetSpent);
    EXPECT_EQ(context().x, 4);
}

// ---- the bus as devices see it ----

std::vector<std::string> busLog;
void logAccess(char kind, uint16_t address, uint8_t value) {
    char entry[32];
    if (kind == 'R')
        std::snprintf(entry, sizeof entry, "R%04X@%u", address, cpuCyclesRun);
    else
        std::snprintf(entry, sizeof entry, "W%04X=%02X@%u", address, value, cpuCyclesRun);
    busLog.push_back(entry);
}
uint8_t loggedRead(uint16_t address, const ReadRange*) {
    logAccess('R', address, 0);
    return memory[address];
}
void loggedWrite(uint16_t address, uint8_t value, const WriteRange*) {
    logAccess('W', address, value);
    memory[address] = value;
}
const ReadRange kLoggedReads[] = {{0x0000, 0xFFFF, loggedRead, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kLoggedWrites[] = {{0x0000, 0xFFFF, loggedWrite, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

struct BusCase {
    const char* name;
    const char* setup;  // one instruction runs (budget 1)
    const char* log;    // every access with the cycle it is made at
};

void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name << " [" << c.setup << "] -> \"" << c.log << '"'; }

// The cycle by cycle accesses of "6502 cycle times" / "CPU addressing modes".
const BusCase kBusCases[] = {
    {"Immediate", "@0200 A9 05", "R0200@1 R0201@2"},
    {"ImpliedReadsTheNextByte", "@0200 18", "R0200@1 R0201@2"},
    {"AccumulatorReadsTheNextByte", "@0200 0A", "R0200@1 R0201@2"},
    {"ZeroPage", "@0200 A5 10", "R0200@1 R0201@2 R0010@3"},
    {"ZeroPageXReadsTheBaseFirst", "X=01 @0200 B5 FF", "R0200@1 R0201@2 R00FF@3 R0000@4"},
    {"Absolute", "@0200 AD 00 30", "R0200@1 R0201@2 R0202@3 R3000@4"},
    {"AbsoluteXNoCrossing", "X=01 @0200 BD 00 30", "R0200@1 R0201@2 R0202@3 R3001@4"},
    {"AbsoluteXCrossingReadsTheWrongPageFirst", "X=01 @0200 BD FF 20", "R0200@1 R0201@2 R0202@3 R2000@4 R2100@5"},
    {"StoreAbsoluteXAlwaysReadsFirst", "A=07 X=01 @0200 9D 00 30", "R0200@1 R0201@2 R0202@3 R3001@4 W3001=07@5"},
    {"IndirectX", "X=01 @0200 A1 10 @0011 00 30", "R0200@1 R0201@2 R0010@3 R0011@4 R0012@5 R3000@6"},
    {"IndirectYNoCrossing", "Y=01 @0200 B1 10 @0010 00 30", "R0200@1 R0201@2 R0010@3 R0011@4 R3001@5"},
    {"IndirectYCrossing", "Y=01 @0200 B1 10 @0010 FF 20", "R0200@1 R0201@2 R0010@3 R0011@4 R2000@5 R2100@6"},
    {"StoreIndirectY", "Y=01 @0200 91 10 @0010 00 30", "R0200@1 R0201@2 R0010@3 R0011@4 R3001@5 W3001=00@6"},
    {"ModifyZeroPageWritesTwice", "@0200 E6 10 @0010 41", "R0200@1 R0201@2 R0010@3 W0010=41@4 W0010=42@5"},
    {"ModifyAbsoluteWritesOldThenNew", "@0200 0E 07 20 @2007 81",
     "R0200@1 R0201@2 R0202@3 R2007@4 W2007=81@5 W2007=02@6"},
    {"ModifyAbsoluteX", "X=01 @0200 DE 00 30 @3001 05",
     "R0200@1 R0201@2 R0202@3 R3001@4 R3001@5 W3001=05@6 W3001=04@7"},
    {"UnofficialModifyIndirectY", "Y=01 @0200 D3 10 @0010 00 30 @3001 05",
     "R0200@1 R0201@2 R0010@3 R0011@4 R3001@5 R3001@6 W3001=05@7 W3001=04@8"},
    {"UnofficialModifyAbsoluteY", "Y=01 @0200 1B FF 20 @2100 01",
     "R0200@1 R0201@2 R0202@3 R2000@4 R2100@5 W2100=01@6 W2100=02@7"},
    {"NopAbsoluteXReads", "X=01 @0200 1C FF 20", "R0200@1 R0201@2 R0202@3 R2000@4 R2100@5"},
    {"NopZeroPageXReads", "X=01 @0200 14 10", "R0200@1 R0201@2 R0010@3 R0011@4"},
    {"Pha", "A=5A @0200 48", "R0200@1 R0201@2 W01FF=5A@3"},
    {"PlaReadsTheStackTwice", "S=FE @0200 68 @01FF 80", "R0200@1 R0201@2 R01FE@3 R01FF@4"},
    {"Jsr", "@0200 20 00 30", "R0200@1 R0201@2 R01FF@3 W01FF=02@4 W01FE=02@5 R0202@6"},
    {"Rts", "S=FD @0200 60 @01FE 02 03", "R0200@1 R0201@2 R01FD@3 R01FE@4 R01FF@5 R0302@6"},
    {"Rti", "S=FC @0200 40 @01FD 20 00 30", "R0200@1 R0201@2 R01FC@3 R01FD@4 R01FE@5 R01FF@6"},
    {"Brk", "@0200 00 @FFFE 00 D0", "R0200@1 R0201@2 W01FF=02@3 W01FE=02@4 W01FD=30@5 RFFFE@6 RFFFF@7"},
    {"JmpIndirect", "@0200 6C FF 10", "R0200@1 R0201@2 R0202@3 R10FF@4 R1000@5"},
    {"BranchNotTaken", "P=20 @0200 F0 10", "R0200@1 R0201@2"},
    {"BranchTakenReadsTheNextOpcode", "P=22 @0200 F0 10", "R0200@1 R0201@2 R0202@3"},
    {"BranchCrossingReadsInTheOldPage", "P=20 PC=02F0 @02F0 D0 20", "R02F0@1 R02F1@2 R02F2@3 R0212@4"},
    {"ShaReadsFirst", "A=FF X=FF Y=01 @0200 9F 00 30", "R0200@1 R0201@2 R0202@3 R3001@4 W3001=31@5"},
};

class ConsoleCpuBus : public ::testing::TestWithParam<BusCase> {};
TEST_P(ConsoleCpuBus, EveryCycleInOrder) {
    const BusCase& c = GetParam();
    start(c.setup, kLoggedReads, kLoggedWrites);
    busLog.clear();
    EXPECT_EQ(consoleCpuExec(1), kCpuBudgetSpent);
    EXPECT_EQ(joined(busLog), c.log);
}
INSTANTIATE_TEST_SUITE_P(Accesses, ConsoleCpuBus, ::testing::ValuesIn(kBusCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- open bus: the last byte the data bus carried ----

// Nothing answers at $4000-$7FFF but the ports and the DMA; the rest is the
// flat image, so a dummy read there puts the image's byte on the bus.
const ReadRange kOpenBusReads[] = {
    {0x4016, 0x4016, consolePort1, 0}, {0x4000, 0x7FFF, consoleOpenBus, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kOpenBusWrites[] = {{0x4014, 0x4014, consoleOamDma, 0},
                                     {0x4000, 0x7FFF, [](uint16_t, uint8_t, const WriteRange*) {}, 0},
                                     {kMapEnd, kMapEnd, nullptr, 0}};

struct OpenBusCase {
    const char* name;
    const char* setup;  // runs for BUDGET cycles, exactly the instructions' own
    uint8_t a;          // A afterwards (a case named Port...: bits 5-7, the port's own bits as it gives them)
    uint8_t bus;        // consoleCpuDataBus afterwards: the last access's byte
};

void PrintTo(const OpenBusCase& c, std::ostream* os) { *os << c.name << " [" << c.setup << ']'; }

// From the nesdev wiki's "Open bus behavior" (its LDA (indirect),Y example
// among them) and the dummy reads of "CPU addressing modes".
const OpenBusCase kOpenBusCases[] = {
    {"AbsoluteGivesTheOperandsHighByte", "BUDGET=4 @0200 AD 00 40", 0x40, 0x40},
    {"AbsoluteXWithinItsPage", "X=05 BUDGET=4 @0200 BD 00 50", 0x50, 0x50},
    {"AbsoluteXCrossingGivesTheDummyReadsByte", "X=01 BUDGET=5 @0200 BD FF 3F @3F00 A7", 0xA7, 0xA7},
    {"AbsoluteYCrossingGivesTheDummyReadsByte", "Y=10 BUDGET=5 @0200 B9 F8 3F @3F08 9E", 0x9E, 0x9E},
    {"IndirectYGivesThePointersHighByteTwice", "Y=31 BUDGET=6 @0200 B1 04 @0004 FA 73", 0x73, 0x73},
    {"IndirectYWithinItsPage", "Y=01 BUDGET=5 @0200 B1 04 @0004 10 60", 0x60, 0x60},
    {"IndirectYCrossingGivesTheDummyReadsByte", "Y=20 BUDGET=6 @0200 B1 04 @0004 F0 3F @3F10 C3", 0xC3, 0xC3},
    {"IndirectXGivesThePointersHighByte", "X=02 BUDGET=6 @0200 A1 10 @0012 20 45", 0x45, 0x45},
    {"ZeroPageIndexedPointerWrapsStillThePointer", "X=FF BUDGET=6 @0200 A1 00 @00FF 34 @0000 56", 0x56, 0x56},
    {"ModifyLeavesItsLastWrite", "BUDGET=6 @0200 0E 00 40", 0x00, 0x80},
    {"StoreLeavesItsValue", "A=9C BUDGET=4 @0200 8D 00 40", 0x9C, 0x9C},
    {"StoreIndexedReadsOpenBusFirstThenWrites", "A=11 X=01 BUDGET=5 @0200 9D FF 40", 0x11, 0x11},
    {"ImpliedLeavesTheNextByte", "BUDGET=2 @0200 E8 5B", 0x00, 0x5B},
    {"PullLeavesThePulledByte", "S=FE BUDGET=4 @0200 68 @01FF 3C", 0x3C, 0x3C},
    {"PortBitsFromTheHighByte", "BUDGET=4 @0200 AD 16 40", 0x40, 0x40},
    {"PortBitsFromTheDummyRead", "X=17 BUDGET=5 @0200 BD FF 3F @3F16 E0", 0xE0, 0xE0},
    {"PortBitsFromTheIndirectPointer", "Y=00 BUDGET=5 @0200 B1 04 @0004 16 40", 0x40, 0x40},
    {"PortBitsAfterACrossingFromThePointer", "Y=26 BUDGET=6 @0200 B1 04 @0004 F0 3F @3F16 A0", 0xA0, 0xA0},
    // DMA from page 3: the halted fetch, then the page's bytes, $03FF's last.
    {"DmaLeavesTheLastByteItRead", "A=03 BUDGET=4 @0200 8D 14 40 @03FF 6D", 0x03, 0x6D},
    // DMA from page $50: the halted fetch's byte ($EA) answers for the whole page.
    {"DmaOfOpenBusRepeatsTheHaltedFetch", "A=50 BUDGET=4 @0200 8D 14 40 EA", 0x50, 0xEA},
};

class ConsoleCpuOpenBus : public ::testing::TestWithParam<OpenBusCase> {};
TEST_P(ConsoleCpuOpenBus, LastByteCarried) {
    const OpenBusCase& c = GetParam();
    const auto setup = start(c.setup, kOpenBusReads, kOpenBusWrites);
    const uint8_t portBits = peekPort1(0x4016) & 0x1F;
    EXPECT_EQ(consoleCpuExec(setup.at("BUDGET")), kCpuBudgetSpent);
    const bool port = std::strncmp(c.name, "Port", 4) == 0;
    EXPECT_EQ(context().a, port ? (c.a | portBits) : c.a);
    EXPECT_EQ(consoleCpuDataBus(), port ? (c.bus | portBits) : c.bus);
}
INSTANTIATE_TEST_SUITE_P(Reads, ConsoleCpuOpenBus, ::testing::ValuesIn(kOpenBusCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A handler sees the registers as they stand at its cycle and P with them.
struct Seen {
    uint16_t pc;
    uint8_t a, x, p;
    uint32_t cycle;
};
std::vector<Seen> seen;
uint8_t watchingRead(uint16_t, const ReadRange*) {
    const CpuContext c = context();
    seen.push_back({c.pc, c.a, c.x, c.p, cpuCyclesRun});
    return 0x80;
}
const ReadRange kWatchingReads[] = {{0x2000, 0x2FFF, watchingRead, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

TEST(ConsoleCpuHandlers, SeeTheirOwnCycle) {
    // LDX #$05; SEC; LDA $2000,X; LDA $20FF,X (crossing: the dummy read at $2004 is seen too).
    start("@0200 A2 05 38 BD 00 20 BD FF 20", kWatchingReads);
    seen.clear();
    EXPECT_EQ(consoleCpuExec(1000), 0x0209u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].cycle, 8u);
    EXPECT_EQ(seen[0].pc, 0x0206);
    EXPECT_EQ(seen[0].x, 0x05);
    EXPECT_EQ(seen[0].p, 0x21);
    EXPECT_EQ(seen[1].cycle, 12u);  // the wrong page's read
    EXPECT_EQ(seen[1].a, 0x80);
    EXPECT_EQ(seen[1].p, 0xA1);
    EXPECT_EQ(seen[2].cycle, 13u);
    EXPECT_EQ(cpuCyclesRun, 13u);
}

// A DMA's stall counts after the access that asks for it.
void stallingWrite(uint16_t, uint8_t, const WriteRange*) { consoleCpuStall(513); }
const WriteRange kStallingWrites[] = {{0x4014, 0x4014, stallingWrite, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

TEST(ConsoleCpuHandlers, StallIsCounted) {
    start("@0200 8D 14 40 E8", kNoReads, kStallingWrites);
    const uint64_t before = consoleCpuCycleCount();
    EXPECT_EQ(consoleCpuExec(1000), 0x0204u);
    EXPECT_EQ(cpuCyclesRun, 4u + 513u + 2u);
    EXPECT_EQ(consoleCpuCycleCount() - before, 0u + 4 + 513 + 2);
}

// ---- interrupts ----

class ConsoleCpuInterrupts : public ::testing::Test {
protected:
    // NMI at $E000, IRQ at $D000, each a JAM there unless a case puts code.
    void SetUp() override { start("@FFFA 00 E0 00 F0 00 D0"); }
    static void set(const char* state) {
        CpuContext c = context();
        parseState(state, c, memory);
        cpuSetContext(&c);
    }
    // The return address an interrupt pushed (S was FF).
    static unsigned pushedReturn() { return memory[0x01FE] | memory[0x01FF] << 8; }
};

TEST_F(ConsoleCpuInterrupts, IrqTakenAfterTheInstructionWithBit4Clear) {
    set("P=E3 @0200 EA EA");
    consoleCpuIrqAssert(1);
    EXPECT_EQ(consoleCpuExec(1000), 0xD000u);
    EXPECT_EQ(pushedReturn(), 0x0201u);
    EXPECT_EQ(memory[0x01FD], 0xE3);  // B clear, bit 5 set
    EXPECT_EQ(context().p, 0xE7);
    EXPECT_EQ(cpuCyclesRun, 2u + 7u);
}

TEST_F(ConsoleCpuInterrupts, NmiPushesBit4ClearAndIgnoresI) {
    set("P=34 @0200 EA EA");
    consoleCpuNmiAt(0);
    EXPECT_EQ(consoleCpuExec(1000), 0xE000u);
    EXPECT_EQ(pushedReturn(), 0x0201u);
    EXPECT_EQ(memory[0x01FD], 0x24);
    EXPECT_EQ(cpuCyclesRun, 2u + 7u);
}

TEST_F(ConsoleCpuInterrupts, IrqMaskedByI) {
    set("P=24 @0200 EA EA");
    consoleCpuIrqAssert(1);
    EXPECT_EQ(consoleCpuExec(1000), 0x0202u);
}

// Which instruction an interrupt follows, from the state at the end of its
// second-to-last cycle, with I as CLI, SEI and PLP leave it only afterwards.
struct LatencyCase {
    const char* name;
    const char* setup;
    bool nmi;           // else an IRQ on source 1
    uint32_t cycle;     // the line goes active at the end of this cycle
    unsigned returnTo;  // the address pushed
};

const LatencyCase kLatencyCases[] = {
    // LDA $3000 takes 4 cycles: active by the end of its 3rd, it is seen; at its 4th, not.
    {"NmiEndOfSecondToLastCycle", "@0200 AD 00 30 EA EA", true, 3, 0x0203},
    {"NmiAtTheLastCycleWaitsOneInstruction", "@0200 AD 00 30 EA EA", true, 4, 0x0204},
    {"IrqEndOfSecondToLastCycle", "@0200 AD 00 30 EA EA", false, 3, 0x0203},
    {"IrqAtTheLastCycleWaitsOneInstruction", "@0200 AD 00 30 EA EA", false, 4, 0x0204},
    // CLI: the instruction after it runs first.
    {"CliDelaysByOneInstruction", "P=24 @0200 58 EA EA", false, 0, 0x0202},
    // SEI: an IRQ already asserted is taken right after it (with I set on the stack).
    {"SeiStillTakesTheIrq", "P=20 @0200 78 EA EA", false, 0, 0x0201},
    {"PlpClearingIDelays", "S=FE P=24 @0200 28 EA EA @01FF 00", false, 0, 0x0202},
    // RTI's I counts at once.
    {"RtiClearingITakesAtOnce", "S=FC P=24 @0200 40 @01FD 20 00 30 @3000 EA EA", false, 0, 0x3000},
    // A taken branch within its page does not poll in its last cycle.
    {"TakenBranchDelays", "P=22 @0200 F0 02 EA EA EA EA", false, 2, 0x0205},
    {"ThreeCycleInstructionDoesNot", "P=22 @0200 A5 10 EA EA EA EA", false, 2, 0x0202},
    {"NotTakenBranchPollsAtItsOperand", "P=20 @0200 F0 02 EA EA", false, 1, 0x0202},
    {"TakenBranchCrossingPollsAgain", "P=20 PC=02F0 @02F0 D0 20 @0312 EA EA", false, 3, 0x0312},
    {"NmiTakenBranchDelays", "P=22 @0200 F0 02 EA EA EA EA", true, 2, 0x0205},
};

class ConsoleCpuLatency : public ::testing::TestWithParam<LatencyCase> {};
void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ConsoleCpuLatency, ReturnAddress) {
    const LatencyCase& c = GetParam();
    start("@FFFA 00 E0 00 F0 00 D0");
    CpuContext cx = context();
    parseState(c.setup, cx, memory);
    cpuSetContext(&cx);
    if (c.nmi)
        consoleCpuNmiAt(c.cycle);
    else
        consoleCpuIrqAssertAt(1, c.cycle);
    EXPECT_EQ(consoleCpuExec(1000), c.nmi ? 0xE000u : 0xD000u);
    // S is $FF when the interrupt comes in every case.
    EXPECT_EQ(memory[0x01FE] | memory[0x01FF] << 8, c.returnTo);
}
INSTANTIATE_TEST_SUITE_P(Polling, ConsoleCpuLatency, ::testing::ValuesIn(kLatencyCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ConsoleCpuInterrupts, SeiTakenIrqPushesISet) {
    set("P=20 @0200 78 EA");
    consoleCpuIrqAssert(1);
    EXPECT_EQ(consoleCpuExec(1000), 0xD000u);
    EXPECT_EQ(memory[0x01FD], 0x24);
}

// NMI is an edge: one entry for one edge, however long the handler runs.
TEST_F(ConsoleCpuInterrupts, NmiIsAnEdge) {
    set("@0200 EA EA EA EA EA EA @E000 E8 40");
    consoleCpuNmiAt(0);
    EXPECT_EQ(consoleCpuExec(1000), 0x0206u);
    EXPECT_EQ(context().x, 1);
}

// IRQ is a level: held, it comes back after every RTI; released by a device
// write in the handler, it does not.
void releasingWrite(uint16_t, uint8_t, const WriteRange*) { consoleCpuIrqRelease(1); }
const WriteRange kReleasingWrites[] = {{0x4017, 0x4017, releasingWrite, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

TEST(ConsoleCpuIrqLevel, HeldComesBackReleasedDoesNot) {
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release);
        start("@FFFE 00 D0 @0200 EA EA EA EA @D000 E8 8D 00 40 40", kNoReads, kNoWrites);
        if (release) {
            CpuContext c = context();
            c.writeMap = kReleasingWrites;
            memory[0xD002] = 0x17;  // STA $4017
            cpuSetContext(&c);
        }
        consoleCpuIrqAssert(1);
        const uint32_t result = consoleCpuExec(200);
        if (release) {
            EXPECT_EQ(result, 0x0204u);
            EXPECT_EQ(context().x, 1);
        } else {
            EXPECT_EQ(result, kCpuBudgetSpent);
            EXPECT_GT(context().x, 5);
        }
    }
}

TEST_F(ConsoleCpuInterrupts, NmiHijacksBrk) {
    set("@0200 00");
    consoleCpuNmiAt(2);  // noticed before BRK pushes P
    EXPECT_EQ(consoleCpuExec(1000), 0xE000u);
    EXPECT_EQ(memory[0x01FD], 0x30);  // pushed as BRK pushes it
    EXPECT_EQ(pushedReturn(), 0x0202u);
}

TEST_F(ConsoleCpuInterrupts, NmiTooLateForBrkFollowsTheHandlersFirstInstruction) {
    set("@0200 00 @D000 EA EA");
    consoleCpuNmiAt(6);
    EXPECT_EQ(consoleCpuExec(1000), 0xE000u);
    EXPECT_EQ(memory[0x01FD], 0x30);
    EXPECT_EQ(memory[0x01FA], 0x24);  // the NMI's own push
    EXPECT_EQ(memory[0x01FB] | memory[0x01FC] << 8, 0xD001);
}

TEST_F(ConsoleCpuInterrupts, NmiBeforeIrq) {
    set("P=20 @0200 EA");
    consoleCpuIrqAssert(1);
    consoleCpuNmiAt(0);
    EXPECT_EQ(consoleCpuExec(1000), 0xE000u);
}

TEST_F(ConsoleCpuInterrupts, CancelledNmiIsNotTaken) {
    set("@0200 EA EA EA");
    consoleCpuNmiAt(3);
    consoleCpuNmiCancel();
    EXPECT_EQ(consoleCpuExec(1000), 0x0203u);
}

TEST_F(ConsoleCpuInterrupts, EdgeScheduledPastTheBudgetMovesIntoTheNextRun) {
    set("@0200 EA EA EA EA EA EA EA EA");
    consoleCpuNmiAt(7);  // NOPs at 0-2, 2-4, 4-6; the budget of 5 ends after the third (carry 1)
    EXPECT_EQ(consoleCpuExec(5), kCpuBudgetSpent);
    EXPECT_EQ(context().pc, 0x0203);
    // Cycle 7 of the first base is cycle 2 of this one: the NOP at 1-3 notices it in its last cycle.
    EXPECT_EQ(consoleCpuExec(1000), 0xE000u);
    EXPECT_EQ(pushedReturn(), 0x0204u);
}

TEST_F(ConsoleCpuInterrupts, TheCallInterfaceEntersAtOnce) {
    set("P=20 @0200 EA");
    EXPECT_EQ(consoleCpuNmi(), 0u);
    EXPECT_EQ(context().pc, 0xE000);
    EXPECT_EQ(memory[0x01FD], 0x20);
    EXPECT_EQ(consoleCpuCarry(), 7u);
    EXPECT_EQ(kConsoleCpu.irq(), 1u);  // I is set now: held as a request
    EXPECT_EQ(context().irqPending, 1);
    EXPECT_EQ(consoleCpuIrqLine(), kConsoleIrqRequest);
    set("@E000 58 EA EA");  // CLI, then the request is taken after the NOP
    EXPECT_EQ(consoleCpuExec(1000), 0xD000u);
    EXPECT_EQ(context().irqPending, 0);
    EXPECT_EQ(memory[0x01FB] | memory[0x01FC] << 8, 0xE002);
}

// What a state file needs: the context, the memory and the core's own state
// taken between runs give the same run again when put back.
TEST(ConsoleCpuState, PutBackRunsTheSame) {
    start("@FFFA 00 E0 @0200 E8 C8 4C 00 02 @E000 A9 07 40");
    consoleCpuNmiAt(150);
    consoleCpuIrqAssertAt(2, 400);  // masked until the CLI it never runs: kept on the line
    consoleCpuExec(101);
    ConsoleCpuState saved;
    consoleCpuGetState(&saved);
    const CpuContext savedContext = context();
    const std::vector<uint8_t> savedMemory(memory, memory + sizeof memory);

    struct End {
        CpuContext c;
        ConsoleCpuState s;
        uint32_t run;
    } ends[2];
    for (End& end : ends) {
        std::copy(savedMemory.begin(), savedMemory.end(), memory);
        cpuSetContext(&savedContext);
        consoleCpuSetState(&saved);
        consoleCpuExec(1000);
        end.c = context();
        consoleCpuGetState(&end.s);
        end.run = cpuCyclesRun;
    }
    EXPECT_EQ(std::memcmp(&ends[0].c, &ends[1].c, sizeof(CpuContext)), 0);
    EXPECT_EQ(std::memcmp(&ends[0].s, &ends[1].s, sizeof(ConsoleCpuState)), 0);
    EXPECT_EQ(ends[0].run, ends[1].run);
    EXPECT_EQ(ends[0].c.a, 0x07);  // the NMI was taken
    EXPECT_EQ(ends[0].s.irqLine, 2);
    EXPECT_EQ(ends[0].s.cycles, 1101u);
}

// ---- power-on and reset ----

TEST(ConsoleCpuPower, PowerOnThenReset) {
    start("A=12 X=34 Y=56 S=80 P=CB @FFFC 00 C0", kLoggedReads, kLoggedWrites);
    std::vector<uint8_t> before(memory, memory + sizeof memory);
    busLog.clear();
    consoleCpuPowerOn();
    const CpuContext c = context();
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.s, 0xFD);
    EXPECT_EQ(c.p, 0x34);
    EXPECT_EQ(c.pc, 0xC000);
    // The reset sequence reads where the pushes would write: nothing is written.
    EXPECT_EQ(joined(busLog), "R0200@1 R0200@2 R0100@3 R01FF@4 R01FE@5 RFFFC@6 RFFFD@7");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), memory));
    EXPECT_EQ(consoleCpuCarry(), 7u);
    EXPECT_EQ(consoleCpuCycleCount(), 7u);
}

TEST(ConsoleCpuPower, ResetKeepsRegistersLowersSSetsI) {
    start("A=12 X=34 Y=56 S=F0 P=C3 PC=1234 @FFFC 00 C0");
    std::vector<uint8_t> before(memory, memory + sizeof memory);
    kConsoleCpu.reset();
    const CpuContext c = context();
    EXPECT_EQ(c.a, 0x12);
    EXPECT_EQ(c.x, 0x34);
    EXPECT_EQ(c.y, 0x56);
    EXPECT_EQ(c.s, 0xED);
    EXPECT_EQ(c.p, 0xC7);
    EXPECT_EQ(c.pc, 0xC000);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), memory));
    // The next run's clock starts after the sequence's 7 cycles.
    memory[0xC000] = 0xEA;
    consoleCpuExec(8);
    EXPECT_EQ(cpuCyclesRun, 9u);
}

// ---- the table of cores ----

// One program on both cores: the differences are the documented ones.
TEST(CpuCores, EachRunPicksItsCore) {
    // SED; LDA #$09; ADC #$01; then $80 $02 (BRA on VopNES, NOP #imm here); PHP.
    for (const CpuCore* core : {&kVopCpu, &kConsoleCpu}) {
        SCOPED_TRACE(core->name);
        start("@0200 F8 A9 09 69 01 80 01 08 08");
        EXPECT_EQ(core->exec(1000), 0x0209u);
        const bool console = core == &kConsoleCpu;
        EXPECT_EQ(context().a, console ? 0x0A : 0x10);
        // VopNES's BRA skips a PHP; the console's NOP #imm runs both.
        EXPECT_EQ(context().s, console ? 0xFD : 0xFE);
        EXPECT_EQ(core->opcodes[0x80].operation, console ? kNop : kBra);
    }
}

// The trace hook sees each instruction before it runs, with the cycles of
// the run before it.
TEST(ConsoleCpuTrace, StepsWithTheirCycles) {
    start("@0200 A9 10 AA 20 00 30 @3000 E8 60");
    std::vector<CpuTraceStep> steps;
    const auto record = [](const CpuTraceStep& step, void* user) {
        static_cast<std::vector<CpuTraceStep>*>(user)->push_back(step);
    };
    EXPECT_EQ(consoleCpuExecTraced(1000, record, &steps), 0x0206u);
    ASSERT_EQ(steps.size(), 5u);
    const unsigned pcs[] = {0x0200, 0x0202, 0x0203, 0x3000, 0x3001};
    const unsigned cycles[] = {0, 2, 4, 10, 12};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(steps[i].pc, pcs[i]);
        EXPECT_EQ(steps[i].cycles, cycles[i]);
    }
    EXPECT_EQ(steps[2].length, 3);
    EXPECT_EQ(steps[2].bytes[2], 0x30);
    EXPECT_EQ(cpuCyclesRun, 18u);
}

}  // namespace
