/*
 * Runs the CPU core on a private 64 KiB memory and checks registers, flags, cycle counts, memory
 * and the order of mapped accesses. A case is a line of text: startMachine fills the memory,
 * parses the text into a context and hands it to the core, the core runs on a cycle budget, and
 * cpuGetContext reads the outcome back. Later parts swap the empty maps for handlers that log what
 * they see, compare traced with untraced runs, and call the interrupt and reset entries between
 * runs. The memory, the logs and the core's context are global, so tests set up or clear what they
 * use before running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"

namespace {

// The CPU under test runs on its own 64 KiB and its own maps. Every byte not
// set by a case is $02, an unknown opcode: wherever control ends up, the run
// stops there and reports the address.
uint8_t testMemory[65536];
// Also the value a load gets from an address that neither a case nor a handler supplies.
constexpr uint8_t kFiller = 0x02;

// A map holding only its end row matches no address, so loads and stores go straight to
// testMemory.
const ReadRange kNoReadRows[] = {{kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kNoWriteRows[] = {{kMapEnd, kMapEnd, nullptr, 0}};

// "A=7F X=01 PC=C000 Q=1 BUDGET=5 @0200 69 01 @FFFE 00 D0": registers (hex;
// Q is irqPending), other keys (CY and LEFT in decimal, RET in hex or SPENT),
// and bytes stored from each @address on.
std::map<std::string, uint32_t> parseState(const char* text, CpuContext& c, uint8_t* memory) {
    // Keys that are not registers are collected here for the caller to interpret. Registers the
    // text does not name keep what c already holds, which is why the same parser can read a set-up
    // and also lay an expectation over a copy of it.
    std::map<std::string, uint32_t> extras;
    std::istringstream in(text);
    uint32_t cursor = 0;
    for (std::string token; in >> token;) {
        const size_t eq = token.find('=');
        if (token[0] == '@') {
            cursor = std::stoul(token.substr(1), nullptr, 16);
        } else if (eq == std::string::npos) {
            // The cursor moves on after each byte and is masked to 16 bits, so a list begun at
            // @FFFF continues at $0000 instead of running past the array.
            memory[cursor++ & 0xFFFF] = static_cast<uint8_t>(std::stoul(token, nullptr, 16));
        } else {
            const std::string key = token.substr(0, eq), value = token.substr(eq + 1);
            // Cycle counts are decimal and everything else is hex: CY=12 means twelve cycles,
            // while P=21 means $21, bit 5 and carry.
            const bool decimal = key == "CY" || key == "LEFT" || key == "BUDGET";
            // SPENT stands for the value the core returns when the budget ends the run, as opposed
            // to the address of an unknown opcode.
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

// Fills the test memory, sets up the context from the case text and makes it current.
std::map<std::string, uint32_t> startMachine(const char* setup, const ReadRange* reads = kNoReadRows,
                                             const WriteRange* writes = kNoWriteRows) {
    // The refill comes before parsing, since parseState writes the case's bytes into this memory.
    // It also removes whatever the previous case left.
    std::memset(testMemory, kFiller, sizeof testMemory);
    // After the three pointers the order is A, P, PC, X, Y, S and irqPending. The defaults are
    // thus P = $20, PC = $0200 and an empty stack at $FF.
    CpuContext start{testMemory, reads, writes, 0x00, 0x20, 0x0200, 0x00, 0x00, 0xFF, 0};
    auto extras = parseState(setup, start, testMemory);
    // The core copies the record, so this local may go out of scope. It does not copy the memory
    // or the maps behind the pointers, which therefore have to outlive the runs.
    cpuSetContext(&start);
    return extras;
}

uint32_t budgetOf(const std::map<std::string, uint32_t>& extras) {
    const auto it = extras.find("BUDGET");
    // A thousand cycles is far more than the short cases need, so without BUDGET a run ends at the
    // filler opcode. A case can still check the remainder: 6 cycles used leave LEFT=994.
    return it == extras.end() ? 1000 : it->second;
}

// One run written as two texts in the syntax of parseState. The second is applied on top of the
// first, so a case lists only what the instructions change.
struct ExecCase {
    const char* name;
    const char* setup;   // defaults: A X Y = 0, S = FF, P = 20, PC = 0200, budget 1000
    const char* expect;  // registers not named keep their setup value; PC is where the run stopped;
                         // memory not named is unchanged; RET defaults to PC (stopped at an unknown opcode)
};

// Flags are added up in hex: N 80, V 40, bit 5 20, B 10, D 08, I 04, Z 02, C 01. In the first case
// P starts at 22 (bit 5 and Z); loading $80 sets N and clears Z, giving A0. The two-byte
// instruction leaves PC at 0202, where the filler stops the run after 2 cycles. In
// AdcOverflowIntoSign, $7F + $01 = $80 turns two positive numbers into a negative one, so N and V
// join bit 5: E0.
const ExecCase kExecCases[] = {
    // Loads and the N/Z helper.
    {"LdaImmediateSetsN", "A=00 P=22 @0200 A9 80", "A=80 P=A0 PC=0202 CY=2"},
    {"LdaImmediateSetsZ", "A=55 P=A0 @0200 A9 00", "A=00 P=22 PC=0202 CY=2"},
    {"TayCopiesAndSetsZ", "Y=05 @0200 A8", "Y=00 P=22 PC=0201 CY=2"},
    {"TsxSetsN", "S=80 @0200 BA", "X=80 P=A0 PC=0201 CY=2"},
    {"TxsLeavesFlags", "X=00 @0200 9A", "S=00 PC=0201 CY=2"},

    // Address wrap-around of every indexed and indirect mode.
    {"ZeroPageXWrapsInPageZero", "X=01 @0200 B5 FF @0000 77", "A=77 PC=0202 CY=4"},
    {"ZeroPageYWrapsInPageZero", "Y=02 @0200 B6 FF @0001 44", "X=44 PC=0202 CY=4"},
    {"StxZeroPageYWraps", "X=CD Y=01 @0200 96 FF", "PC=0202 CY=4 @0000 CD"},
    {"AbsoluteXWrapsAtFFFF", "X=01 @0200 BD FF FF @0000 66", "A=66 PC=0203 CY=4"},
    {"AbsoluteYWrapsAtFFFF", "Y=10 @0200 B9 F8 FF @0008 22", "A=22 PC=0203 CY=4"},
    {"IndirectYPointerWrapsAtFF", "Y=01 @0200 B1 FF @00FF 00 @0000 30 @3001 5A", "A=5A PC=0202 CY=5"},
    {"IndirectYAddressWrapsAtFFFF", "Y=02 @0200 B1 40 @0040 FF FF @0001 11", "A=11 PC=0202 CY=5"},
    {"IndirectXPointerWrapsAtFF", "X=00 @0200 A1 FF @00FF 10 @0000 30 @3010 A5", "A=A5 P=A0 PC=0202 CY=6"},
    {"IndirectXIndexWrapsInPageZero", "X=10 @0200 A1 F8 @0008 34 12 @1234 99", "A=99 P=A0 PC=0202 CY=6"},
    {"StaIndirectY", "A=AB Y=03 @0200 91 10 @0010 00 30", "PC=0202 CY=6 @3003 AB"},
    {"JmpIndirectCrossesPage", "@0200 6C FF 10 @10FF 00 @1100 30 @1000 EE", "PC=3000 CY=5"},
    {"JmpAbsolute", "@0200 4C 00 30", "PC=3000 CY=3"},
    {"FetchWrapsPastFFFF", "PC=FFFF @FFFF A9 @0000 42", "A=42 PC=0001 CY=2"},
    {"OperandWordWrapsPastFFFF", "PC=FFFE @FFFE AD 00 @0000 30 @3000 7E", "A=7E PC=0001 CY=4"},

    // Branches: fixed cost, signed offset, target modulo 65536.
    {"BranchNotTakenCosts3", "P=20 @0200 F0 10", "PC=0202 CY=3"},
    {"BranchTakenCosts3", "P=22 @0200 F0 10", "PC=0212 CY=3"},
    {"BranchBackward", "P=21 @0200 B0 FC", "PC=01FE CY=3"},
    {"BraCosts2", "@0200 80 10", "PC=0212 CY=2"},
    {"BranchForwardWrapsPastFFFF", "PC=FFF0 @FFF0 80 20", "PC=0012 CY=2"},
    {"BranchBack128FromTop", "PC=FFFE @FFFE D0 80", "PC=FF80 CY=3"},
    {"BranchBackWrapsBelow0000", "P=22 PC=0010 @0010 F0 EC", "PC=FFFE CY=3"},
    {"BplOnN", "P=A0 @0200 10 10", "PC=0202 CY=3"},
    {"BvsOnV", "P=60 @0200 70 10", "PC=0212 CY=3"},
    {"BccOnC", "P=21 @0200 90 10", "PC=0202 CY=3"},

    // Binary arithmetic.
    {"AdcOverflowIntoSign", "A=7F P=20 @0200 69 01", "A=80 P=E0 PC=0202 CY=2"},
    {"AdcCarryOut", "A=FF P=21 @0200 69 01", "A=01 P=21 PC=0202"},
    {"AdcTwoNegativesToZero", "A=80 P=20 @0200 69 80", "A=00 P=63 PC=0202"},
    {"SbcBelowZero", "A=00 P=21 @0200 E9 01", "A=FF P=A0 PC=0202 CY=2"},
    {"SbcOverflow", "A=80 P=21 @0200 E9 01", "A=7F P=61 PC=0202"},
    {"SbcWithBorrowIn", "A=05 P=20 @0200 E9 03", "A=01 P=21 PC=0202"},
    {"AdcZeroPage", "A=10 P=20 @0200 65 10 @0010 22", "A=32 PC=0202 CY=3"},

    // Decimal arithmetic.
    {"DecimalAdcCarriesDigit", "A=09 P=28 @0200 69 01", "A=10 P=28 PC=0202 CY=2"},
    {"DecimalAdcWrapsTo00", "A=99 P=28 @0200 69 01", "A=00 P=2B PC=0202"},
    {"DecimalAdcCarryInAndV", "A=58 P=29 @0200 69 46", "A=05 P=69 PC=0202"},
    {"DecimalAdcIntoSign", "A=79 P=28 @0200 69 01", "A=80 P=E8 PC=0202"},
    {"DecimalSbcBorrowsDigit", "A=10 P=29 @0200 E9 01", "A=09 P=29 PC=0202"},
    {"DecimalSbcWrapsTo99", "A=00 P=29 @0200 E9 01", "A=99 P=A8 PC=0202"},
    {"DecimalSbcWithBorrowIn", "A=46 P=28 @0200 E9 12", "A=33 P=29 PC=0202"},
    {"CldLeavesBinary", "A=09 P=28 @0200 D8 69 01", "A=0A P=20 PC=0203 CY=4"},

    // Compare and BIT.
    {"CmpEqual", "A=42 @0200 C9 42", "P=23 PC=0202 CY=2"},
    {"CmpLess", "A=41 P=21 @0200 C9 42", "P=A0 PC=0202"},
    {"CpxGreater", "X=50 @0200 E0 10", "P=21 PC=0202"},
    {"CpyZeroPageKeepsV", "Y=10 P=60 @0200 C4 10 @0010 10", "P=63 PC=0202 CY=3"},
    {"BitSetsNVZ", "A=00 @0200 24 10 @0010 C0", "P=E2 PC=0202 CY=3"},
    {"BitClearsNVZ", "A=01 P=E2 @0200 2C 00 30 @3000 01", "P=20 PC=0203 CY=4"},

    // Shifts, rotates, increments and the 65C02 read-modify-writes.
    {"AslAccumulator", "A=81 @0200 0A", "A=02 P=21 PC=0201 CY=2"},
    {"LsrZeroPage", "@0200 46 10 @0010 01", "P=23 PC=0202 CY=5 @0010 00"},
    {"RolAbsoluteWithCarry", "P=21 @0200 2E 00 30 @3000 80", "P=21 PC=0203 CY=6 @3000 01"},
    {"RorAccumulatorWithCarry", "A=01 P=21 @0200 6A", "A=80 P=A1 PC=0201"},
    {"IncZeroPageWraps", "@0200 E6 10 @0010 FF", "P=22 PC=0202 CY=5 @0010 00"},
    {"DecAbsoluteXWraps", "X=01 @0200 DE FF FF @0000 00", "P=A0 PC=0203 CY=7 @0000 FF"},
    {"IncAccumulatorWraps", "A=FF @0200 1A", "A=00 P=22 PC=0201 CY=2"},
    {"DecAccumulatorWraps", "A=00 @0200 3A", "A=FF P=A0 PC=0201 CY=2"},
    {"TsbSetsBitsClearsZ", "A=0F P=E3 @0200 04 10 @0010 F0", "P=E1 PC=0202 CY=3 @0010 FF"},
    {"TrbClearsBitsSetsZ", "A=FF @0200 1C 00 30 @3000 0F", "P=22 PC=0203 CY=4 @3000 00"},
    {"StzAbsoluteX", "X=05 @0200 9E 00 30 @3005 77", "PC=0203 CY=5 @3005 00"},

    // Stack traffic wraps within page one.
    {"PhaWrapsBelow0100", "A=5A S=00 @0200 48", "S=FF PC=0201 CY=3 @0100 5A"},
    {"PlaWrapsAbove01FF", "S=FF @0200 68 @0100 80", "A=80 S=00 P=A0 PC=0201 CY=4"},
    {"PhxPly", "X=11 @0200 DA 7A", "Y=11 PC=0202 CY=7 @01FF 11"},
    {"JsrPushesLastByte", "@0200 20 00 30", "S=FD PC=3000 CY=6 @01FE 02 02"},
    {"JsrWrapsWithS00", "S=00 @0200 20 00 30", "S=FE PC=3000 @0100 02 @01FF 02"},
    {"JsrThenRts", "@0200 20 00 30 @3000 60", "PC=0203 CY=12 @01FE 02 02"},
    {"RtsWrapsAbove01FF", "S=FF @0200 60 @0100 FF 12", "S=01 PC=1300 CY=6"},
    {"PlpLoadsAllBits", "S=FE @0200 28 @01FF FF", "S=FF P=FF PC=0201 CY=4"},
    {"PhpAfterPlpOf00Pushes00", "S=FE @0200 28 08 08 @01FF 00", "S=FD P=00 PC=0203 CY=10 @01FE 00"},
    {"RtiOf00LeavesP20", "S=FC P=FF @0200 40 @01FD 00 00 30", "S=FF P=20 PC=3000 CY=6"},
    {"RtiKeepsPulledB", "S=FC @0200 40 @01FD D3 00 30", "S=FF P=F3 PC=3000"},

    // BRK and RTI.
    {"BrkPushesSkippedAddressAndB", "PC=C000 @C000 00 @FFFE 00 D0", "S=FC P=34 PC=D000 CY=7 @01FD 34 02 C0"},
    {"BrkRtiReturnsPastPadding", "PC=C000 @C000 00 @FFFE 00 D0 @D000 40", "P=34 PC=C002 CY=13 @01FD 34 02 C0"},

    // The waiting maskable request: CLI and RTI take it, PLP does not.
    {"CliTakesPendingIrq", "P=E7 Q=1 @0200 58 @FFFE 00 D0", "S=FC P=E7 Q=0 PC=D000 CY=2 @01FD E3 01 02"},
    {"CliTakesPendingIrqWithB", "P=34 Q=1 @0200 58 @FFFE 00 D0", "S=FC P=24 Q=0 PC=D000 @01FD 30 01 02"},
    {"CliWithoutRequest", "P=24 @0200 58", "P=20 PC=0201 CY=2"},
    {"RtiTakesPendingIrq", "S=FC P=24 Q=1 @0200 40 @01FD 01 00 30 @FFFE 00 D0", "S=FC P=25 Q=0 PC=D000 CY=6 @01FD 21"},
    {"RtiRestoringIKeepsWaiting", "S=FC Q=1 @0200 40 @01FD 04 00 30", "S=FF P=24 Q=1 PC=3000"},
    {"PlpClearingIDoesNotTake", "S=FE P=24 Q=1 @0200 28 @01FF 00", "S=FF P=00 Q=1 PC=0201 CY=4"},
    {"SeiThenCliTakes", "Q=1 @0200 78 58 @FFFE 00 D0", "S=FC P=24 Q=0 PC=D000 CY=4 @01FD 20 02 02"},

    // Budget exits.
    {"BudgetZeroStopsBeforeKnownOpcode", "BUDGET=0 @0200 A9 01", "RET=SPENT PC=0200 CY=0 LEFT=0"},
    {"BudgetZeroStillStopsAtUnknown", "BUDGET=0 @0200 02", "PC=0200 CY=0"},
    {"BudgetEqualToCostRuns", "BUDGET=2 @0200 A9 01 A9 02", "RET=SPENT A=01 PC=0202 CY=2 LEFT=0"},
    {"BudgetOneShortRunsNothing", "BUDGET=1 @0200 A9 01", "RET=SPENT PC=0200 CY=0 LEFT=1"},
    {"BudgetRunsOutMidStream", "BUDGET=5 @0200 E8 E8 E8", "RET=SPENT X=02 P=20 PC=0202 CY=4 LEFT=1"},
    {"UnknownAfterSomeInstructions", "@0200 A9 01 E8 C8", "A=01 X=01 Y=01 PC=0204 CY=6 LEFT=994"},
    {"UnknownInsideTheList", "@0200 EA 89 00", "PC=0201 CY=2"},
};

// GoogleTest finds this overload by argument lookup and prints a failing parameter as readable
// text instead of raw bytes.
void PrintTo(const ExecCase& c, std::ostream* os) { *os << c.name << " [" << c.setup << "] -> [" << c.expect << "]"; }

class CpuExecCases : public ::testing::TestWithParam<ExecCase> {};

TEST_P(CpuExecCases, Run) {
    const ExecCase& c = GetParam();
    const auto setupExtras = startMachine(c.setup);
    // The expectation begins as a copy of the prepared state, taken after the set-up and before
    // the run. Anything the case does not mention is thereby expected to stay unchanged.
    CpuContext want;
    cpuGetContext(&want);
    std::vector<uint8_t> wantMemory(testMemory, testMemory + sizeof testMemory);
    // Removes the start address from the copy, so it cannot serve as the expected end; the
    // assertion below requires the case to give one.
    want.pc = 0xFFFF;
    const auto wantExtras = parseState(c.expect, want, wantMemory.data());
    // GetParam's text is searched rather than want.pc compared, because $FFFF could itself be a
    // legitimate stopping address.
    ASSERT_NE(std::string(c.expect).find("PC="), std::string::npos) << "a case must name where it stops";

    const uint32_t result = cpuExec(budgetOf(setupExtras));

    CpuContext got;
    cpuGetContext(&got);
    EXPECT_EQ(got.a, want.a);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.s, want.s);
    EXPECT_EQ(got.p, want.p);
    EXPECT_EQ(got.pc, want.pc);
    EXPECT_EQ(got.irqPending, want.irqPending);
    EXPECT_EQ(got.memory, testMemory);
    // A run that meets an unknown opcode returns that opcode's address, hence the default of PC.
    // Budget exits return kCpuBudgetSpent and have to say RET=SPENT.
    EXPECT_EQ(result, wantExtras.count("RET") ? wantExtras.at("RET") : want.pc);
    // Cycles are compared only where the case gives them; many cases leave them out because a
    // neighbour with the same addressing mode covers the cost.
    if (wantExtras.count("CY")) {
        EXPECT_EQ(cpuCyclesRun, wantExtras.at("CY"));
    }
    if (wantExtras.count("LEFT")) {
        EXPECT_EQ(cpuCyclesLeft, wantExtras.at("LEFT"));
    }
    // The whole 64 KiB is compared, which also catches stray writes far from the operand. After
    // eight differences the loop ends, so one wild run does not flood the output.
    int reported = 0;
    for (uint32_t address = 0; address < 65536 && reported < 8; ++address) {
        if (testMemory[address] == wantMemory[address]) continue;
        ADD_FAILURE() << "memory $" << std::hex << address << " is $" << int(testMemory[address]) << ", want $"
                      << int(wantMemory[address]);
        ++reported;
    }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so new
// cases must follow that.
INSTANTIATE_TEST_SUITE_P(CpuInstructions, CpuExecCases, ::testing::ValuesIn(kExecCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- decimal mode, every valid pair ----

// ADC and SBC with D set on every pair of BCD bytes and both carries in,
// against arithmetic on the numbers themselves: the bytes are read as two
// decimal digits, added or subtracted as integers, and the result is written
// back as digits. V follows its own rule in decimal mode: for ADC it is set
// when A and M have the same bit 7 and the tens of the decimal sum (before
// the carry out, 0 to 19) are 8 to 15; for SBC it is the binary overflow of
// the signed difference.
uint8_t toBcd(int n) { return static_cast<uint8_t>(n / 10 * 16 + n % 10); }

// The accumulator and the complete flag byte expected after one decimal operation.
struct DecimalResult {
    uint8_t a, p;
};

// Takes a and m as plain numbers from 0 to 99 and carry as 0 or 1, and works in integers, so the
// result does not depend on the digit corrections that the core has to make.
DecimalResult decimalExpected(bool subtract, int a, int m, int carry) {
    const uint8_t bcdA = toBcd(a), bcdM = toBcd(m);
    int result;
    bool carryOut, overflow;
    if (!subtract) {
        const int sum = a + m + carry;
        carryOut = sum > 99;
        result = sum % 100;
        // With 58 + 46 + 1 = 105 the tens are 10, which has bit 3 set, and $58 and $46 both have
        // bit 7 clear, so V is set. With 99 + 99 + 1 = 199 the tens are 19, binary 10011, where
        // bit 3 is clear, so V stays clear.
        overflow = (bcdA & 0x80) == (bcdM & 0x80) && (sum / 10 & 8);
    } else {
        // For SBC a set carry means no borrow: 46 - 12 with carry 0 gives 33, not 34.
        const int borrow = 1 - carry;
        const int difference = a - m - borrow;
        carryOut = difference >= 0;
        // A negative difference wraps by one hundred: 0 - 1 with no borrow is -1, stored as 99
        // with the carry clear.
        result = carryOut ? difference : difference + 100;
        // The BCD bytes are taken as signed binary here. $80 is -128, so $80 - $01 gives -129,
        // which does not fit in a signed byte and sets V.
        const int signedDifference = int8_t(bcdA) - int8_t(bcdM) - borrow;
        overflow = signedDifference < -128 || signedDifference > 127;
    }
    const uint8_t bcd = toBcd(result);
    const uint8_t p = static_cast<uint8_t>((bcd & 0x80 ? kFlagN : 0) | (overflow ? kFlagV : 0) | kFlag5 | kFlagD |
                                           (bcd == 0 ? kFlagZ : 0) | (carryOut ? kFlagC : 0));
    return {bcd, p};
}

TEST(CpuDecimalMode, AdcAndSbcOnEveryBcdPair) {
    for (const bool subtract : {false, true}) {
        // ADC #imm or SBC #imm, then the filler stops the run.
        startMachine(subtract ? "@0200 E9" : "@0200 69");
        // Counted separately for ADC and SBC; the 100 * 100 * 2 combinations below make the 20000
        // of the final message.
        int mismatches = 0;
        for (int a = 0; a < 100; ++a) {
            for (int m = 0; m < 100; ++m) {
                for (int carry = 0; carry < 2; ++carry) {
                    CpuContext c;
                    // Fetching the current record first keeps its memory and map pointers valid;
                    // only A, P and PC are then replaced. This avoids refilling 64 KiB for each of
                    // the combinations.
                    cpuGetContext(&c);
                    c.a = toBcd(a);
                    // Carry is the lowest flag bit, so 0 or 1 can be merged in directly.
                    c.p = static_cast<uint8_t>(kFlag5 | kFlagD | carry);
                    c.pc = 0x0200;
                    // Only the operand changes between runs. The opcode at $0200 and the filler at
                    // $0202 remain from startMachine.
                    testMemory[0x0201] = toBcd(m);
                    cpuSetContext(&c);
                    // Fatal on purpose: if the run does not stop right after the instruction, the
                    // registers say nothing about the arithmetic.
                    ASSERT_EQ(cpuExec(100), 0x0202u);
                    cpuGetContext(&c);
                    const DecimalResult want = decimalExpected(subtract, a, m, carry);
                    if (c.a == want.a && c.p == want.p) continue;
                    // Counting goes on after the tenth message, so the total below stays exact
                    // while the output remains short.
                    if (++mismatches <= 10) {
                        ADD_FAILURE() << std::hex << std::uppercase << (subtract ? "SBC" : "ADC") << " A=$"
                                      << int(toBcd(a)) << " M=$" << int(toBcd(m)) << " C=" << carry << ": A=$"
                                      << int(c.a) << " P=$" << int(c.p) << ", want A=$" << int(want.a) << " P=$"
                                      << int(want.p);
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << (subtract ? "SBC" : "ADC") << " cases wrong of 20000";
    }
}

// ---- what goes through the maps ----

std::string accessLog;

// The read format consumes only the address, and the surplus value argument is then ignored. The
// longest entry, such as W2007=06, has eight characters and fits the buffer. Entries are joined by
// single spaces, so a case can give the whole sequence as one string.
void logAccess(const char* format, uint16_t address, uint8_t value) {
    char entry[16];
    std::snprintf(entry, sizeof entry, format, address, value);
    if (!accessLog.empty()) accessLog += ' ';
    accessLog += entry;
}

// Answers from testMemory, so a program behaves as it would unmapped and only the log is added.
uint8_t loggedRead(uint16_t address, const ReadRange*) {
    logAccess("R%04X", address, 0);
    return testMemory[address];
}

void loggedWrite(uint16_t address, uint8_t value, const WriteRange*) {
    logAccess("W%04X=%02X", address, value);
    // The store must really happen, because later instructions of the same case may read the byte
    // back.
    testMemory[address] = value;
}

// The whole space is mapped, so every data access shows in the log; fetches,
// stack traffic and vectors must not.
const ReadRange kLoggedReads[] = {{0x0000, 0xFFFF, loggedRead, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kLoggedWrites[] = {{0x0000, 0xFFFF, loggedWrite, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

// The log text is compared exactly, so the order and the number of accesses matter as well as the
// addresses.
struct AccessCase {
    const char* name;
    const char* setup;
    const char* log;
};

// B1 FF with Y=01 shows the order: the pointer's low byte comes from $00FF and its high byte from
// $0000, since the pointer wraps inside page zero; $3000 + 1 then gives the data read at $3001. A
// read-modify-write appears as one R and one W carrying the new value. An empty text means that no
// handler may be called at all.
const AccessCase kAccessCases[] = {
    {"IncAbsoluteReadsOnceWritesOnce", "@0200 EE 07 20 @2007 05", "R2007 W2007=06"},
    {"AslAbsoluteX", "X=01 @0200 1E 00 30 @3001 81", "R3001 W3001=02"},
    {"DecZeroPage", "@0200 C6 10 @0010 00", "R0010 W0010=FF"},
    {"TsbZeroPage", "A=0F @0200 04 10 @0010 F0", "R0010 W0010=FF"},
    {"TrbAbsolute", "A=01 @0200 1C 00 30 @3000 03", "R3000 W3000=02"},
    {"StaMakesNoRead", "A=42 @0200 8D 00 30", "W3000=42"},
    {"StzMakesNoRead", "@0200 64 10", "W0010=00"},
    {"StxZeroPageY", "X=07 Y=01 @0200 96 10", "W0011=07"},
    {"LoadZeroPage", "@0200 A5 10", "R0010"},
    {"IndirectYReadsPointerBytes", "Y=01 @0200 B1 FF @00FF 00 @0000 30", "R00FF R0000 R3001"},
    {"IndirectXStore", "A=09 @0200 81 FF @00FF 00 @0000 30", "R00FF R0000 W3000=09"},
    {"JmpIndirectReadsPointer", "@0200 6C FF 10 @10FF 00 @1100 30", "R10FF R1100"},
    {"BitAndCompare", "@0200 24 10 D9 00 30", "R0010 R3000"},
    {"ImmediateStackAndJumpsMakeNoAccess",
     "@0200 A9 05 48 68 0A 08 28 DA 7A 20 00 30 4C 00 40 @3000 60 @4000 00 @FFFE 00 50 @5000 40", ""},
    {"NothingWhenBudgetTooSmall", "BUDGET=5 @0200 EE 07 20", ""},
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name << " [" << c.setup << "] -> \"" << c.log << '"'; }

class CpuMapAccessCases : public ::testing::TestWithParam<AccessCase> {};

// The result and registers are left to the execution cases; here only the traffic through the maps
// is judged.
TEST_P(CpuMapAccessCases, Run) {
    const AccessCase& c = GetParam();
    const auto extras = startMachine(c.setup, kLoggedReads, kLoggedWrites);
    // Drops the entries of the previous case. The set-up itself adds none, since parseState stores
    // its bytes directly.
    accessLog.clear();
    cpuExec(budgetOf(extras));
    EXPECT_EQ(accessLog, c.log);
}

INSTANTIATE_TEST_SUITE_P(CpuAccesses, CpuMapAccessCases, ::testing::ValuesIn(kAccessCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A handler sees the registers of the instruction being executed, with PC
// past the operand, and its whole cost already in cpuCyclesRun.
struct Seen {
    // A copy of the registers at the moment of the access, taken because the core's context goes
    // on changing as the run continues.
    uint8_t a, x, y, s;
    uint16_t pc;
    uint32_t run;
};
std::vector<Seen> seenByHandler;

void recordContext() {
    // Reads the context while cpuExec is still running, so the core has to bring its record up to
    // date before it calls a handler.
    CpuContext now;
    cpuGetContext(&now);
    seenByHandler.push_back({now.a, now.x, now.y, now.s, now.pc, cpuCyclesRun});
}
// Returns a value that differs from the filler, so a load that bypassed the handler would show in
// A.
uint8_t watchingRead(uint16_t, const ReadRange*) {
    recordContext();
    return 0xC3;
}
void watchingWrite(uint16_t, uint8_t, const WriteRange*) { recordContext(); }
// Only $2000-$2FFF is mapped; the code page and the stack stay outside, so four calls are
// expected.
const ReadRange kWatchingReads[] = {{0x2000, 0x2FFF, watchingRead, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kWatchingWrites[] = {{0x2000, 0x2FFF, watchingWrite, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

TEST(CpuMapAccess, HandlerSeesCurrentRegisters) {
    // LDX #$05; LDA $2000,X; PHA; STY $2100; INC $2200
    startMachine("A=11 Y=33 @0200 A2 05 BD 00 20 48 8C 00 21 EE 00 22", kWatchingReads, kWatchingWrites);
    seenByHandler.clear();
    EXPECT_EQ(cpuExec(1000), 0x020Cu);
    ASSERT_EQ(seenByHandler.size(), 4u);
    // LDX costs 2 and LDA 4, so the read sees 6 with A still $11, as the loaded value has not
    // arrived yet. PHA adds 3 and STY 4, giving 13 with S at $FE. INC costs 6 and calls both its
    // read and its write handler at 19, with the same registers.
    const Seen want[] = {
        {0x11, 0x05, 0x33, 0xFF, 0x0205, 6},
        {0xC3, 0x05, 0x33, 0xFE, 0x0209, 13},
        {0xC3, 0x05, 0x33, 0xFE, 0x020C, 19},
        {0xC3, 0x05, 0x33, 0xFE, 0x020C, 19},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seenByHandler[i].a, want[i].a);
        EXPECT_EQ(seenByHandler[i].x, want[i].x);
        EXPECT_EQ(seenByHandler[i].y, want[i].y);
        EXPECT_EQ(seenByHandler[i].s, want[i].s);
        EXPECT_EQ(seenByHandler[i].pc, want[i].pc);
        EXPECT_EQ(seenByHandler[i].run, want[i].run);
    }
    EXPECT_EQ(testMemory[0x01FF], 0xC3);  // the loaded byte is the handler's
}

// The CPU's own lookup must give what a first-match scan of the map gives:
// rows inside a page, overlapping rows, an empty range, high address bits,
// and rows after the end row.
template <uint8_t kTag>
uint8_t taggedRead(uint16_t, const ReadRange*) {
    // The tag tells which row's handler answered, something that an address or a plain memory
    // value would not reveal.
    return kTag;
}
template <uint8_t kTag>
void taggedWrite(uint16_t address, uint8_t, const WriteRange*) {
    // Stores the tag in place of the written value, so the byte left in memory names the row that
    // took the store.
    testMemory[address] = kTag;
}
// $2081 lies in the first two rows and must go to the earlier one. The third row ends before it
// starts and matches nothing, $1C000 counts as $C000 because only 16 address bits matter, and the
// $5000 row stands behind the end row, where a scan never gets.
const ReadRange kTaggedReads[] = {
    {0x2080, 0x2081, taggedRead<0xA1>, 0}, {0x2081, 0x2090, taggedRead<0xB1>, 0},
    {0x3010, 0x3000, taggedRead<0xC1>, 0}, {0x1C000, 0x1C000, taggedRead<0xE1>, 0},
    {kMapEnd, kMapEnd, nullptr, 0},        {0x5000, 0x50FF, taggedRead<0xD1>, 0},
};
// Mirrors the read rows, so one table of addresses can check both directions.
const WriteRange kTaggedWrites[] = {
    {0x2080, 0x2081, taggedWrite<0xA1>, 0}, {0x2081, 0x2090, taggedWrite<0xB1>, 0},
    {0x3010, 0x3000, taggedWrite<0xC1>, 0}, {0x1C000, 0x1C000, taggedWrite<0xE1>, 0},
    {kMapEnd, kMapEnd, nullptr, 0},         {0x5000, 0x50FF, taggedWrite<0xD1>, 0},
};

TEST(CpuMapAccess, LookupIsFirstMatchOfTheRows) {
    // The addresses sit on and just outside the row borders. Where no row applies, LDA finds the
    // filler and STA leaves its own $77.
    const struct {
        uint16_t address;
        uint8_t read;     // LDA's result
        uint8_t written;  // the byte found at the address after STA of $77
    } cases[] = {
        {0x207F, kFiller, 0x77}, {0x2080, 0xA1, 0xA1}, {0x2081, 0xA1, 0xA1},
        {0x2082, 0xB1, 0xB1},    {0x2090, 0xB1, 0xB1}, {0x2091, kFiller, 0x77},
        {0x3005, kFiller, 0x77}, {0xC000, 0xE1, 0xE1}, {0x5000, kFiller, 0x77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        startMachine("A=77 @0200 AD", kTaggedReads, kTaggedWrites);
        // The set-up text ends with the opcode, and the operand is patched in low byte first, as
        // the CPU reads it.
        testMemory[0x0201] = static_cast<uint8_t>(c.address);
        testMemory[0x0202] = static_cast<uint8_t>(c.address >> 8);
        // Four cycles pay for exactly one absolute load or store, so the run ends before anything
        // else can execute.
        cpuExec(4);
        CpuContext got;
        cpuGetContext(&got);
        EXPECT_EQ(got.a, c.read);

        // A fresh start restores both the filler at the target and A = $77, which the load has
        // just overwritten.
        startMachine("A=77 @0200 8D", kTaggedReads, kTaggedWrites);
        testMemory[0x0201] = static_cast<uint8_t>(c.address);
        testMemory[0x0202] = static_cast<uint8_t>(c.address >> 8);
        cpuExec(4);
        EXPECT_EQ(testMemory[c.address], c.written);
    }
}

// ---- the traced loop ----

std::vector<CpuTraceStep> traced;
void recordStep(const CpuTraceStep& step, void* user) {
    // The user pointer has to come back exactly as it was passed to the traced run.
    EXPECT_EQ(user, &traced);
    traced.push_back(step);
}

std::string stepLine(const CpuTraceStep& s) {
    // A step becomes one line of text so that a failed comparison shows all its fields together.
    // The fixed widths also keep the operand bytes beyond the instruction's length visible; these
    // are expected to be zero.
    char line[64];
    std::snprintf(line, sizeof line, "%04X %02X %02X %02X L%d A:%02X X:%02X Y:%02X P:%02X SP:%02X CYC:%u", s.pc,
                  s.bytes[0], s.bytes[1], s.bytes[2], s.length, s.a, s.x, s.y, s.p, s.s, s.cycles);
    return line;
}

TEST(CpuTrace, EveryInstructionThatRunsBeforeItRuns) {
    // LDA #$10; TAX; JSR $3000 / INX; RTS; then the unknown opcode, not reported.
    startMachine("Y=07 @0200 A9 10 AA 20 00 30 @3000 E8 60");
    traced.clear();
    EXPECT_EQ(cpuExecTraced(1000, recordStep, &traced), 0x0206u);
    std::vector<std::string> lines;
    for (const CpuTraceStep& step : traced) lines.push_back(stepLine(step));
    // Each line holds the state before its instruction, so CYC is the sum of the earlier costs:
    // LDA 2, TAX 2 and JSR 6 put INX at 10. SP falls from FF to FD across JSR, and A is still 00
    // on the line of the LDA that loads it.
    const std::vector<std::string> want = {
        "0200 A9 10 00 L2 A:00 X:00 Y:07 P:20 SP:FF CYC:0",  "0202 AA 00 00 L1 A:10 X:00 Y:07 P:20 SP:FF CYC:2",
        "0203 20 00 30 L3 A:10 X:10 Y:07 P:20 SP:FF CYC:4",  "3000 E8 00 00 L1 A:10 X:10 Y:07 P:20 SP:FD CYC:10",
        "3001 60 00 00 L1 A:10 X:11 Y:07 P:20 SP:FD CYC:12",
    };
    EXPECT_EQ(lines, want);
    // RTS starts at 12 and costs 6. The unknown opcode at $0206 adds neither cycles nor a trace
    // line.
    EXPECT_EQ(cpuCyclesRun, 18u);
}

TEST(CpuTrace, NothingForAnInstructionOverBudget) {
    startMachine("@0200 A9 10 AA");
    traced.clear();
    EXPECT_EQ(cpuExecTraced(3, recordStep, &traced), kCpuBudgetSpent);  // LDA fits, TAX does not
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].pc, 0x0200);
    traced.clear();
    // This call goes on at TAX with a new budget of one cycle. TAX needs two, so it does not run
    // and must not be reported either.
    EXPECT_EQ(cpuExecTraced(1, recordStep, &traced), kCpuBudgetSpent);
    EXPECT_TRUE(traced.empty());
}

// What the devices see, with the cycles of the call at each access.
std::vector<std::string> deviceLog;
void logTimed(char kind, uint16_t address, uint8_t value) {
    char entry[32];
    // A read of $5A from $2000 after four cycles becomes R2000=5A@4. The count is taken inside the
    // handler, so it includes the cost of the instruction making the access.
    std::snprintf(entry, sizeof entry, "%c%04X=%02X@%u", kind, address, value, cpuCyclesRun);
    deviceLog.push_back(entry);
}
uint8_t timedRead(uint16_t address, const ReadRange*) {
    logTimed('R', address, testMemory[address]);
    return testMemory[address];
}
void timedWrite(uint16_t address, uint8_t value, const WriteRange*) {
    // Logged before the store, although the entry would read the same afterwards, since it takes
    // the value from the argument.
    logTimed('W', address, value);
    testMemory[address] = value;
}
// Covers the loop's data at $3000 and $3100 and the counter at $2007, but not the code at $0200.
const ReadRange kTimedReads[] = {{0x2000, 0x3FFF, timedRead, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kTimedWrites[] = {{0x2000, 0x3FFF, timedWrite, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

// Everything observable from one complete run, gathered so that two runs can be compared field by
// field. The result and cycle lists have one entry per call of the core.
struct RunRecord {
    std::vector<std::string> log;
    std::vector<uint32_t> results, cycles;
    CpuContext end;
    std::vector<uint8_t> memory;
};

// A loop of mapped reads, writes and read-modify-writes, run in small budgets
// so that many calls end on the budget, then at the unknown opcode after it.
RunRecord runLoop(bool withTrace) {
    // LDX #5; LDA $3000,X; STA $3100,X; INC $2007; DEX; BNE back; then $02.
    startMachine("@0200 A2 05 BD 00 30 9D 00 31 EE 07 20 CA D0 F4 @3000 10 11 12 13 14 15 @2007 40", kTimedReads,
                 kTimedWrites);
    deviceLog.clear();
    // Cleared for the untraced run as well, so after two runs the steps left are those of the
    // later one.
    traced.clear();
    RunRecord record;
    // The limit only keeps a core that makes no progress from hanging the test; the loop normally
    // leaves through the break.
    for (int call = 0; call < 100; ++call) {
        // Seven cycles cover the loop's dearest instruction, INC absolute at 6, so every call can
        // finish at least one. The other costs do not add up evenly to seven, which moves the cut
        // to different places in the loop.
        const uint32_t result = withTrace ? cpuExecTraced(7, recordStep, &traced) : cpuExec(7);
        record.results.push_back(result);
        record.cycles.push_back(cpuCyclesRun);
        // Any result other than the spent budget is the address of the unknown opcode, which means
        // that the program is finished.
        if (result != kCpuBudgetSpent) break;
    }
    record.log = deviceLog;
    cpuGetContext(&record.end);
    // A copy is needed because the next run refills testMemory.
    record.memory.assign(testMemory, testMemory + sizeof testMemory);
    return record;
}

TEST(CpuTrace, DevicesSeeTheSameAsWithoutIt) {
    // The plain run goes first: runLoop clears the trace, and the step count checked below belongs
    // to the second run.
    const RunRecord plain = runLoop(false);
    const RunRecord withTrace = runLoop(true);
    // One LDX, then five rounds of LDA, STA, INC, DEX and BNE: 26 steps. An instruction postponed
    // by a spent budget must be reported once, when it runs, not again at each cut.
    EXPECT_EQ(traced.size(), 1u + 5 * 5);
    // Confirms that the loop ended at the filler behind BNE and not at the limit of 100 calls;
    // otherwise two equally stuck runs would compare as equal.
    EXPECT_EQ(plain.results.back(), 0x020Eu);
    EXPECT_EQ(withTrace.results, plain.results);
    EXPECT_EQ(withTrace.cycles, plain.cycles);
    EXPECT_EQ(withTrace.log, plain.log);
    EXPECT_EQ(plain.log.size(), 4u * 5);  // LDA, STA and both halves of INC
    EXPECT_EQ(std::memcmp(&withTrace.end, &plain.end, sizeof plain.end), 0);
    EXPECT_TRUE(withTrace.memory == plain.memory);
}

// A run cut by a stop and continued (a stub's return moved PC on) keeps
// one time base: the devices and the trace see the cycles counted on from
// the stop, and the budget ends where an uncut run's would.
TEST(CpuContinue, GoesOnWithTheRestOfTheBudget) {
    for (const bool withTrace : {false, true}) {
        SCOPED_TRACE(withTrace);
        // LDA $2000 (4); $02 at $0203; then at $0210 STA $2001 (4), NOP (2) and NOPs.
        startMachine("@0200 AD 00 20 02 @0210 8D 01 20 EA EA EA EA EA EA EA EA @2000 5A", kTimedReads,
                     kTimedWrites);
        deviceLog.clear();
        traced.clear();
        // A null hook lets the same calls serve for the untraced round.
        const CpuTraceHook hook = withTrace ? recordStep : nullptr;
        ASSERT_EQ(cpuExecTraced(20, hook, &traced), 0x0203u);
        EXPECT_EQ(cpuCyclesRun, 4u);
        EXPECT_EQ(cpuCyclesLeft, 16u);
        CpuContext c;
        cpuGetContext(&c);
        // Plays the part of the stub's return: only PC moves, so the registers and the core's
        // cycle counters carry over to the continued run.
        c.pc = 0x0210;
        cpuSetContext(&c);
        EXPECT_EQ(cpuExecContinue(hook, &traced), kCpuBudgetSpent);
        EXPECT_EQ(cpuCyclesRun, 20u);
        EXPECT_EQ(cpuCyclesLeft, 0u);
        // The store comes at 8, which is 4 from before the stop plus its own 4. A run that counted
        // from zero again would show 4 there.
        const std::vector<std::string> want = {"R2000=5A@4", "W2001=5A@8"};
        EXPECT_EQ(deviceLog, want);
        if (withTrace) {
            // One LDA before the stop, then STA and six NOPs. The NOPs start at 8, 10, 12, 14, 16
            // and 18, and the last one ends exactly on the budget of 20.
            ASSERT_EQ(traced.size(), 1u + 1 + 6);
            EXPECT_EQ(traced[1].pc, 0x0210);
            EXPECT_EQ(traced[1].cycles, 4u);
            EXPECT_EQ(traced.back().cycles, 18u);
        }
    }
}

TEST(CpuTrace, WithoutAHookRunsPlainly) {
    startMachine("@0200 A9 10 AA");
    EXPECT_EQ(cpuExecTraced(1000, nullptr, nullptr), 0x0203u);
    CpuContext c;
    cpuGetContext(&c);
    EXPECT_EQ(c.x, 0x10);
}

// ---- interrupts and reset between runs ----

class CpuInterrupts : public ::testing::Test {
protected:
    // Six bytes from $FFFA on fill the three vectors, low byte first: NMI goes to $E000, reset to
    // $F000 and IRQ to $D000.
    void SetUp() override { startMachine("@FFFA 00 E0 00 F0 00 D0"); }
    static CpuContext context() {
        CpuContext c;
        cpuGetContext(&c);
        return c;
    }
    static void set(const char* state) {
        CpuContext c = context();
        // Changes only what the text names, in the current context and in the shared memory.
        // Unlike startMachine it does not refill anything, so the vectors from SetUp survive.
        parseState(state, c, testMemory);
        cpuSetContext(&c);
    }
};

TEST_F(CpuInterrupts, NmiWithS01WrapsAndIgnoresI) {
    set("S=01 P=35 PC=1233 @1233 E8 EA");
    EXPECT_EQ(cpuExec(3), kCpuBudgetSpent);  // INX, then stops at $1234 with 2 run, 1 left
    EXPECT_EQ(cpuNmi(), 0u);
    const CpuContext c = context();
    // From S = $01 the high byte of $1234 goes to $0101 and the low byte to $0100. The pointer
    // then wraps, so the flags land at $01FF and S ends at $FE.
    EXPECT_EQ(testMemory[0x0101], 0x12);
    EXPECT_EQ(testMemory[0x0100], 0x34);
    EXPECT_EQ(testMemory[0x01FF], 0x35);  // pushed with B as it stood
    EXPECT_EQ(c.s, 0xFE);
    EXPECT_EQ(c.pc, 0xE000);
    EXPECT_EQ(c.p, 0x25);  // B cleared afterwards, I and bit 5 set
    // Entering the interrupt adds nothing to the counters; they still describe the last run.
    EXPECT_EQ(cpuCyclesRun, 2u);
    EXPECT_EQ(cpuCyclesLeft, 1u);
}

TEST_F(CpuInterrupts, IrqEntersWhenIClear) {
    set("P=C3 PC=1234 Q=1");
    EXPECT_EQ(cpuIrq(), 0u);
    const CpuContext c = context();
    EXPECT_EQ(testMemory[0x01FF], 0x12);
    EXPECT_EQ(testMemory[0x01FE], 0x34);
    EXPECT_EQ(testMemory[0x01FD], 0xC3);
    EXPECT_EQ(c.s, 0xFC);
    EXPECT_EQ(c.pc, 0xD000);
    EXPECT_EQ(c.p, 0xE7);
    // The request was already waiting before the call, and taking the interrupt uses it up.
    EXPECT_EQ(c.irqPending, 0);
}

TEST_F(CpuInterrupts, IrqWithISetWaitsForCli) {
    set("P=24 PC=0200 @0200 58 @D000 EA");
    const CpuContext before = context();
    std::vector<uint8_t> memoryBefore(testMemory, testMemory + sizeof testMemory);
    EXPECT_EQ(cpuIrq(), 1u);
    CpuContext after = context();
    EXPECT_EQ(after.irqPending, 1);
    // Undoing the single permitted change lets the whole record be compared with the copy from
    // before the call.
    after.irqPending = 0;
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
    EXPECT_TRUE(std::equal(memoryBefore.begin(), memoryBefore.end(), testMemory));

    EXPECT_EQ(cpuExec(2), kCpuBudgetSpent);  // CLI, then the handler's first byte costs more than is left
    const CpuContext c = context();
    EXPECT_EQ(c.pc, 0xD000);
    EXPECT_EQ(c.irqPending, 0);
    // CLI sits at $0200, so the pushed return address is $0201 and its low byte lies at $01FE.
    EXPECT_EQ(testMemory[0x01FE], 0x01);  // returns to the byte after CLI
    // The two cycles are those of CLI; taking the waiting request is not charged to the run.
    EXPECT_EQ(cpuCyclesRun, 2u);
}

TEST_F(CpuInterrupts, ResetDiscardsRequestAndLeavesMemory) {
    set("A=12 X=34 Y=56 S=00 P=FF Q=1 @FFFC 00 C0 @C000 08");
    // Copied after the set-up has placed the vector and the code, so any difference found later
    // comes from the reset itself.
    std::vector<uint8_t> memoryBefore(testMemory, testMemory + sizeof testMemory);
    cpuReset();
    const CpuContext c = context();
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.s, 0xFF);
    EXPECT_EQ(c.p, 0x22);
    EXPECT_EQ(c.pc, 0xC000);
    EXPECT_EQ(c.irqPending, 0);
    EXPECT_TRUE(std::equal(memoryBefore.begin(), memoryBefore.end(), testMemory));
    // PHP costs exactly 3 cycles. It pushes through the new stack pointer and shows that the flag
    // byte goes out as $22, without B added.
    cpuExec(3);  // PHP
    EXPECT_EQ(testMemory[0x01FF], 0x22);
}

TEST_F(CpuInterrupts, UnknownOpcodeFreezesEveryLaterRun) {
    set("PC=0200 @0200 E8 12");
    EXPECT_EQ(cpuExec(100), 0x0201u);
    EXPECT_EQ(cpuCyclesRun, 2u);
    // PC still points at the unknown opcode, so the next call stops at once with no cycles run,
    // and X keeps the 1 from the single INX.
    EXPECT_EQ(cpuExec(100), 0x0201u);
    EXPECT_EQ(cpuCyclesRun, 0u);
    EXPECT_EQ(context().x, 1);
}

TEST(CpuContextRecord, SetAndGetCopyTheRecord) {
    EXPECT_EQ(cpuGetContextSize(), sizeof(CpuContext));
    // Every field gets its own value, so two fields exchanged during the copy would be noticed.
    CpuContext in{testMemory, kNoReadRows, kNoWriteRows, 1, 2, 0x0304, 5, 6, 7, 1};
    cpuSetContext(&in);
    in.a = 99;  // the core keeps its own copy
    CpuContext out{};
    // The call hands back the pointer it was given.
    EXPECT_EQ(cpuGetContext(&out), &out);
    // Only the pointer is copied: the record refers to the caller's memory and maps rather than
    // holding them.
    EXPECT_EQ(out.memory, testMemory);
    EXPECT_EQ(out.readMap, kNoReadRows);
    EXPECT_EQ(out.writeMap, kNoWriteRows);
    EXPECT_EQ(out.a, 1);
    EXPECT_EQ(out.p, 2);
    EXPECT_EQ(out.pc, 0x0304);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 6);
    EXPECT_EQ(out.s, 7);
    EXPECT_EQ(out.irqPending, 1);
}

}  // namespace
