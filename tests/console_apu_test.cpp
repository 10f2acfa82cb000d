#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "cpu/console_cpu.h"
#include "cpu/cpu.h"
#include "memory/console_map.h"
#include "ppu/console_ppu.h"
#include "sound/console_apu.h"
#include "sound_measure.h"

// The console's APU under the console's core, in a flat 64 KiB whose maps
// hand the sound registers to the APU. Each case is a list of register
// writes (LDA #, STA abs) at $0200 and then a loop, or a NOP slide. The
// expected values are worked out here from the nesdev wiki's pages ("APU
// Pulse", "APU Triangle", "APU Noise", "APU Frame Counter", "APU DMC",
// "DMA"), not taken from a run.
namespace {

uint8_t memory[65536];
const ReadRange kReads[] = {{0x4015, 0x4015, consoleApuReadStatus, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
const WriteRange kWrites[] = {{0x4000, 0x4013, consoleApuWrite, 0},
                              {0x4015, 0x4015, consoleApuWrite, 0},
                              {0x4017, 0x4017, consoleApuWrite, 0},
                              {kMapEnd, kMapEnd, nullptr, 0}};

constexpr double kCpuHz = 236250000.0 / 11.0 / 12.0;
constexpr uint8_t kNop = 0xEA;

int64_t now() { return static_cast<int64_t>(consoleCpuCycleCount()); }

// The writes, then `extra` bytes of code, then JMP to itself.
void program(std::initializer_list<std::pair<uint16_t, uint8_t>> writes, std::initializer_list<uint8_t> prefix = {}) {
    uint16_t at = 0x0200;
    for (uint8_t b : prefix) memory[at++] = b;
    for (const auto& [address, value] : writes) {
        for (uint8_t b : {uint8_t(0xA9), value, uint8_t(0x8D), uint8_t(address & 0xFF), uint8_t(address >> 8)})
            memory[at++] = b;
    }
    for (uint8_t b : {uint8_t(0x4C), uint8_t(at & 0xFF), uint8_t(at >> 8)}) memory[at++] = b;
}

void powerOn(bool sampling) {
    CpuContext c{memory, kReads, kWrites, 0, 0x34, 0x0200, 0, 0, 0xFD, 0};
    cpuSetContext(&c);
    consoleApuSetSampling(sampling);
    consoleCpuPowerOn();
    consoleApuPowerOn();
}

// Runs until the cycle count reaches `cycle` (an instruction may carry it a
// few cycles past), the APU brought up to it.
void runTo(int64_t cycle) {
    while (now() < cycle) {
        const int64_t left = cycle - now();
        consoleCpuExec(uint32_t(left > 2000 ? 2000 : left));
        consoleApuFrameDone();
    }
}

std::vector<int16_t> takeAll() {
    size_t count = 0;
    consoleApuSamples(&count);
    std::vector<int16_t> out(count);
    consoleApuTakeSamples(out.data(), count);
    return out;
}

ConsoleApuState apuState() {
    ConsoleApuState s;
    consoleApuGetState(&s);
    return s;
}

class ConsoleApu : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(memory, kNop, sizeof memory);
        memory[0xFFFC] = 0x00;
        memory[0xFFFD] = 0x02;
    }
    void TearDown() override { consoleApuSetSampling(false); }
};

// ---- the channels' outputs ----

// A pulse at timer period t repeats every 16 (t + 1) CPU cycles: in the
// samples, rising zero crossings that far apart (measured over half a
// second, after the output stage's high-passes have settled).
TEST_F(ConsoleApu, APulsesPeriodIsThePeriodOfItsSamples) {
    for (const uint16_t t : {uint16_t(253), uint16_t(100), uint16_t(1000)}) {
        std::memset(memory, kNop, 0x1000);
        program({{0x4015, 0x01},
                 {0x4000, 0xBF},
                 {0x4001, 0x00},
                 {0x4002, uint8_t(t & 0xFF)},
                 {0x4003, uint8_t(0x08 | (t >> 8))}});
        powerOn(true);
        runTo(int64_t(kCpuHz * 0.6));
        const std::vector<int16_t> s = takeAll();
        ASSERT_GT(s.size(), 28000u);
        // The high-passes leave each edge a decaying spike: a rising edge is
        // a swing from below -1500 to above +1500.
        std::vector<double> crossings;
        bool high = true;
        for (size_t i = 4800; i < s.size(); ++i) {
            if (high && s[i] < -1500) high = false;
            if (!high && s[i] > 1500) {
                high = true;
                crossings.push_back(double(i));
            }
        }
        ASSERT_GT(crossings.size(), 10u) << t;
        const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
        EXPECT_NEAR(period, 48000.0 * 16 * (t + 1) / kCpuHz, 0.05) << "timer period " << t;
    }
}

// The duty: of the sequencer's 8 steps, 1, 2, 4 and 6 put the volume out.
TEST_F(ConsoleApu, APulsesDutyIsItsShareOfHighSteps) {
    constexpr int kHigh[4] = {1, 2, 4, 6};
    constexpr uint16_t t = 300;
    for (uint8_t duty = 0; duty < 4; ++duty) {
        program({{0x4015, 0x01},
                 {0x4000, uint8_t(duty << 6 | 0x3F)},
                 {0x4002, uint8_t(t & 0xFF)},
                 {0x4003, uint8_t(0x08 | (t >> 8))}});
        powerOn(false);
        runTo(100);
        // Every step is 2 (t + 1) cycles; look at each step's middle.
        int high = 0;
        int64_t at = now();
        for (int step = 0; step < 8 * 4; ++step) {
            at += 2 * (t + 1);
            runTo(at);
            if (consoleApuChannels().pulse[0] == 15) ++high;
        }
        EXPECT_EQ(high, 4 * kHigh[duty]) << "duty " << int(duty);
    }
}

// "APU Sweep": the target is the period plus or minus the period shifted;
// pulse 1 negates with one's complement (one less), pulse 2 with two's. A
// target past $7FF, or a period below 8, mutes the channel whether the sweep
// is enabled or not.
TEST_F(ConsoleApu, EachPulseNegatesItsOwnWayAndMutes) {
    const struct {
        uint16_t period;
        uint8_t sweep;  // $4001/$4005: enable, period, negate, shift
        bool muted;
    } cases[] = {
        {0x200, 0x0A, false},  // negate, shift 2, disabled
        {0x155, 0x89, false},  // enabled, negate, shift 1
        {0x400, 0x00, true},   // shift 0 adds the period: $800
        {0x3FF, 0x00, false},  // $7FE
        {0x007, 0x08, true},   // below 8
        {0x008, 0x08, false},
    };
    for (const auto& c : cases) {
        for (int channel = 0; channel < 2; ++channel) {
            const uint16_t base = uint16_t(0x4000 + 4 * channel);
            program({{0x4015, 0x03},
                     {base, 0xBF},
                     {uint16_t(base + 1), c.sweep},
                     {uint16_t(base + 2), uint8_t(c.period & 0xFF)},
                     {uint16_t(base + 3), uint8_t(0x08 | c.period >> 8)}});
            powerOn(false);
            runTo(100);
            const int change = c.period >> (c.sweep & 7);
            const int target = (c.sweep & 0x08) ? c.period - change - (channel == 0 ? 1 : 0) : c.period + change;
            EXPECT_EQ(apuState().pulse[channel].target, target < 0 ? 0 : target) << c.period << " on " << channel;
            // A whole sequence: the volume out at some step unless muted.
            bool heard = false;
            const int64_t end = now() + 16 * (c.period + 1) + 16;
            for (int64_t at = now(); at < end; at += 2) {
                runTo(at);
                heard = heard || consoleApuChannels().pulse[channel] != 0;
            }
            EXPECT_EQ(heard, !c.muted) << c.period << " on " << channel;
        }
    }
}

// A pulse at 12.4 kHz: its 3rd, 5th and 7th harmonics lie above half the
// sample rate; sampled naively they would fold back to 10.7, 14.1 and 9.0
// kHz at a third, a fifth and a seventh of the fundamental. The synthesis
// keeps each more than 50 dB below it.
TEST_F(ConsoleApu, HarmonicsAboveTheBandDoNotFoldBack) {
    constexpr uint16_t t = 8;
    program({{0x4015, 0x01}, {0x4000, 0xBF}, {0x4002, t}, {0x4003, 0x08}});
    powerOn(true);
    runTo(int64_t(kCpuHz * 0.5));
    const std::vector<int16_t> s = takeAll();
    ASSERT_GT(s.size(), 20000u);
    const double f0 = kCpuHz / (16.0 * (t + 1));
    const double fundamental = powerAt(s, 4800, 16384, f0);
    for (int harmonic : {3, 5, 7}) {
        const double folded =
            std::fabs(harmonic * f0 - 2 * kApuSampleRate * std::round(harmonic * f0 / (2 * kApuSampleRate)));
        const double alias = powerAt(s, 4800, 16384, folded < kApuSampleRate / 2 ? folded : kApuSampleRate - folded);
        EXPECT_LT(10 * std::log10(alias / fundamental), -50.0) << "harmonic " << harmonic << " at " << folded;
    }
}

// The triangle starts at step 0 (15) and, once its linear counter is loaded
// (the first quarter frame), steps every t + 1 cycles through 15..0, 0..15.
TEST_F(ConsoleApu, TheTriangleStepsThroughItsThirtyTwoValues) {
    constexpr uint16_t t = 0x100;
    program({{0x4015, 0x04}, {0x4008, 0xFF}, {0x400A, t & 0xFF}, {0x400B, uint8_t(0x08 | (t >> 8))}});
    powerOn(false);
    auto expected = [](int step) { return step < 16 ? 15 - step : step - 16; };
    // The first step away from 15: a step's boundary, within a few cycles.
    while (consoleApuChannels().triangle == 15) {
        ASSERT_LT(now(), 20000);
        runTo(now() + 1);
    }
    EXPECT_GT(now(), 7457);  // not before the linear counter's load
    int64_t at = now() + (t + 1) / 2;
    for (int k = 1; k < 100; ++k) {
        runTo(at);
        ASSERT_EQ(consoleApuChannels().triangle, expected(k % 32)) << "step " << k;
        at += t + 1;
    }
}

uint16_t lfsr(uint16_t x, bool shortMode) {
    const uint16_t feedback = ((x & 1) ^ ((x >> (shortMode ? 6 : 1)) & 1)) & 1;
    return uint16_t((x >> 1) | (feedback << 14));
}

// The noise's shift register: 1 at power-on, clocked every period from the
// table (202 cycles at index 8) whether heard or not, its feedback bit 0
// XOR bit 1 (bit 6 in the short mode); the channel puts its volume out
// while bit 0 is clear.
TEST_F(ConsoleApu, TheNoiseFollowsItsShiftRegistersSequence) {
    for (const bool shortMode : {false, true}) {
        constexpr int64_t kPeriod = 202;
        program({{0x4015, 0x08}, {0x400C, 0x3F}, {0x400E, uint8_t(0x08 | (shortMode ? 0x80 : 0))}, {0x400F, 0x08}});
        powerOn(false);
        runTo(3000);
        uint16_t seen = apuState().noiseShift;
        // Where the sequence from 1 stands: clocked every 4 cycles (index
        // 0) until the period's write (cycle 25: 7 of the reset, two
        // LDA/STA pairs, then STA's fourth), every 202 since.
        if (!shortMode) {
            uint16_t x = 1;
            int64_t clocks = 0;
            while (x != seen && clocks < 1000) x = lfsr(x, false), ++clocks;
            EXPECT_NEAR(double(clocks), 25.0 / 4 + double(now() - 25) / kPeriod, 1.5);
        }
        // Find a clock's cycle, then look in the middle of each period.
        while (apuState().noiseShift == seen) runTo(now() + 1);
        seen = apuState().noiseShift;
        int64_t at = now() + kPeriod / 2;
        for (int k = 0; k < 300; ++k) {
            at += kPeriod;
            runTo(at);
            const uint16_t next = apuState().noiseShift;
            ASSERT_EQ(next, lfsr(seen, shortMode)) << "clock " << k << (shortMode ? " short" : " long");
            EXPECT_EQ(consoleApuChannels().noise, (next & 1) ? 0 : 15);
            seen = next;
        }
    }
}

// ---- the frame counter ----

// $4017 written at cycle W resets the sequence at W + 3 when W is a get
// cycle (even), W + 4 otherwise; the 4-step sequence sets the IRQ flag
// 29828 cycles later, the 5-step one never. The write's cycle: the
// power-on's 7 reset cycles, what the prefix takes, LDA # (2), then STA's
// fourth.
TEST_F(ConsoleApu, TheFrameIrqFollowsTheFourStepSequenceAtEitherParity) {
    const struct {
        std::initializer_list<uint8_t> prefix;
        int64_t prefixCycles;
    } cases[] = {{{}, 0}, {{0xA5, 0x00}, 3}, {{0xEA}, 2}, {{0xEA, 0xA5, 0x00}, 5}};
    for (const auto& c : cases) {
        std::memset(memory, kNop, 0x1000);
        program({{0x4017, 0x00}}, c.prefix);
        powerOn(false);
        const int64_t write = 7 + c.prefixCycles + 2 + 4;
        const int64_t reset = write + ((write % 2 == 0) ? 3 : 4);
        const int64_t flag = reset + 29828;
        runTo(flag - 40);
        while (now() < flag + 10) {
            EXPECT_EQ(consoleApuChannels().frameIrq, now() >= flag ? 1 : 0)
                << "write at " << write << ", now " << now();
            runTo(now() + 1);
        }
        // And again a sequence later.
        runTo(flag + 29830 - 30);
        runTo(now() + 1);
        ConsoleApuState st = apuState();
        EXPECT_EQ(st.frameStart, reset + 29830);
    }
}

TEST_F(ConsoleApu, TheFiveStepSequenceSetsNoIrqAndClocksAtOnce) {
    // Length 10 (index 0), not halted: the write of $80 clocks a half frame
    // at the reset, then at 14913 and 37281 of each 37282.
    program({{0x4015, 0x01}, {0x4000, 0x10}, {0x4003, 0x00}, {0x4017, 0x80}});
    powerOn(false);
    const int64_t write = 7 + 3 * 6 + 2 + 4;  // the fourth write's cycle
    const int64_t reset = write + ((write % 2 == 0) ? 3 : 4);
    runTo(reset - 1);
    EXPECT_EQ(consoleApuChannels().length[0], 10);
    runTo(reset + 2);
    EXPECT_EQ(consoleApuChannels().length[0], 9);
    runTo(reset + 14913 + 3);
    EXPECT_EQ(consoleApuChannels().length[0], 8);
    runTo(reset + 37281 + 3);
    EXPECT_EQ(consoleApuChannels().length[0], 7);
    runTo(reset + 37282 * 3);
    EXPECT_EQ(consoleApuChannels().frameIrq, 0);
}

// ---- the DMC's fetches ----

constexpr uint16_t kSlide = 0x0214;  // after four LDA/STA pairs

struct Gap {
    int64_t at;
    int64_t cycles;
};

// The NOP slide traced: every step 2 cycles after the one before, but where
// a fetch halted the CPU.
// Traced runs of 2000 cycles while `more` says so, each step handed to
// `seen` with the cycle it starts at, counted from power-on.
void traceSteps(const std::function<bool()>& more, const std::function<void(int64_t, const CpuTraceStep&)>& seen) {
    struct Trace {
        int64_t base;  // the run's cycle 0
        const std::function<void(int64_t, const CpuTraceStep&)>* seen;
    } trace{0, &seen};
    while (more()) {
        trace.base = now() - consoleCpuCarry();
        consoleCpuExecTraced(
            2000,
            [](const CpuTraceStep& step, void* user) {
                auto* t = static_cast<Trace*>(user);
                (*t->seen)(t->base + int64_t(step.cycles), step);
            },
            &trace);
        consoleApuFrameDone();
    }
}

std::vector<Gap> haltsOver(int64_t cycles) {
    std::vector<Gap> gaps;
    int64_t last = -1;
    uint16_t lastPc = 0;
    const int64_t end = now() + cycles;
    traceSteps([&] { return now() < end; },
               [&](int64_t at, const CpuTraceStep& step) {
                   // From the slide's first NOP on: the writes before take 2 and 4.
                   if (last >= 0 && lastPc >= kSlide && at - last != 2) gaps.push_back({at, at - last - 2});
                   last = at;
                   lastPc = step.pc;
               });
    return gaps;
}

// A looping one-byte sample: a fetch every 8 output clocks, each rate's
// period from the table apart, and each costing the CPU 4 cycles (halt on
// a put cycle, dummy, alignment, get); the first, the load, 3 (it halts on
// a get cycle). $4015's bit 4 stays set while it loops.
TEST_F(ConsoleApu, DmcFetchesComeAtTheirRateAndStealTheirCycles) {
    constexpr int kRates[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};
    for (uint8_t rate = 0; rate < 16; rate += 5) {
        std::memset(memory, kNop, sizeof memory);
        memory[0xFFFC] = 0x00;
        memory[0xFFFD] = 0x02;
        uint16_t at = 0x0200;
        for (auto [address, value] : {std::pair<uint16_t, uint8_t>{0x4010, uint8_t(0x40 | rate)},
                                      {0x4012, 0x00},
                                      {0x4013, 0x00},
                                      {0x4015, 0x10}})
            for (uint8_t b : {uint8_t(0xA9), value, uint8_t(0x8D), uint8_t(address & 0xFF), uint8_t(address >> 8)})
                memory[at++] = b;
        powerOn(false);
        const std::vector<Gap> gaps = haltsOver(8 * kRates[rate] * 6 + 100);
        ASSERT_GE(gaps.size(), 5u) << "rate " << int(rate);
        EXPECT_EQ(gaps[0].cycles, 3) << "the load fetch, rate " << int(rate);
        for (size_t i = 1; i < 5; ++i) {
            EXPECT_EQ(gaps[i].cycles, 4) << "rate " << int(rate);
            if (i > 1) {
                EXPECT_EQ(gaps[i].at - gaps[i - 1].at, 8 * kRates[rate]) << "rate " << int(rate);
            }
        }
        EXPECT_EQ(consoleApuChannels().dmcBytes, 1);
    }
}

// A one-byte sample with its IRQ and no loop: after the fetch $4015 shows
// no bytes left and the DMC IRQ; writing $4015 clears it, and the IRQ
// reaches the core's line meanwhile.
TEST_F(ConsoleApu, TheSamplesEndRaisesTheDmcIrq) {
    program({{0x4010, 0x8F}, {0x4013, 0x00}, {0x4015, 0x10}});
    powerOn(false);
    runTo(200);
    EXPECT_EQ(consoleApuChannels().dmcBytes, 0);
    EXPECT_EQ(consoleApuChannels().dmcIrq, 1);
    EXPECT_TRUE(consoleCpuIrqLine() & kApuDmcIrq);
}

// The load fetch after a $4015 write at cycle W halts the CPU on the get
// cycle of the second APU cycle after W's: W + 4 when W is even, W + 3 when
// odd. An LDA $4016 right after the write reads the port at W + 4: with W
// even the halted cycles read it first, and the port, whose contiguous
// reads count once, sees two reads; with W odd the halt falls on the LDA's
// fetch of its high byte and the port sees one.
int portReads = 0;
uint8_t countPortRead(uint16_t, const ReadRange*) {
    ++portReads;
    return 0x40;
}

TEST_F(ConsoleApu, TheLoadFetchOnAPortReadReadsThePortTwice) {
    const ReadRange reads[] = {{0x4016, 0x4016, countPortRead, 0}, {kMapEnd, kMapEnd, nullptr, 0}};
    for (const bool even : {true, false}) {
        uint16_t at = 0x0200;
        // LDA zp (3) moves the write to the other parity: the writes end at
        // 7 + 3 + 12 = 22 (even), or 7 + 12 = 19.
        if (even) {
            memory[at++] = 0xA5;
            memory[at++] = 0x00;
        }
        for (uint8_t b : {0xA9, 0x0F, 0x8D, 0x10, 0x40, 0xA9, 0x10, 0x8D, 0x15, 0x40, 0xAD, 0x16, 0x40, 0x4C})
            memory[at++] = b;
        memory[at] = uint8_t(at + 2);
        memory[at + 1] = uint8_t((at + 2) >> 8);
        memory[at + 2] = 0x4C;
        memory[at + 3] = uint8_t(at + 2);
        memory[at + 4] = uint8_t((at + 2) >> 8);
        CpuContext c{memory, reads, kWrites, 0, 0x34, 0x0200, 0, 0, 0xFD, 0};
        cpuSetContext(&c);
        consoleCpuPowerOn();
        consoleApuPowerOn();
        portReads = 0;
        runTo(60);
        EXPECT_EQ(portReads, even ? 2 : 1) << (even ? "even" : "odd");
        EXPECT_EQ(consoleApuChannels().dmcBytes, 0);  // fetched
        std::memset(memory, kNop, 0x1000);
    }
}

// OAM DMA with a looping sample at the fastest rate (a fetch every 432
// cycles): every $4014 write's 513 cycles (514 after an odd write cycle)
// hold one or two fetches, and each adds 2 (a fetch after it would add 3 or
// 4 of its own).
TEST_F(ConsoleApu, FetchesDuringOamDmaAddTwoCyclesEach) {
    std::memset(cpuMemory, kNop, sizeof cpuMemory);
    cpuMemory[0xFFFC] = 0x00;
    cpuMemory[0xFFFD] = 0x80;
    uint16_t pc = 0x8000;
    for (uint8_t b : {0xA9, 0x4F, 0x8D, 0x10, 0x40, 0xA9, 0x10, 0x8D, 0x15, 0x40}) cpuMemory[pc++] = b;
    const uint16_t loop = pc;
    for (int i = 0; i < 8; ++i)
        for (uint8_t b : {0xA9, 0x02, 0x8D, 0x14, 0x40}) cpuMemory[pc++] = b;
    for (uint8_t b : {uint8_t(0x4C), uint8_t(loop & 0xFF), uint8_t(loop >> 8)}) cpuMemory[pc++] = b;
    CpuContext c{cpuMemory, consoleReadMap, consoleWriteMap, 0, 0x34, 0x0200, 0, 0, 0xFD, 0};
    cpuSetContext(&c);
    consoleCpuPowerOn();
    consolePpuPowerOn();
    consoleApuPowerOn();
    int64_t last = -1;
    uint8_t lastOpcode = 0;
    std::vector<int64_t> extras;  // past the OAM DMA's own cycles
    traceSteps([&] { return extras.size() < 40; },
               [&](int64_t at, const CpuTraceStep& step) {
                   // STA abs: 4 cycles, its write the last (cycle last + 4).
                   if (last >= 0 && lastOpcode == 0x8D && at - last > 100) {
                       const int64_t oam = ((last + 4) & 1) ? 514 : 513;
                       extras.push_back(at - last - 4 - oam);
                   }
                   last = at;
                   lastOpcode = step.bytes[0];
               });
    bool one = false;
    for (const int64_t extra : extras) {
        EXPECT_TRUE(extra == 2 || extra == 4) << extra;
        one = one || extra == 2;
    }
    EXPECT_TRUE(one);
}

}  // namespace
