#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "cpu/console_cpu.h"
#include "cpu/cpu.h"
#include "memory/cartridge.h"
#include "ppu/console_picture.h"
#include "ppu/console_ppu.h"
#include "ppu/ppu.h"
#include "video/memory_display.h"

// The console's PPU registers under the console's core, in a flat 64 KiB
// whose maps hand $2000-$3FFF to the PPU. Every byte a case does not set is
// $02, a JAM, so each program stops where it ends. Expected values come from
// the nesdev wiki's pages named at each group.
namespace {

uint8_t memory[65536];
constexpr uint8_t kJam = 0x02;
const ReadRange kReads[] = {{0x2000, 0x3FFF, consolePpuReadRegister, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kWrites[] = {{0x2000, 0x3FFF, consolePpuWriteRegister, 0}, {kMapEnd, kMapEnd, nullptr, 0}};

// Dots from a frame's start (the pre-render line's dot 0) to a line's dot 0,
// on a frame that keeps all 341 dots of its pre-render line.
constexpr int64_t lineOffset(int line) { return line == 261 ? 0 : 341 + 341 * int64_t{line}; }
constexpr int64_t kFlagOffset = lineOffset(241) + 1;  // the vertical blank flag's dot

void store(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) memory[at++] = b;
}

CpuContext context() {
    CpuContext c;
    cpuGetContext(&c);
    return c;
}

void setPc(uint16_t pc) {
    CpuContext c = context();
    c.pc = pc;
    cpuSetContext(&c);
}

ConsolePpuState state() {
    ConsolePpuState out;
    consolePpuGetState(&out);
    return out;
}

// The CPU cycle the next run starts with (its first access is the one after).
int64_t now() { return static_cast<int64_t>(consoleCpuCycleCount()); }

class ConsolePpu : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(memory, kJam, sizeof memory);
        store(0xFFFA, {0x00, 0xE0, 0x00, 0x02});  // NMI at $E000, reset at $0200
        CpuContext c{memory, kReads, kWrites, 0, 0x20, 0x0200, 0, 0, 0xFF, 0};
        cpuSetContext(&c);
        consoleCpuPowerOn();
        consolePpuSetChrRam(false);
        consolePpuPowerOn();
    }
    void TearDown() override { chrMem = nullptr; }

    // Past the power-on window, as after the first pre-render line.
    static void awake() {
        ConsolePpuState st = state();
        st.resetting = 0;
        consolePpuSetState(&st);
    }
    // The frame moved so that the access in CPU cycle `cycle` is at `offset`
    // dots from the frame's start, and run again from its start up to there.
    static void place(int64_t cycle, int64_t offset) {
        ConsolePpuState st = state();
        st.frameStart = 3 * (cycle - 1) - offset;
        st.done = st.frameStart;
        consolePpuSetState(&st);
    }
    // One register access as a short program at $0300: a write (LDA #v, STA
    // a) or a read (LDA a, STA $10), the value read returned.
    static void write(uint16_t address, uint8_t value) {
        store(0x0300, {0xA9, value, 0x8D, uint8_t(address), uint8_t(address >> 8), kJam});
        setPc(0x0300);
        ASSERT_EQ(consoleCpuExec(100), 0x0305u);
    }
    static uint8_t read(uint16_t address) {
        store(0x0300, {0xAD, uint8_t(address), uint8_t(address >> 8), 0x85, 0x10, kJam});
        setPc(0x0300);
        EXPECT_EQ(consoleCpuExec(100), 0x0305u);
        return memory[0x10];
    }
    static void address(uint16_t a) {
        write(0x2006, uint8_t(a >> 8));
        write(0x2006, uint8_t(a));
    }
    // Time passing in a loop that touches nothing.
    static void idle(uint32_t cycles) {
        store(0x0400, {0x4C, 0x00, 0x04});
        setPc(0x0400);
        consoleCpuExec(cycles);
    }
    // A frame as the console machine runs one.
    static uint32_t frame() {
        store(0x0400, {0x4C, 0x00, 0x04});
        setPc(0x0400);
        const uint32_t budget = consolePpuCyclesToFrameEnd();
        consoleCpuExec(budget);
        consolePpuFrameDone();
        return budget;
    }
    // A $2002 bit clear when read at `dot` - 1 of `line` and set at `dot`;
    // for dot -1, clear still at the line's last dot.
    static void expectStatusRisesAt(uint8_t bit, int line, int dot) {
        const int probe = dot >= 0 ? dot : 340;
        place(now() + 4, lineOffset(line) + probe - 1);
        EXPECT_EQ(read(0x2002) & bit, 0x00);
        place(now() + 4, lineOffset(line) + probe);
        EXPECT_EQ(read(0x2002) & bit, dot >= 0 ? bit : 0x00);
    }
    static unsigned nmiReturn() { return memory[0x01FC] | memory[0x01FD] << 8; }
};

// ---- the vertical blank flag and its read ("PPU frame timing", "NMI") ----

struct RaceCase {
    const char* name;
    int readDot;  // the $2002 read's dot minus the flag's
    bool readSet;
    bool nmi;
    bool setAfter;  // the flag as the read left it, a while later
};
void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

// One dot before: read clear, never set, no NMI. At the dot or one after:
// read set and cleared, no NMI. Two or more away: as usual.
const RaceCase kRaceCases[] = {
    {"TwoDotsBefore", -2, false, true, true}, {"OneDotBefore", -1, false, false, false},
    {"AtTheDot", 0, true, false, false},      {"OneDotAfter", 1, true, false, false},
    {"TwoDotsAfter", 2, true, true, false},   {"ThreeDotsAfter", 3, true, true, false},
};

class ConsolePpuRace : public ConsolePpu, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(ConsolePpuRace, FlagAndNmi) {
    const RaceCase& c = GetParam();
    awake();
    // LDA #$80, STA $2000 (NMI on), LDA $2002, STA $10, then a loop; the NMI handler counts in $11.
    store(0x0200, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xAD, 0x02, 0x20, 0x85, 0x10, 0x4C, 0x0A, 0x02});
    store(0xE000, {0xE6, 0x11, 0x40});
    memory[0x11] = 0;
    const int64_t readCycle = now() + 10;
    place(readCycle, kFlagOffset + c.readDot);
    EXPECT_EQ(consoleCpuExec(400), kCpuBudgetSpent);
    EXPECT_EQ((memory[0x10] & 0x80) != 0, c.readSet);
    EXPECT_EQ(memory[0x11], c.nmi ? 1 : 0);
    EXPECT_EQ((consolePpuPeekRegister(0x2002) & 0x80) != 0, c.setAfter);
}
INSTANTIATE_TEST_SUITE_P(VblankFlag, ConsolePpuRace, ::testing::ValuesIn(kRaceCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ConsolePpu, FlagSetAtLine241Dot1AndClearedAtThePreRenderLinesDot1) {
    awake();
    // A loop reading $2002 into $10 ... each read at a known cycle is checked through the position.
    place(now() + 1, lineOffset(241));  // the next run's first access is at line 241, dot 0
    EXPECT_EQ(consolePpuPeekRegister(0x2002) & 0x80, 0);
    idle(20);  // a few dots of line 241 pass (the run starts after the power-on's carried cycles)
    EXPECT_EQ(consolePpuPeekRegister(0x2002) & 0x80, 0x80);
    const ConsolePpuPosition at = consolePpuPosition();
    EXPECT_EQ(at.line, 241);
}

// Twenty lines on, at the pre-render line's dot 1, it goes with sprite 0 and
// overflow: a read at that line's dot 0 still sees all three, one at dot 1 none.
TEST_F(ConsolePpu, FlagsClearedAtThePreRenderLinesDot1) {
    for (const int dot : {0, 1}) {
        SCOPED_TRACE(dot);
        awake();
        // read $2001 (no effect) 21 dots before the $2002 read of the next snippet
        place(now() + 4, 89342 + dot - 21);
        read(0x2001);
        ppu.ppuRegs[2] |= 0x60;
        EXPECT_EQ(read(0x2002) & 0xE0, dot == 0 ? 0xE0 : 0x00);
    }
}

TEST_F(ConsolePpu, StatusReadClearsTheFlagAndTheToggle) {
    awake();
    place(now() + 1, lineOffset(250));
    write(0x2005, 0x10);
    EXPECT_EQ(state().w, 1);
    EXPECT_EQ(read(0x2002) & 0x80, 0x80);
    EXPECT_EQ(state().w, 0);
    EXPECT_EQ(read(0x2002) & 0x80, 0x00);
}

TEST_F(ConsolePpu, PeeksChangeNothing) {
    awake();
    place(now() + 1, lineOffset(250));
    address(0x2000);
    write(0x2007, 0x42);
    address(0x2000);
    write(0x2005, 0x10);  // w = 1
    const ConsolePpuState before = state();
    EXPECT_EQ(consolePpuPeekRegister(0x2002) & 0x80, 0x80);
    EXPECT_EQ(consolePpuPeekRegister(0x2002) & 0x80, 0x80);
    EXPECT_EQ(consolePpuPeekRegister(0x2007), 0x00);  // the buffer, not yet refilled
    EXPECT_EQ(consolePpuPeekRegister(0x2001), 0x10);  // the latch
    const ConsolePpuState after = state();
    EXPECT_EQ(after.v, before.v);
    EXPECT_EQ(after.w, 1);
    EXPECT_EQ(after.done, before.done);
    EXPECT_EQ(ppu.readBuffer, 0x00);
    EXPECT_EQ(read(0x2002) & 0x80, 0x80);
    EXPECT_EQ(consolePpuPeekRegister(0x2002) & 0x80, 0x00);
}

// ---- NMI timing ("NMI", "CPU interrupts") ----

struct NmiCase {
    const char* name;
    int flagDot;        // the flag's dot minus the access dot of the second NOP's first cycle
    unsigned returnTo;  // the address the NMI pushes
};
void PrintTo(const NmiCase& c, std::ostream* os) { *os << c.name; }

// NOPs follow STA $2000 (NMI on) at $0205, $0206, $0207, ...: the edge counts
// in the CPU cycle where a $2002 read could still withdraw it (the one whose
// access lies within a dot of the flag), and the CPU takes it after the
// instruction whose next-to-last cycle is that one or later.
const NmiCase kNmiCases[] = {
    {"LongBeforeFollowsTheFirstNop", -6, 0x0206},
    {"TwoCyclesBeforeFollowsTheFirstNop", -5, 0x0206},
    {"InTheFirstNopsLastCycleFollowsTheSecond", -3, 0x0207},
    {"OneDotBeforeTheSecondNop", -1, 0x0207},
    {"AtTheSecondNopsFirstCycle", 0, 0x0207},
    {"OneDotInto", 1, 0x0207},
    {"TwoDotsIntoFollowsTheThird", 2, 0x0208},
};

class ConsolePpuNmi : public ConsolePpu, public ::testing::WithParamInterface<NmiCase> {};

TEST_P(ConsolePpuNmi, FollowsTheInstruction) {
    const NmiCase& c = GetParam();
    awake();
    store(0x0200, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA});
    const int64_t secondNop = now() + 9;  // LDA # 1-2, STA 3-6, NOP 7-8, NOP 9-10
    place(secondNop, kFlagOffset - c.flagDot);
    EXPECT_EQ(consoleCpuExec(100), 0xE000u);
    EXPECT_EQ(nmiReturn(), c.returnTo);
}
INSTANTIATE_TEST_SUITE_P(Timing, ConsolePpuNmi, ::testing::ValuesIn(kNmiCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ConsolePpu, EnablingInsideTheVerticalBlankRaisesItAfterTheNextInstruction) {
    awake();
    place(now() + 1, lineOffset(245));
    store(0x0200, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xEA, 0xEA, 0xEA});
    setPc(0x0200);
    EXPECT_EQ(consoleCpuExec(100), 0xE000u);
    EXPECT_EQ(nmiReturn(), 0x0206u);  // STA's write is its last cycle: the NOP after it runs first
}

TEST_F(ConsolePpu, TogglingTheEnableInsideTheVerticalBlankRaisesItAgain) {
    awake();
    place(now() + 1, lineOffset(245));
    store(0xE000, {0xE6, 0x11, 0x40});
    memory[0x11] = 0;
    // On; on again (no new edge); off; on: two NMIs.
    store(0x0200, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xEA, 0x8D, 0x00, 0x20, 0xEA, 0xA9,
                   0x00, 0x8D, 0x00, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20, 0xEA, 0xEA});
    setPc(0x0200);
    EXPECT_EQ(consoleCpuExec(1000), 0x0216u);
    EXPECT_EQ(memory[0x11], 2);
}

TEST_F(ConsolePpu, EnablingAfterTheFlagWasReadRaisesNothing) {
    awake();
    place(now() + 1, lineOffset(245));
    EXPECT_EQ(read(0x2002) & 0x80, 0x80);
    store(0x0200, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xEA, 0xEA});
    setPc(0x0200);
    EXPECT_EQ(consoleCpuExec(100), 0x0207u);
}

struct DisableCase {
    const char* name;
    int flagDot;  // the flag's dot minus the access dot of the disabling write
    bool nmi;
};
void PrintTo(const DisableCase& c, std::ostream* os) { *os << c.name; }

// Clearing $2000's bit 7 raises /NMI again: an edge the CPU has not seen yet
// is gone (the same window as the read's), one it saw is taken.
const DisableCase kDisableCases[] = {
    {"FlagAfterTheWrite", 3, false}, {"FlagOneDotAfter", 1, false},   {"FlagAtTheWrite", 0, false},
    {"FlagOneDotBefore", -1, false}, {"FlagTwoDotsBefore", -2, true}, {"FlagACycleBefore", -3, true},
};

class ConsolePpuDisable : public ConsolePpu, public ::testing::WithParamInterface<DisableCase> {};

TEST_P(ConsolePpuDisable, WithdrawsAnEdgeNotYetSeen) {
    const DisableCase& c = GetParam();
    awake();
    // NMI on, then off (the write at the STA's last cycle), then NOPs.
    store(0x0200, {0xA9, 0x80, 0x8D, 0x00, 0x20, 0xA9, 0x00, 0x8D, 0x00, 0x20, 0xEA, 0xEA, 0xEA, 0xEA});
    const int64_t disable = now() + 12;
    place(disable, kFlagOffset - c.flagDot);
    EXPECT_EQ(consoleCpuExec(100), c.nmi ? 0xE000u : 0x020Eu);
}
INSTANTIATE_TEST_SUITE_P(Disable, ConsolePpuDisable, ::testing::ValuesIn(kDisableCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(ConsolePpu, TheFrameClockRaisesTheVerticalBlanksNmi) {
    awake();
    ppu.ppuRegs[0] = 0x80;
    store(0xE000, {0xE6, 0x11, 0x40});
    memory[0x11] = 0;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(memory[0x11], 3);
}

// ---- the frame's length ("PPU frame timing": even and odd frames) ----

struct LengthCase {
    const char* name;
    uint8_t mask;
    uint32_t budgets[4];  // the frame clock's budgets, the first frame from power-on at line 0
    int64_t dots[3];      // the lengths of the second, third and fourth frames
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

// The first frame is lines 0-260 (261 x 341 dots); then 262 x 341 dots, one
// less on odd frames with rendering on. Budgets end each run at the first
// cycle boundary at or after the frame's last dot.
const LengthCase kLengthCases[] = {
    {"RenderingOff", 0x00, {29667, 29781, 29781, 29780}, {89342, 89342, 89342}},
    {"BackgroundOn", 0x08, {29667, 29781, 29780, 29781}, {89341, 89342, 89341}},
    {"SpritesOn", 0x10, {29667, 29781, 29780, 29781}, {89341, 89342, 89341}},
};

class ConsolePpuLength : public ConsolePpu, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ConsolePpuLength, EvenAndOddFrames) {
    const LengthCase& c = GetParam();
    ppu.ppuRegs[1] = c.mask;
    int64_t starts[5];
    uint8_t odd[5];
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frame(), c.budgets[i]) << "frame " << i;
        // Between runs: the next frame has begun (the run overran into it by a few cycles at most).
        starts[i] = state().frameStart;
        odd[i] = state().oddFrame;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(starts[i + 1] - starts[i], c.dots[i]) << "frame " << i + 1;
        EXPECT_NE(odd[i + 1], odd[i]);
    }
    EXPECT_EQ(odd[0], 1);  // the first whole frame after power-on is odd
}
INSTANTIATE_TEST_SUITE_P(Frames, ConsolePpuLength, ::testing::ValuesIn(kLengthCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- v, t, x and w ("PPU scrolling": register controls, the worked example) ----

struct ScrollStep {
    char kind;  // 'W' write, 'R' read
    uint16_t address;
    uint8_t value;
    uint16_t t, v;
    uint8_t x, w;
};

TEST_F(ConsolePpu, ScrollRegistersFollowTheWorkedExample) {
    awake();
    place(now() + 1, lineOffset(250));
    const ScrollStep steps[] = {
        {'W', 0x2000, 0x00, 0x0000, 0x0000, 0, 0}, {'R', 0x2002, 0, 0x0000, 0x0000, 0, 0},
        {'W', 0x2005, 0x7D, 0x000F, 0x0000, 5, 1}, {'W', 0x2005, 0x5E, 0x616F, 0x0000, 5, 0},
        {'W', 0x2006, 0x3D, 0x3D6F, 0x0000, 5, 1}, {'W', 0x2006, 0xF0, 0x3DF0, 0x3DF0, 5, 0},
    };
    for (const ScrollStep& step : steps) {
        SCOPED_TRACE(step.address);
        if (step.kind == 'W')
            write(step.address, step.value);
        else
            read(step.address);
        const ConsolePpuState st = state();
        EXPECT_EQ(st.t, step.t);
        EXPECT_EQ(st.v, step.v);
        EXPECT_EQ(st.x, step.x);
        EXPECT_EQ(st.w, step.w);
    }
}

struct SequenceCase {
    const char* name;
    std::initializer_list<std::pair<uint16_t, uint8_t>> writes;
    uint16_t t;
    uint8_t x, w;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

const SequenceCase kSequenceCases[] = {
    {"ControlSetsTheNameTableBits", {{0x2000, 0x03}}, 0x0C00, 0, 0},
    {"ControlKeepsTheRest", {{0x2000, 0x03}, {0x2005, 0xFF}, {0x2005, 0xFF}, {0x2000, 0x00}}, 0x73FF, 7, 0},
    {"FirstAddressWriteClearsBit14", {{0x2005, 0x00}, {0x2005, 0x07}, {0x2006, 0xFF}}, 0x3F00, 0, 1},
    {"ScrollThenAddressShareTheToggle", {{0x2005, 0x08}, {0x2006, 0x21}}, 0x0021, 0, 0},
    // The mid-frame split: $2006, $2005, $2005, $2006 (name table 1, Y $5E, X $7D).
    {"SplitSequence", {{0x2006, 0x04}, {0x2005, 0x5E}, {0x2005, 0x7D}, {0x2006, 0x6F}}, 0x656F, 5, 0},
};

class ConsolePpuSequence : public ConsolePpu, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(ConsolePpuSequence, LeavesTXAndW) {
    const SequenceCase& c = GetParam();
    awake();
    place(now() + 1, lineOffset(250));
    for (const auto& [address, value] : c.writes) write(address, value);
    const ConsolePpuState st = state();
    EXPECT_EQ(st.t, c.t);
    EXPECT_EQ(st.x, c.x);
    EXPECT_EQ(st.w, c.w);
}
INSTANTIATE_TEST_SUITE_P(Scroll, ConsolePpuSequence, ::testing::ValuesIn(kSequenceCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// While rendering, v takes t's horizontal bits at dot 257 of each line and
// its vertical ones during the pre-render line; Y steps once a line, and at
// coarse Y 29 wraps to 0 switching the vertical name table.
TEST_F(ConsolePpu, RenderingCopiesAndStepsV) {
    awake();
    ppu.ppuRegs[1] = 0x08;
    place(now() + 1, lineOffset(250));
    address(0x2345);  // v = t = $2345
    write(0x2000, 0x00);
    write(0x2005, 0x00);
    write(0x2005, 0x00);  // t = 0, v stays
    EXPECT_EQ(state().v, 0x2345);
    EXPECT_EQ(state().t, 0x0000);
    // To the pre-render line, past dot 304: v is t again, but for the last two tiles' steps to come.
    place(now() + 4, 89342 + 320);
    read(0x2000);  // any access brings the PPU up to its dot
    EXPECT_EQ(state().v, 0x0000);
    // Through the 240 visible lines to line 240: 240 Y steps and the next line's two X steps.
    place(now() + 4, lineOffset(240) + 10);
    read(0x2000);
    EXPECT_EQ(state().v, 0x0802);
}

// ---- $2007: the read buffer, the palette and the increment ("PPU registers", "PPU palettes") ----

TEST_F(ConsolePpu, ReadsGoThroughTheBufferExceptThePalette) {
    awake();
    place(now() + 1, lineOffset(250));
    address(0x2000);
    write(0x2007, 0x11);
    write(0x2007, 0x22);
    address(0x2F01);
    write(0x2007, 0x5C);
    address(0x3F01);
    write(0x2007, 0x2A);
    address(0x2000);
    EXPECT_EQ(read(0x2007), 0x00);  // the buffer from power-on
    EXPECT_EQ(read(0x2007), 0x11);
    EXPECT_EQ(read(0x2007), 0x22);
    address(0x3F01);
    EXPECT_EQ(read(0x2007), 0x2A);  // at once
    address(0x2000);
    EXPECT_EQ(read(0x2007), 0x5C);  // the name table byte under $3F01
    // $3000-$3EFF repeat $2000-$2EFF.
    address(0x3000);
    read(0x2007);
    EXPECT_EQ(read(0x2007), 0x11);
}

TEST_F(ConsolePpu, PaletteReadsTakeTheirTopBitsFromTheLatch) {
    awake();
    place(now() + 1, lineOffset(250));
    address(0x3F05);
    write(0x2007, 0xFF);
    address(0x3F05);
    EXPECT_EQ(read(0x2007), 0x3F);  // six bits; the latch holds $05 from the address write
    address(0x3F05);
    write(0x2002, 0xC0);  // any write fills the latch
    EXPECT_EQ(read(0x2007), 0xFF);
}

TEST_F(ConsolePpu, TheIncrementIsOneOr32) {
    awake();
    place(now() + 1, lineOffset(250));
    for (const uint8_t control : {0x00, 0x04}) {
        write(0x2000, control);
        address(0x2100);
        read(0x2007);
        read(0x2007);
        EXPECT_EQ(state().v, control ? 0x2140 : 0x2102);
    }
}

struct MirrorCase {
    uint16_t written, read;
    bool same;
};

TEST_F(ConsolePpu, PaletteMirrors) {
    awake();
    place(now() + 1, lineOffset(250));
    const MirrorCase cases[] = {
        {0x3F10, 0x3F00, true}, {0x3F14, 0x3F04, true}, {0x3F18, 0x3F08, true},  {0x3F1C, 0x3F0C, true},
        {0x3F00, 0x3F10, true}, {0x3F0C, 0x3F1C, true}, {0x3F11, 0x3F01, false}, {0x3F05, 0x3F15, false},
        {0x3F23, 0x3F03, true}, {0x3FFC, 0x3F0C, true},
    };
    uint8_t value = 0x01;
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.written);
        address(c.read);
        write(0x2007, 0x30);
        address(c.written);
        write(0x2007, value);
        address(c.read);
        EXPECT_EQ(read(0x2007) & 0x3F, c.same ? value : 0x30);
        ++value;
    }
}

// ---- OAM ("PPU OAM", "PPU registers": OAMADDR, OAMDATA) ----

TEST_F(ConsolePpu, OamAttributeBits2To4ReadAsZero) {
    const uint8_t expected[4] = {0xFF, 0xFF, 0xE3, 0xFF};
    for (uint8_t byte = 0; byte < 4; ++byte) {
        write(0x2003, uint8_t(0x10 + byte));
        write(0x2004, 0xFF);
        write(0x2003, uint8_t(0x10 + byte));
        EXPECT_EQ(read(0x2004), expected[byte]);
    }
}

TEST_F(ConsolePpu, OamWritesStepTheAddressReadsDoNot) {
    write(0x2003, 0x20);
    write(0x2004, 0x11);
    write(0x2004, 0x22);
    EXPECT_EQ(ppu.ppuRegs[3], 0x22);
    write(0x2003, 0x21);
    EXPECT_EQ(read(0x2004), 0x22);
    EXPECT_EQ(read(0x2004), 0x22);
    EXPECT_EQ(ppu.ppuRegs[3], 0x21);
}

TEST_F(ConsolePpu, OamDuringRendering) {
    awake();
    ppu.ppuRegs[1] = 0x18;
    ppu.oam[0x40] = 0x12;
    // Dots 1-64 of a visible line: the secondary OAM's clearing shows $FF.
    place(now() + 4, lineOffset(10) + 20);
    EXPECT_EQ(read(0x2004), 0xFF);
    // A write during rendering drops its byte and bumps the address by 4:
    // LDA #$40, STA $2003, LDA #$77, STA $2004 within line 12.
    store(0x0300, {0xA9, 0x40, 0x8D, 0x03, 0x20, 0xA9, 0x77, 0x8D, 0x04, 0x20});
    setPc(0x0300);
    place(now() + 12, lineOffset(12) + 100);
    EXPECT_EQ(consoleCpuExec(100), 0x030Au);
    EXPECT_EQ(ppu.oam[0x40], 0x12);
    EXPECT_EQ(ppu.ppuRegs[3], 0x44);
    // Over dots 257-320 the address is cleared.
    place(now() + 4, lineOffset(13) + 330);
    read(0x2000);
    EXPECT_EQ(ppu.ppuRegs[3], 0x00);
}

// ---- the I/O latch ("PPU registers": open bus) ----

TEST_F(ConsolePpu, WriteOnlyRegistersAndStatusLowBitsReadTheLatch) {
    write(0x2000, 0x5A);  // ignored after power-on, but it fills the latch
    EXPECT_EQ(read(0x2001), 0x5A);
    EXPECT_EQ(read(0x2005), 0x5A);
    EXPECT_EQ(read(0x2002) & 0x1F, 0x1A);
    // The status read drove bits 5-7 (all clear here).
    EXPECT_EQ(read(0x2000), 0x1A);
    ppu.oam[0] = 0xC3;
    write(0x2003, 0x00);
    EXPECT_EQ(read(0x2004), 0xC3);
    EXPECT_EQ(read(0x2006), 0xC3);
}

TEST_F(ConsolePpu, TheLatchDecaysBitByBitAfterASecond) {
    constexpr uint32_t kTenthOfASecond = 178977;
    write(0x2002, 0xFF);
    idle(6 * kTenthOfASecond);
    EXPECT_EQ(read(0x2001), 0xFF);
    idle(6 * kTenthOfASecond);
    EXPECT_EQ(read(0x2001), 0x00);
    // A palette read drives bits 0-5 (the entry is $3F) and leaves 6-7 as they decay.
    address(0x3F00);
    write(0x2007, 0x3F);
    address(0x3F00);
    write(0x2002, 0xFF);
    idle(6 * kTenthOfASecond);
    EXPECT_EQ(read(0x2007), 0xFF);
    idle(6 * kTenthOfASecond);
    EXPECT_EQ(read(0x2001), 0x3F);  // bits 6-7 last driven 1.2 s ago, bits 0-5 0.6 s ago
    idle(12 * kTenthOfASecond);
    EXPECT_EQ(read(0x2001), 0x00);
}

// ---- power-on and reset ("PPU power up state") ----

TEST_F(ConsolePpu, WritesIgnoredUntilThePreRenderLine) {
    struct Check {
        uint16_t address;
        uint8_t value;
    };
    const Check checks[] = {{0x2000, 0x03}, {0x2001, 0x1E}, {0x2005, 0x7D}, {0x2006, 0x3D}};
    // Power-on is at line 0, dot 0; the pre-render line's dot 1 is 261 lines and a dot later.
    const int64_t windowEnd = (261 * 341 + 1) / 3;
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after);
        idle(static_cast<uint32_t>(windowEnd + (after ? 10 : -60) - now()));
        for (const Check& c : checks) write(c.address, c.value);
        const ConsolePpuState st = state();
        EXPECT_EQ(ppu.ppuRegs[0], after ? 0x03 : 0x00);
        EXPECT_EQ(ppu.ppuRegs[1], after ? 0x1E : 0x00);
        // $2005 and $2006 share the toggle: the $2006 write is a second one.
        EXPECT_EQ(st.t, after ? 0x0C3D : 0x0000);
        EXPECT_EQ(st.x, after ? 5 : 0);
        EXPECT_EQ(st.w, 0);
    }
}

TEST_F(ConsolePpu, OtherRegistersWorkAtOnceAfterPowerOn) {
    write(0x2003, 0x08);
    write(0x2004, 0x99);
    EXPECT_EQ(ppu.oam[0x08], 0x99);
    write(0x2007, 0x44);  // v is 0 at power-on: pattern memory, dropped without character RAM
    EXPECT_EQ(state().v, 0x0001);
}

TEST_F(ConsolePpu, ResetClearsControlScrollAndTheBufferAndIgnoresWritesAgain) {
    awake();
    place(now() + 1, lineOffset(250));
    write(0x2000, 0x04);
    write(0x2001, 0x18);
    write(0x2005, 0x7D);
    write(0x2005, 0x5E);
    address(0x2123);
    write(0x2003, 0x30);
    ppu.ppuMemory[0x2123] = 0x66;
    read(0x2007);
    EXPECT_EQ(ppu.readBuffer, 0x66);
    consolePpuReset();
    const ConsolePpuState st = state();
    EXPECT_EQ(ppu.ppuRegs[0], 0);
    EXPECT_EQ(ppu.ppuRegs[1], 0);
    EXPECT_EQ(ppu.ppuRegs[3], 0x30);  // the OAM address stays
    EXPECT_EQ(ppu.readBuffer, 0);
    EXPECT_EQ(st.t, 0);
    EXPECT_EQ(st.x, 0);
    EXPECT_EQ(st.w, 0);
    EXPECT_EQ(st.v, 0x2143);  // v stays
    EXPECT_EQ(consolePpuPosition().line, 0);
    write(0x2000, 0x80);
    EXPECT_EQ(ppu.ppuRegs[0], 0);
}

// ---- character RAM ----

TEST_F(ConsolePpu, CharacterRamIsWritableThroughData) {
    static uint8_t chr[8192];
    for (const bool ram : {false, true}) {
        SCOPED_TRACE(ram);
        std::memset(chr, 0, sizeof chr);
        chrMem = chr;
        awake();
        consolePpuSetChrRam(ram);
        ppu.patternDirty = 0;
        address(0x0010);
        write(0x2007, 0xAB);
        EXPECT_EQ(chr[0x10], ram ? 0xAB : 0x00);
        EXPECT_EQ(ppu.patternDirty, ram ? 1 : 0);
        address(0x0010);
        read(0x2007);
        EXPECT_EQ(read(0x2007), ram ? 0xAB : 0x00);
    }
}

// ---- the frame's picture and sprite 0 ----

// The flag rises at the first pixel where sprite 0 and the background are
// both opaque, at that pixel's dot (x + 1) on its line.
TEST_F(ConsolePpu, Sprite0HitAtTheFirstOverlap) {
    static uint8_t chr[8192] = {};
    std::memset(chr + 0x10, 0xFF, 16);  // tile 1: every pixel colour 3
    chrMem = chr;
    awake();
    std::memset(ppu.ppuMemory + 0x2000, 1, 0x3C0);  // the background all tile 1
    ppu.oam[0] = 30;                                // shown from line 31
    ppu.oam[1] = 1;
    ppu.oam[2] = 0;
    ppu.oam[3] = 40;
    ppu.ppuRegs[1] = 0x1E;
    place(now() + 4, lineOffset(31) + 40);  // LDA $2002's read at dot 40: one before
    EXPECT_EQ(read(0x2002) & 0x40, 0x00);
    place(now() + 4, lineOffset(31) + 41);
    EXPECT_EQ(read(0x2002) & 0x40, 0x40);
    // Cleared at the pre-render line's dot 1.
    place(now() + 4, 89342 + 2);
    EXPECT_EQ(read(0x2002) & 0x40, 0x00);
}

// "PPU sprite evaluation": line L's evaluation (from dot 65, two dots an
// entry checked, eight an entry copied) finds the sprites of line L + 1; past
// the eighth it reads byte m of each entry as its Y, m stepping with n. The
// flag rises at the read that finds one "in range": at dot 129 for a ninth
// sprite right after eight, later or never when the wrong bytes decide.
struct OverflowCase {
    const char* name;
    std::initializer_list<std::pair<int, uint8_t>> bytes;  // OAM offset, value (the rest $FF)
    int dot;                                               // on line 49; -1 none
};
void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

constexpr std::pair<int, uint8_t> kEight[] = {{0, 49},  {4, 49},  {8, 49},  {12, 49},
                                              {16, 49}, {20, 49}, {24, 49}, {28, 49}};
const OverflowCase kOverflowCases[] = {
    {"EightSprites", {}, -1},
    {"NinthSprite", {{32, 49}}, 129},
    // Entry 8 out of range; entry 9 is checked by its tile byte, which is
    // in range: a false positive two dots later.
    {"TileByteInRange", {{37, 49}}, 131},
    // A ninth sprite at entry 9, but its Y is never read: a false negative.
    {"NinthSpriteMissed", {{36, 49}}, -1},
};

class ConsolePpuOverflow : public ConsolePpu, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(ConsolePpuOverflow, FlagAtTheEvaluationsRead) {
    const OverflowCase& c = GetParam();
    std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
    for (const auto& [at, value] : kEight) ppu.oam[at] = value;
    for (const auto& [at, value] : c.bytes) ppu.oam[at] = value;
    awake();
    ppu.ppuRegs[1] = 0x18;
    expectStatusRisesAt(0x20, 49, c.dot);
}
// A peek past the flag's dot, made while the PPU stands between the
// evaluation's start and that dot (as a trace line looks at $2002 before its
// instruction), changes nothing: the read after it sees the flag.
TEST_F(ConsolePpu, APeekPastTheFlagsDotLeavesItToTheRead) {
    std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
    for (int i = 0; i < 9; ++i) ppu.oam[i * 4] = 49;
    awake();
    ppu.ppuRegs[1] = 0x18;
    place(now() + 4, lineOffset(49) + 70);
    read(0x2000);  // the PPU up to dot 70: the evaluation has begun
    idle(25);      // some 75 dots on, past 129
    EXPECT_EQ(consolePpuPeekRegister(0x2002) & 0x20, 0x20);
    EXPECT_EQ(read(0x2002) & 0x20, 0x20);
}
INSTANTIATE_TEST_SUITE_P(Overflow, ConsolePpuOverflow, ::testing::ValuesIn(kOverflowCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- the picture ("PPU rendering", "PPU scrolling", "PPU OAM", "PPU palettes") ----

// Frames drawn into a 32-bit memory display, checked against pictures worked
// out here from the documented rules: the four name tables as one 512 x 480
// plane seen through the scroll, attribute groups of 16 x 16 pixels, sprites
// one line below their Y, the lower OAM entry in front.
class ConsolePicture : public ConsolePpu {
protected:
    static uint8_t chr[8192];
    void SetUp() override {
        ConsolePpu::SetUp();
        ASSERT_TRUE(memoryDisplayOpen(32));
        // Tiles 4-7: rows of their own; tile 1 solid colour 3, 2 colour 1, 3 colour 2.
        std::memset(chr, 0, sizeof chr);
        for (int t = 4; t < 8; ++t)
            for (int r = 0; r < 8; ++r) {
                chr[t * 16 + r] = uint8_t(r * 37 + t * 11);
                chr[t * 16 + 8 + r] = uint8_t(r * 91 + t * 53);
            }
        for (int base : {0x0000, 0x1000}) {
            std::memset(chr + base + 0x10, 0xFF, 16);
            std::memset(chr + base + 0x20, 0xFF, 8);
            std::memset(chr + base + 0x38, 0xFF, 8);
        }
        chrMem = chr;
        for (int i = 0; i < 0x1000; ++i) {
            const uint16_t a = uint16_t(0x2000 + i);
            const bool attribute = (i & 0x3FF) >= 0x3C0;
            ppu.ppuMemory[0x2000 + mirrorNameTable(a)] =
                attribute ? uint8_t(i * 37) : uint8_t(4 + (i * 7 + i / 32) % 4);
        }
        for (int i = 0; i < 32; ++i) ppu.ppuMemory[0x3F00 + i] = uint8_t((i * 5 + 1) & 0x3F);
        std::memset(ppu.oam, 0xFF, sizeof ppu.oam);
        awake();
        frame();  // to the start of a frame
    }
    void TearDown() override {
        memoryDisplayClose();
        ConsolePpu::TearDown();
    }
    // A program of register accesses at $0300, run with its first access at
    // `offset` dots from the frame's start (`first`: that access's cycle in it).
    static void accessesAt(std::initializer_list<uint8_t> code, int first, int64_t offset) {
        std::vector<uint8_t> bytes(code);
        bytes.push_back(kJam);
        for (size_t i = 0; i < bytes.size(); ++i) memory[0x0300 + i] = bytes[i];
        setPc(0x0300);
        place(now() + first, offset);
        EXPECT_EQ(consoleCpuExec(200), 0x0300u + bytes.size() - 1);
    }
    // The palette index of the plane's pixel (wx, wy), 0 where transparent.
    static uint8_t planeIndex(int wx, int wy, uint16_t patterns) {
        wx = ((wx % 512) + 512) % 512;
        wy = ((wy % 480) + 480) % 480;
        const int table = wx / 256 + 2 * (wy / 240), tx = wx % 256, ty = wy % 240;
        const uint16_t base = uint16_t(0x2000 + table * 0x400);
        const uint8_t name = ppuRead(uint16_t(base + (ty / 8) * 32 + tx / 8));
        const uint8_t attribute = ppuRead(uint16_t(base + 0x3C0 + (ty / 32) * 8 + tx / 32));
        const int group = (attribute >> (((ty / 16) & 1) * 4 + ((tx / 16) & 1) * 2)) & 3;
        const int row = patterns + name * 16 + ty % 8, bit = 7 - tx % 8;
        const int colour = ((chr[row] >> bit) & 1) | (((chr[row + 8] >> bit) & 1) << 1);
        return colour ? uint8_t(group * 4 + colour) : 0;
    }
    // Lines [top, bottom) against the palette index each pixel should show,
    // by the palette as it is or as it was.
    template <typename Expected>
    static void expectLines(int top, int bottom, Expected expected, const uint8_t* palette = ppu.ppuMemory + 0x3F00) {
        const auto rgbOf = [palette](uint8_t index) { return consoleColourRgb(palette[index] & 0x3F, 0); };
        int wrong = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 256; ++x)
                if (memoryDisplayRgb(x, y) != rgbOf(expected(x, y)) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << memoryDisplayRgb(x, y) << " for "
                                  << rgbOf(expected(x, y));
        EXPECT_EQ(wrong, 0) << "lines " << top << "-" << bottom - 1;
    }
};
uint8_t ConsolePicture::chr[8192];

TEST_F(ConsolePicture, TheBackgroundThroughTheScroll) {
    write(0x2000, 0x01);  // name table 1, patterns at $0000
    write(0x2005, 0x7D);
    write(0x2005, 0x5E);
    write(0x2001, 0x0A);
    frame();
    expectLines(0, 240, [](int x, int y) { return planeIndex(x + 0x7D + 256, y + 0x5E, 0x0000); });
}

// A $2005 write in the horizontal blank of line 100 (dot 300): fine X at
// once, coarse X at line 101's dot 257. Line 101's first two tiles were
// fetched at 321-336 with the old coarse X: that line shows the old coarse
// X with the new fine X.
TEST_F(ConsolePicture, AScrollWriteBetweenLines) {
    write(0x2005, 0x00);
    write(0x2005, 0x00);
    write(0x2001, 0x0A);
    accessesAt({0xA9, 0x2B, 0x8D, 0x05, 0x20}, 6, lineOffset(100) + 300);  // X $2B: coarse 5, fine 3
    frame();
    expectLines(0, 101, [](int x, int y) { return planeIndex(x, y, 0x0000); });
    expectLines(101, 102, [](int x, int y) { return planeIndex(x + 3, y, 0x0000); });
    expectLines(102, 240, [](int x, int y) { return planeIndex(x + 0x2B, y, 0x0000); });
}

// "PPU scrolling": a second $2006 write copies t into v at once, so that
// the next line's fetches (dots 321 on) come from the new address: $0800 is
// table 2, row 0, fine Y 0. The rows go on from there, a line at a time.
TEST_F(ConsolePicture, AnAddressWriteDuringRendering) {
    write(0x2005, 0x00);
    write(0x2005, 0x00);
    write(0x2001, 0x0A);
    accessesAt({0xA9, 0x08, 0x8D, 0x06, 0x20, 0xA9, 0x00, 0x8D, 0x06, 0x20}, 6, lineOffset(60) + 270);
    frame();
    expectLines(0, 61, [](int x, int y) { return planeIndex(x, y, 0x0000); });
    expectLines(61, 240, [](int x, int y) { return planeIndex(x, y - 61 + 240, 0x0000); });
}

// Rendering turned off in line 100's horizontal blank, then $3F00 written
// through $2006/$2007: from then on v points at $3F01, and the lines show
// that entry ("PPU palettes": the background palette hack); the next frame's
// backdrop is the new $3F00.
TEST_F(ConsolePicture, APaletteChangeInsideAFrame) {
    write(0x2005, 0x00);
    write(0x2005, 0x00);
    write(0x2001, 0x0A);
    uint8_t before[32];
    std::memcpy(before, ppu.ppuMemory + 0x3F00, sizeof before);
    accessesAt({0xA9, 0x00, 0x8D, 0x01, 0x20, 0xA9, 0x3F, 0x8D, 0x06, 0x20,
                0xA9, 0x00, 0x8D, 0x06, 0x20, 0xA9, 0x16, 0x8D, 0x07, 0x20},
               6, lineOffset(100) + 258);
    frame();
    expectLines(
        0, 101, [](int x, int y) { return planeIndex(x, y, 0x0000); }, before);
    expectLines(101, 240, [](int, int) { return 1; });
    address(0x2000);  // v out of the palette: the backdrop shows
    frame();
    EXPECT_EQ(memoryDisplayRgb(0, 0), consoleColourRgb(0x16, 0));
}

// Nine sprites on line 50 (OAM Y 49), eight pixels apart: the ninth is
// dropped; sprites 0 and 1 overlap at x 4-7 and the lower entry is in front.
TEST_F(ConsolePicture, EightSpritesALine) {
    for (int i = 0; i < 9; ++i) {
        uint8_t* e = ppu.oam + i * 4;
        e[0] = 49;
        e[1] = i == 1 ? 2 : 1;  // sprite 1 colour 1, the rest colour 3
        e[2] = uint8_t(i & 3);
        e[3] = uint8_t(i < 2 ? i * 4 : i * 10);
    }
    write(0x2001, 0x14);  // sprites alone, left columns shown
    frame();
    expectLines(50, 51, [](int x, int) -> uint8_t {
        if (x < 8) return 0x13;           // sprite 0 over sprite 1
        if (x < 12) return 0x10 + 4 + 1;  // sprite 1's right half
        for (int i = 2; i < 8; ++i)
            if (x >= i * 10 && x < i * 10 + 8) return uint8_t(0x10 + (i & 3) * 4 + 3);
        return 0;  // the ninth (x 80-87) dropped
    });
    expectLines(58, 59, [](int, int) { return 0; });  // eight lines tall
}

// Each slot's pattern is fetched at its own dots (slot i over 257 + 8i to
// 264 + 8i): a $2000 write at line 49's dot 280 gives slots 0-2 of line 50
// the table at $0000 and slots 3 and 4 the one at $1000; line 51's come
// from $1000 alone.
TEST_F(ConsolePicture, ASpriteTableWriteBetweenSlotFetches) {
    std::memset(chr + 0x0050, 0xFF, 8);  // tile 5 at $0000: colour 1
    std::memset(chr + 0x0058, 0x00, 8);
    std::memset(chr + 0x1050, 0x00, 8);  // at $1000: colour 2
    std::memset(chr + 0x1058, 0xFF, 8);
    for (int i = 0; i < 5; ++i) {
        uint8_t* e = ppu.oam + i * 4;
        e[0] = 49;
        e[1] = 5;
        e[2] = 0;
        e[3] = uint8_t(i * 16);
    }
    write(0x2000, 0x00);
    write(0x2001, 0x14);
    accessesAt({0xA9, 0x08, 0x8D, 0x00, 0x20}, 6, lineOffset(49) + 280);
    frame();
    const auto sprites = [](int firstFromPlane1) {
        return [firstFromPlane1](int x, int) -> uint8_t {
            if (x % 16 >= 8 || x >= 80) return 0;
            return x / 16 >= firstFromPlane1 ? 0x12 : 0x11;
        };
    };
    expectLines(50, 51, sprites(3));
    expectLines(51, 58, sprites(0));
}

// 8 x 16 sprites: tile $03 is the pair $02/$03 of the table at $1000
// (colour 1 above, colour 2 below); flipped vertically the halves swap.
TEST_F(ConsolePicture, TallSprites) {
    for (int i = 0; i < 2; ++i) {
        uint8_t* e = ppu.oam + i * 4;
        e[0] = 99;
        e[1] = 0x03;
        e[2] = i ? 0x80 : 0x00;
        e[3] = uint8_t(40 + i * 20);
    }
    write(0x2000, 0x20);
    write(0x2001, 0x14);
    frame();
    expectLines(100, 116, [](int x, int y) -> uint8_t {
        const bool top = y < 108;
        if (x >= 40 && x < 48) return top ? 0x11 : 0x12;
        if (x >= 60 && x < 68) return top ? 0x12 : 0x11;
        return 0;
    });
    expectLines(116, 117, [](int, int) { return 0; });
}

// $2001's bits 1 and 2: the left eight columns without background or
// sprites, the backdrop there instead; a sprite behind the background shows
// only where the background is transparent.
TEST_F(ConsolePicture, LeftMasksAndPriority) {
    ppu.oam[0] = 19;  // line 20, x 0-7, colour 3, in front
    ppu.oam[1] = 1;
    ppu.oam[2] = 0x00;
    ppu.oam[3] = 0;
    ppu.oam[4] = 19;  // x 100-107, behind
    ppu.oam[5] = 1;
    ppu.oam[6] = 0x21;
    ppu.oam[7] = 100;
    write(0x2005, 0x00);
    write(0x2005, 0x00);
    const struct {
        uint8_t mask;
        bool backgroundLeft, spritesLeft;
    } cases[] = {{0x1E, true, true}, {0x1A, true, false}, {0x1C, false, true}, {0x18, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mask));
        write(0x2001, c.mask);
        frame();
        expectLines(20, 21, [&c](int x, int y) -> uint8_t {
            if (x < 8) return c.spritesLeft ? 0x13 : c.backgroundLeft ? planeIndex(x, y, 0) : 0;
            const uint8_t b = planeIndex(x, y, 0);
            if (x >= 100 && x < 108 && !b) return 0x17;
            return b;
        });
        expectLines(28, 29, [&c](int x, int y) { return x < 8 && !c.backgroundLeft ? 0 : planeIndex(x, y, 0); });
    }
}

// Greyscale keeps the colour's row (bits 4-5); the emphasis bits pick the
// colour's emphasised variant, darker where it attenuates.
TEST_F(ConsolePicture, GreyscaleAndEmphasis) {
    write(0x2005, 0x00);
    write(0x2005, 0x00);
    write(0x2001, 0x0A | 0x01 | 0x40);  // greyscale, green emphasis
    frame();
    int wrong = 0;
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 256; x += 3) {
            const uint8_t colour = ppu.ppuMemory[0x3F00 + planeIndex(x, y, 0)] & 0x30;
            if (memoryDisplayRgb(x, y) != consoleColourRgb(colour, 2)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // "NTSC video": $20 and $30 are the same white; $xE and $xF black, emphasis or not.
    EXPECT_EQ(consoleColourRgb(0x20, 0), consoleColourRgb(0x30, 0));
    EXPECT_EQ(consoleColourRgb(0x20, 0), 0xFFFFFFu);
    for (uint8_t e = 0; e < 8; ++e) EXPECT_EQ(consoleColourRgb(0x0F, e), 0u);
    for (uint8_t e = 1; e < 8; ++e) EXPECT_NE(consoleColourRgb(0x20, e), consoleColourRgb(0x20, 0));
    // Green or blue emphasis darkens a red; red emphasis leaves its low half, black, alone.
    for (uint8_t e : {2, 4}) EXPECT_LT(consoleColourRgb(0x16, e) >> 16, consoleColourRgb(0x16, 0) >> 16);
    // Red emphasis darkens green and blue more than red: $20 under it is reddish.
    const uint32_t tinted = consoleColourRgb(0x20, 1);
    EXPECT_GT(tinted >> 16, (tinted >> 8) & 0xFF);
    EXPECT_GT(tinted >> 16, tinted & 0xFF);
}

// Sprite 0 hit's exceptions ("PPU OAM"): none at x 255, none in a clipped
// left column, none with the background off; with both columns shown, at
// dot 1.
struct HitCase {
    const char* name;
    uint8_t x, columns;  // sprite 0's x and its opaque columns (bit 7 the left one)
    uint8_t mask;
    int dot;  // of line 31; -1 none
};
void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }
const HitCase kHitCases[] = {
    {"Overlap", 40, 0xFF, 0x1E, 41},
    {"OnlyAtX255", 248, 0x01, 0x1E, -1},
    {"AtX254", 247, 0x01, 0x1E, 255},
    {"LeftColumnShown", 0, 0xFF, 0x1E, 1},
    {"LeftColumnClipped", 0, 0xFF, 0x18, -1},
    {"SpritesClippedOnly", 0, 0xFF, 0x1A, -1},
    {"PastTheClippedColumns", 0, 0xFF, 0x18 | 0x00, -1},
    {"BackgroundOff", 40, 0xFF, 0x14, -1},
};

class ConsolePictureHit : public ConsolePicture, public ::testing::WithParamInterface<HitCase> {};

TEST_P(ConsolePictureHit, AtItsDot) {
    const HitCase& c = GetParam();
    frame();                                        // to an even frame, whose pre-render line keeps all its dots
    std::memset(ppu.ppuMemory + 0x2000, 1, 0x3C0);  // the background all opaque
    std::memset(chr + 0x40, c.columns, 16);         // tile 4: the case's columns
    ppu.oam[0] = 30;
    ppu.oam[1] = 4;
    ppu.oam[2] = 0;
    ppu.oam[3] = c.x;
    ppu.ppuRegs[1] = c.mask;
    expectStatusRisesAt(0x40, 31, c.dot);
}
INSTANTIATE_TEST_SUITE_P(Sprite0, ConsolePictureHit, ::testing::ValuesIn(kHitCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
