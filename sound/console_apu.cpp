// The console's APU. Rules and tables follow the nesdev wiki's pages named
// in the comments ("APU", "APU Frame Counter", "APU Pulse", "APU Sweep",
// "APU Envelope", "APU Length Counter", "APU Triangle", "APU Noise", "APU
// DMC", "APU Mixer", "DMA", "CPU power up state").
//
// The channels run from event to event, not cycle by cycle: each keeps the
// cycle its timer next clocks it, and a channel whose output cannot change
// (silenced, or its volume 0) is only brought up to date, in one step, when
// something touches it. Every change of the mixer's output is a step handed
// to the band-limited synthesis (a windowed-sinc step per change, summed at
// 48 kHz), which is the resampling: nothing above the samples' band reaches
// them, so nothing folds back into it.
#include "sound/console_apu.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "cpu/console_cpu.h"
#include "memory/console_map.h"

namespace {

// "APU Length Counter"
constexpr uint8_t kLengths[32] = {10, 254, 20, 2,  40, 4,  80, 6,  160, 8,  60, 10, 14, 12, 26, 14,
                                  12, 16,  24, 18, 48, 20, 96, 22, 192, 24, 72, 26, 16, 28, 32, 30};
// "APU Pulse": the sequences, step 0 in bit 7; the sequencer counts down.
constexpr uint8_t kDuty[4] = {0x40, 0x60, 0x78, 0x9F};
// "APU Triangle"
constexpr uint8_t kTriangle[32] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  4,  3,  2,  1,  0,
                                   0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// "APU Noise", "APU DMC": NTSC periods in CPU cycles.
constexpr uint16_t kNoisePeriods[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
constexpr uint16_t kDmcRates[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};

// "APU Frame Counter": the steps in CPU cycles from the count's 0 (the
// table's APU cycles doubled; the quarter and half frames one cycle late).
constexpr uint8_t kQuarter = 1, kHalf = 2, kIrq = 4, kWrap = 8;
struct FrameStep {
    int32_t at;
    uint8_t what;
};
constexpr FrameStep kSteps[2][6] = {
    {{7457, kQuarter},
     {14913, kQuarter | kHalf},
     {22371, kQuarter},
     {29828, kIrq},
     {29829, kQuarter | kHalf | kIrq},
     {29830, kIrq | kWrap}},
    {{7457, kQuarter}, {14913, kQuarter | kHalf}, {22371, kQuarter}, {37281, kQuarter | kHalf}, {37282, kWrap}, {}},
};

constexpr int64_t kNever = INT64_MAX;
constexpr double kCpuHz = 236250000.0 / 11.0 / 12.0;  // NTSC
constexpr double kSamplesPerCycle = kApuSampleRate / kCpuHz;

ConsoleApuState s;
// Until the machine powers it on (a core run alone, in tests, has no APU).
bool powered = false;
std::vector<int16_t> samples;
size_t samplesTaken = 0;         // the front of `samples` already taken
std::vector<float> pendingWork;  // the steps' sums ahead of firstPending

// Where the current entry point's run has its cycle 0, for the core's lines.
int64_t runBase = 0;

// ---- the band-limited steps ----

constexpr int kTaps = 32;
constexpr int kPhases = 64;
static_assert(kTaps + 8 <= int(sizeof s.pending / sizeof s.pending[0]));

struct Kernel {
    float taps[kPhases + 1][kTaps];
};
// A Blackman-windowed sinc cut at 0.42 of the sample rate: its stop band
// starts before half the rate. Each phase sums to 1, so a step lands whole.
Kernel makeKernel() {
    Kernel k{};
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kCut = 0.42;
    for (int phase = 0; phase <= kPhases; ++phase) {
        double sum = 0;
        double row[kTaps];
        for (int j = 0; j < kTaps; ++j) {
            const double x = j - (kTaps / 2 - 1) - double(phase) / kPhases;
            const double sinc = x == 0 ? 1.0 : std::sin(2 * kPi * kCut * x) / (2 * kPi * kCut * x);
            const double w = x / (kTaps / 2);
            const double window = std::fabs(w) >= 1 ? 0 : 0.42 + 0.5 * std::cos(kPi * w) + 0.08 * std::cos(2 * kPi * w);
            row[j] = sinc * window;
            sum += row[j];
        }
        for (int j = 0; j < kTaps; ++j) k.taps[phase][j] = float(row[j] / sum);
    }
    return k;
}
const Kernel kKernel = makeKernel();

void addStep(int64_t cycle, float delta) {
    const double at = double(cycle) * kSamplesPerCycle;
    const int64_t whole = int64_t(std::floor(at));
    const int phase = int((at - double(whole)) * kPhases + 0.5);
    const int64_t first = whole - (kTaps / 2 - 1);
    int64_t index = first - s.firstPending;
    if (index < 0) index = 0;  // cannot happen: steps come in time order after what is finished
    if (pendingWork.size() < size_t(index + kTaps)) pendingWork.resize(size_t(index + kTaps) + 1024, 0.0f);
    float* out = pendingWork.data() + index;
    const float* taps = kKernel.taps[phase];
    for (int j = 0; j < kTaps; ++j) out[j] += delta * taps[j];
}

// "APU Mixer": the formulas.
float mixOf(float pulses, float triangle, float noise, float dmc) {
    const float p = pulses == 0 ? 0.0f : 95.88f / (8128.0f / pulses + 100.0f);
    const float t = triangle / 8227.0f + noise / 12241.0f + dmc / 22638.0f;
    const float tnd = t == 0 ? 0.0f : 159.79f / (1.0f / t + 100.0f);
    return p + tnd;
}

// ---- the channels ----

bool pulseMuted(const ConsoleApuPulse& p) { return p.period < 8 || p.target > 0x7FF; }
uint8_t envelopeVolume(uint8_t control, uint8_t decay) { return (control & 0x10) ? control & 0x0F : decay; }
uint8_t pulseVolume(const ConsoleApuPulse& p) { return envelopeVolume(p.control, p.envelopeDecay); }
bool pulseQuiet(const ConsoleApuPulse& p) { return p.length == 0 || pulseMuted(p) || pulseVolume(p) == 0; }
uint8_t pulseOut(const ConsoleApuPulse& p) {
    if (pulseQuiet(p)) return 0;
    return ((kDuty[p.control >> 6] >> (7 - p.step)) & 1) ? pulseVolume(p) : 0;
}
int64_t pulseClock(const ConsoleApuPulse& p) { return 2 * (int64_t{p.period} + 1); }

// "APU Sweep": pulse 1 negates with one's complement, pulse 2 with two's.
void updateTarget(ConsoleApuPulse& p, int channel) {
    const int change = p.period >> (p.sweep & 7);
    int target = p.period;
    if (p.sweep & 0x08) {
        target -= change + (channel == 0 ? 1 : 0);
        if (target < 0) target = 0;
    } else {
        target += change;
    }
    p.target = uint16_t(target);
}

bool triangleSteps() { return s.triangleLinear > 0 && s.triangleLength > 0; }
int64_t triangleClock() { return int64_t{s.triangleTimer} + 1; }
// Periods 0 and 1 step at 56 and 28 kHz, far above what the samples carry:
// their average goes out, as the synthesis would give it anyway.
bool triangleUltrasonic() { return s.triangleTimer < 2; }
float triangleOut() {
    if (triangleSteps() && triangleUltrasonic()) return 7.5f;
    return kTriangle[s.triangleStep];
}

uint8_t noiseVolume() { return envelopeVolume(s.noiseControl, s.noiseEnvelopeDecay); }
bool noiseQuiet() { return s.noiseLength == 0 || noiseVolume() == 0; }
uint8_t noiseOut() { return (noiseQuiet() || (s.noiseShift & 1)) ? 0 : noiseVolume(); }
bool noiseShort() { return (s.noisePeriod & 0x80) != 0; }
int64_t noiseClock() { return kNoisePeriods[s.noisePeriod & 0x0F]; }
uint16_t lfsrStep(uint16_t x, bool shortMode) {
    const uint16_t feedback = (x ^ (x >> (shortMode ? 6 : 1))) & 1;
    return uint16_t((x >> 1) | (feedback << 14));
}
// The shift register is linear: 2^i steps of it as a matrix, per mode, so
// that a silent stretch of any length is a few XORs.
struct Jumps {
    uint16_t columns[2][40][15];
};
uint16_t applyColumns(const uint16_t* columns, uint16_t x) {
    uint16_t out = 0;
    for (int b = 0; b < 15; ++b)
        if (x & (1u << b)) out ^= columns[b];
    return out;
}
Jumps makeJumps() {
    Jumps j{};
    for (int mode = 0; mode < 2; ++mode) {
        for (int b = 0; b < 15; ++b) j.columns[mode][0][b] = lfsrStep(uint16_t(1u << b), mode);
        for (int i = 1; i < 40; ++i)
            for (int b = 0; b < 15; ++b)
                j.columns[mode][i][b] =
                    applyColumns(j.columns[mode][i - 1], applyColumns(j.columns[mode][i - 1], uint16_t(1u << b)));
    }
    return j;
}
const Jumps kJumps = makeJumps();
uint16_t lfsrJump(uint16_t x, bool shortMode, uint64_t steps) {
    for (int i = 0; steps && i < 40; ++i, steps >>= 1)
        if (steps & 1) x = applyColumns(kJumps.columns[shortMode][i], x);
    return x;
}

int64_t dmcClock() { return kDmcRates[s.dmcControl & 0x0F]; }

// The mixer's output now, stepped into the synthesis when it moved.
void mix(int64_t cycle) {
    const float level =
        mixOf(float(pulseOut(s.pulse[0]) + pulseOut(s.pulse[1])), triangleOut(), noiseOut(), s.dmcLevel);
    if (level == s.mixed) return;
    if (s.sampling) addStep(cycle, level - s.mixed);
    s.mixed = level;
}

// ---- bringing quiet channels up to a cycle in one step ----

int64_t clocksBy(int64_t& next, int64_t period, int64_t cycle) {
    if (next > cycle) return 0;
    const int64_t k = (cycle - next) / period + 1;
    next += k * period;
    return k;
}

void syncQuiet(int64_t cycle) {
    for (ConsoleApuPulse& p : s.pulse) {
        if (!pulseQuiet(p)) continue;
        p.step = uint8_t((p.step - clocksBy(p.next, pulseClock(p), cycle)) & 7);
    }
    if (!triangleSteps() || triangleUltrasonic()) {
        const int64_t k = clocksBy(s.triangleNext, triangleClock(), cycle);
        if (triangleSteps()) s.triangleStep = uint8_t((s.triangleStep + k) & 31);
    }
    if (noiseQuiet())
        s.noiseShift = lfsrJump(s.noiseShift, noiseShort(), uint64_t(clocksBy(s.noiseNext, noiseClock(), cycle)));
}

// ---- the frame counter's clocks ----

void clockEnvelope(uint8_t control, uint8_t& start, uint8_t& divider, uint8_t& decay) {
    if (start) {
        start = 0;
        decay = 15;
        divider = control & 0x0F;
        return;
    }
    if (divider > 0) {
        --divider;
        return;
    }
    divider = control & 0x0F;
    if (decay > 0) {
        --decay;
    } else if (control & 0x20) {
        decay = 15;
    }
}

void quarterFrame() {
    for (ConsoleApuPulse& p : s.pulse) clockEnvelope(p.control, p.envelopeStart, p.envelopeDivider, p.envelopeDecay);
    clockEnvelope(s.noiseControl, s.noiseEnvelopeStart, s.noiseEnvelopeDivider, s.noiseEnvelopeDecay);
    if (s.triangleReload) {
        s.triangleLinear = s.triangleControl & 0x7F;
    } else if (s.triangleLinear > 0) {
        --s.triangleLinear;
    }
    if (!(s.triangleControl & 0x80)) s.triangleReload = 0;
}

void halfFrame() {
    for (int i = 0; i < 2; ++i) {
        ConsoleApuPulse& p = s.pulse[i];
        if (!(p.control & 0x20) && p.length > 0) --p.length;
        if (p.sweepDivider == 0 && (p.sweep & 0x80) && (p.sweep & 7) && !pulseMuted(p)) {
            p.period = p.target;
            updateTarget(p, i);
        }
        if (p.sweepDivider == 0 || p.sweepReload) {
            p.sweepDivider = (p.sweep >> 4) & 7;
            p.sweepReload = 0;
        } else {
            --p.sweepDivider;
        }
    }
    if (!(s.triangleControl & 0x80) && s.triangleLength > 0) --s.triangleLength;
    if (!(s.noiseControl & 0x20) && s.noiseLength > 0) --s.noiseLength;
}

int64_t nextFrameStep() {
    const int64_t step = s.frameStart + kSteps[s.frameMode][s.frameLast].at;
    return s.frameReset >= 0 && s.frameReset < step ? s.frameReset : step;
}

// What the frame counter does at `cycle`, nextFrameStep()'s.
void frameStep(int64_t cycle) {
    if (s.frameReset >= 0 && cycle >= s.frameReset) {
        s.frameReset = -1;
        s.frameStart = cycle;
        s.frameLast = 0;
        s.frameMode = s.pendingMode;
        if (s.frameMode) {
            quarterFrame();
            halfFrame();
        }
        return;
    }
    const FrameStep& step = kSteps[s.frameMode][s.frameLast];
    if (step.what & kQuarter) quarterFrame();
    if (step.what & kHalf) halfFrame();
    if ((step.what & kIrq) && !s.frameInhibit) s.frameIrq = 1;
    if (step.what & kWrap) {
        s.frameStart += step.at;
        s.frameLast = 0;
    } else {
        ++s.frameLast;
    }
}

// ---- the DMC ----

int64_t nextPut(int64_t cycle) { return (cycle & 1) ? cycle : cycle + 1; }

void dmcRestart() {
    s.dmcCurrent = uint16_t(0xC000 + s.dmcAddress * 64);
    s.dmcBytes = uint16_t(s.dmcLength * 16 + 1);
}

void dmcOutputClock(int64_t cycle) {
    if (!s.dmcSilent) {
        if (s.dmcShift & 1) {
            if (s.dmcLevel <= 125) s.dmcLevel += 2;
        } else if (s.dmcLevel >= 2) {
            s.dmcLevel -= 2;
        }
    }
    s.dmcShift >>= 1;
    if (--s.dmcBits > 0) return;
    s.dmcBits = 8;
    if (!s.dmcBufferFull) {
        s.dmcSilent = 1;
        return;
    }
    s.dmcSilent = 0;
    s.dmcShift = s.dmcBuffer;
    s.dmcBufferFull = 0;
    // "DMA": the reload fetch tries to halt on a put cycle.
    if (s.dmcBytes > 0) s.dmaAt = nextPut(cycle + 1);
}

// ---- running ----

int64_t notBefore(int64_t next, int64_t first) { return next < first ? first : next; }
bool dutyBit(const ConsoleApuPulse& p) { return (kDuty[p.control >> 6] >> (7 - p.step)) & 1; }

// The channels' clocks after s.done up to and including `stop`, with no
// frame step and no write among them: which channels run, and their
// periods, stay as they are on the way. A clock left behind by a change of
// period comes at the first cycle.
void runChannels(int64_t stop) {
    const int64_t first = s.done + 1;
    bool pulseRuns[2];
    int64_t pulseNext[2], pulseStep[2];
    for (int i = 0; i < 2; ++i) {
        pulseRuns[i] = !pulseQuiet(s.pulse[i]);
        pulseNext[i] = pulseRuns[i] ? notBefore(s.pulse[i].next, first) : kNever;
        pulseStep[i] = pulseClock(s.pulse[i]);
    }
    const bool triangleRuns = triangleSteps() && !triangleUltrasonic();
    int64_t triangleNext = triangleRuns ? notBefore(s.triangleNext, first) : kNever;
    const int64_t triangleStep = triangleClock();
    const bool noiseRuns = !noiseQuiet();
    int64_t noiseNext = noiseRuns ? notBefore(s.noiseNext, first) : kNever;
    const int64_t noiseStep = noiseClock();
    const bool shortMode = noiseShort();
    int64_t dmcNext = notBefore(s.dmcNext, first);
    for (;;) {
        int64_t at = pulseNext[0] < pulseNext[1] ? pulseNext[0] : pulseNext[1];
        at = triangleNext < at ? triangleNext : at;
        at = noiseNext < at ? noiseNext : at;
        at = dmcNext < at ? dmcNext : at;
        if (at > stop) break;
        // Only a clock that moves an output needs the mixer.
        bool moved = false;
        for (int i = 0; i < 2; ++i) {
            if (pulseNext[i] != at) continue;
            ConsoleApuPulse& p = s.pulse[i];
            const bool before = dutyBit(p);
            p.step = (p.step - 1) & 7;
            pulseNext[i] += pulseStep[i];
            moved = moved || dutyBit(p) != before;
        }
        if (triangleNext == at) {
            s.triangleStep = (s.triangleStep + 1) & 31;
            triangleNext += triangleStep;
            moved = true;
        }
        if (noiseNext == at) {
            const uint16_t before = s.noiseShift;
            s.noiseShift = lfsrStep(s.noiseShift, shortMode);
            noiseNext += noiseStep;
            moved = moved || ((before ^ s.noiseShift) & 1);
        }
        if (dmcNext == at) {
            const uint8_t before = s.dmcLevel;
            dmcOutputClock(at);
            dmcNext += dmcClock();
            moved = moved || s.dmcLevel != before;
        }
        if (moved) mix(at);
    }
    for (int i = 0; i < 2; ++i)
        if (pulseRuns[i]) s.pulse[i].next = pulseNext[i];
    if (triangleRuns) s.triangleNext = triangleNext;
    if (noiseRuns) s.noiseNext = noiseNext;
    s.dmcNext = dmcNext;
    s.done = stop;
}

void runTo(int64_t target) {
    while (s.done < target) {
        const int64_t frame = nextFrameStep();
        if (frame > target) {
            runChannels(target);
            break;
        }
        const int64_t at = frame <= s.done ? s.done + 1 : frame;
        runChannels(at);
        syncQuiet(at);
        frameStep(at);
        syncQuiet(at);
        mix(at);
    }
    syncQuiet(target);
}

// The cycle the frame IRQ flag next rises, if nothing is written before.
int64_t nextFrameIrq() {
    if (s.frameInhibit) return kNever;
    int64_t start = s.frameStart;
    uint8_t mode = s.frameMode, last = s.frameLast;
    bool reset = s.frameReset >= 0;
    for (int guard = 0; guard < 16; ++guard) {
        const FrameStep& step = kSteps[mode][last];
        const int64_t at = start + step.at;
        if (reset && s.frameReset < at) {
            reset = false;
            start = s.frameReset;
            mode = s.pendingMode;
            last = 0;
            continue;
        }
        if (step.what & kIrq) return at;
        if (step.what & kWrap) {
            start = at;
            last = 0;
        } else {
            ++last;
        }
    }
    return kNever;
}

// When the DMC's next fetch will halt the CPU, if nothing is written before.
int64_t nextDma() {
    if (s.dmaAt >= 0) return s.dmaAt;
    if (!s.dmcBufferFull || s.dmcBytes == 0) return kNever;
    return nextPut(s.dmcNext + (int64_t{s.dmcBits} - 1) * dmcClock() + 1);
}

uint32_t baseCycle(int64_t cycle) {
    const int64_t c = cycle - runBase;
    return c < 0 ? 0 : c >= int64_t{kCpuNever} ? kCpuNever - 1 : uint32_t(c);
}

// The core's lines as the APU now stands: the IRQ sources and their cycles
// to come, the next fetch's halt.
void arm() {
    if (s.frameIrq) {
        consoleCpuIrqAssert(kApuFrameIrq);
    } else {
        consoleCpuIrqRelease(kApuFrameIrq);
        const int64_t irq = nextFrameIrq();
        if (irq != kNever) consoleCpuIrqAssertAt(kApuFrameIrq, baseCycle(irq));
    }
    if (s.dmcIrq) {
        consoleCpuIrqAssert(kApuDmcIrq);
    } else {
        consoleCpuIrqRelease(kApuDmcIrq);
    }
    const int64_t dma = nextDma();
    // The core halts at the first read after the cycle it is given.
    consoleCpuDmaAt(dma == kNever ? kCpuNever : baseCycle(dma - 1));
}

// Entry from a handler: the access's cycle, the APU through the one before.
int64_t enterHandler() {
    const int64_t cycle = int64_t(consoleCpuCycleCount());
    runBase = cycle - cpuCyclesRun;
    runTo(cycle - 1);
    return cycle;
}

int64_t enterBetweenRuns() {
    const int64_t cycle = int64_t(consoleCpuCycleCount());
    runBase = cycle - consoleCpuCarry();
    runTo(cycle);
    return cycle;
}

uint8_t lengthOf(uint8_t value) { return kLengths[value >> 3]; }

void writeStatus(int64_t cycle, uint8_t value) {
    for (int i = 0; i < 2; ++i) {
        s.pulse[i].enabled = (value >> i) & 1;
        if (!s.pulse[i].enabled) s.pulse[i].length = 0;
    }
    s.triangleEnabled = (value >> 2) & 1;
    if (!s.triangleEnabled) s.triangleLength = 0;
    s.noiseEnabled = (value >> 3) & 1;
    if (!s.noiseEnabled) s.noiseLength = 0;
    s.dmcIrq = 0;
    if (!(value & 0x10)) {
        s.dmcBytes = 0;
        s.dmaAt = -1;
    } else if (s.dmcBytes == 0) {
        dmcRestart();
        // "DMA": the load fetch tries to halt on the get cycle of the
        // second APU cycle after the write's.
        if (!s.dmcBufferFull) s.dmaAt = (cycle & ~int64_t{1}) + 4;
    }
}

void writeFrameCounter(int64_t cycle, uint8_t value) {
    s.pendingMode = value >> 7;
    s.frameInhibit = (value >> 6) & 1;
    if (s.frameInhibit) s.frameIrq = 0;
    // A write in the first half of an APU cycle (a get cycle) resets the
    // sequence 3 cycles after its own, one in the second half 4.
    s.frameReset = cycle + ((cycle & 1) ? 4 : 3);
}

void writeRegister(int64_t cycle, uint16_t address, uint8_t value) {
    if (address < 0x4008) {
        const int i = (address >> 2) & 1;
        ConsoleApuPulse& p = s.pulse[i];
        switch (address & 3) {
            case 0: p.control = value; break;
            case 1:
                p.sweep = value;
                p.sweepReload = 1;
                break;
            case 2: p.period = uint16_t((p.period & 0x700) | value); break;
            default:
                p.period = uint16_t((p.period & 0xFF) | (value & 7) << 8);
                if (p.enabled) p.length = lengthOf(value);
                p.step = 0;
                p.envelopeStart = 1;
                break;
        }
        updateTarget(p, i);
        return;
    }
    switch (address) {
        case 0x4008: s.triangleControl = value; break;
        case 0x400A: s.triangleTimer = uint16_t((s.triangleTimer & 0x700) | value); break;
        case 0x400B:
            s.triangleTimer = uint16_t((s.triangleTimer & 0xFF) | (value & 7) << 8);
            if (s.triangleEnabled) s.triangleLength = lengthOf(value);
            s.triangleReload = 1;
            break;
        case 0x400C: s.noiseControl = value; break;
        case 0x400E: s.noisePeriod = value; break;
        case 0x400F:
            if (s.noiseEnabled) s.noiseLength = lengthOf(value);
            s.noiseEnvelopeStart = 1;
            break;
        case 0x4010:
            s.dmcControl = value;
            if (!(value & 0x80)) s.dmcIrq = 0;
            break;
        case 0x4011: s.dmcLevel = value & 0x7F; break;
        case 0x4012: s.dmcAddress = value; break;
        case 0x4013: s.dmcLength = value; break;
        case 0x4015: writeStatus(cycle, value); break;
        case 0x4017: writeFrameCounter(cycle, value); break;
        default: break;  // $4009, $400D: nothing there
    }
}

// The fetch itself, at the get cycle: the byte into the buffer, the sample
// moved on, looped or ended (with its IRQ).
void dmcFetch() {
    s.dmcBuffer = consoleDmaRead(s.dmcCurrent);
    s.dmcBufferFull = 1;
    s.dmcCurrent = s.dmcCurrent == 0xFFFF ? 0x8000 : uint16_t(s.dmcCurrent + 1);
    if (--s.dmcBytes > 0) return;
    if (s.dmcControl & 0x40) {
        dmcRestart();
    } else if (s.dmcControl & 0x80) {
        s.dmcIrq = 1;
    }
}

void startState() {
    const bool sampling = s.sampling;
    s = ConsoleApuState{};
    s.sampling = sampling;
    s.noiseShift = 1;
    s.dmcBits = 8;
    s.dmcSilent = 1;
    s.frameReset = -1;
    s.dmaAt = -1;
    for (int i = 0; i < 2; ++i) updateTarget(s.pulse[i], i);
    s.mixed = 0;
    pendingWork.assign(pendingWork.size(), 0.0f);
}

// The output stage ("APU Mixer": the console's first-order high-passes at
// 90 and 440 Hz and low-pass at 14 kHz), per sample.
constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / kApuSampleRate;
float highPassFactor(double hz) { return float(1 / (2 * kPi * hz) / (1 / (2 * kPi * hz) + kDt)); }
float lowPassFactor(double hz) { return float(kDt / (1 / (2 * kPi * hz) + kDt)); }
const float kHighPass90 = highPassFactor(90);
const float kHighPass440 = highPassFactor(440);
const float kLowPass = lowPassFactor(14000);

int16_t outputStage(float in) {
    s.highPass90 = kHighPass90 * (s.highPass90 + in - s.highPass90In);
    s.highPass90In = in;
    s.highPass440 = kHighPass440 * (s.highPass440 + s.highPass90 - s.highPass440In);
    s.highPass440In = s.highPass90;
    s.lowPass += kLowPass * (s.highPass440 - s.lowPass);
    const float scaled = s.lowPass * 32000.0f;
    return int16_t(scaled > 32767.0f ? 32767 : scaled < -32768.0f ? -32768 : std::lround(scaled));
}

// Every sample no step to come can reach any more.
void finishSamples() {
    const int64_t whole = int64_t(std::floor(double(s.done) * kSamplesPerCycle));
    const int64_t end = whole - (kTaps / 2 - 1);
    if (end <= s.firstPending) return;
    if (!s.sampling) {
        // None is made, but their place keeps up with the clock.
        s.firstPending = end;
        s.sum = s.mixed;
        return;
    }
    const size_t count = size_t(end - s.firstPending);
    if (pendingWork.size() < count + kTaps) pendingWork.resize(count + kTaps + 1024, 0.0f);
    for (size_t i = 0; i < count; ++i) {
        s.sum += pendingWork[i];
        samples.push_back(outputStage(s.sum));
    }
    pendingWork.erase(pendingWork.begin(), pendingWork.begin() + long(count));
    pendingWork.resize(pendingWork.size() + count, 0.0f);
    s.firstPending = end;
}

bool sideEffectRead(uint16_t address) {
    return (address >= 0x4015 && address <= 0x4017) || (address >= 0x2000 && address < 0x4000 && (address & 7) == 7);
}

}  // namespace

void consoleApuPowerOn() {
    startState();
    samples.clear();
    samplesTaken = 0;
    pendingWork.assign(kTaps * 2, 0.0f);
    // The counters start from power-on's first cycle: the documented $4017
    // write 9-12 cycles before the reset vector's code, with its delay,
    // lands within a few cycles of it.
    s.frameStart = 0;
    s.done = 0;
    s.pulse[0].next = s.pulse[1].next = 2;
    s.triangleNext = 1;
    s.noiseNext = kNoisePeriods[0];
    s.dmcNext = kDmcRates[0];
    s.firstPending = 0;
    powered = true;
    consoleCpuSetDmaHook(consoleApuDmcDma);
    enterBetweenRuns();
    arm();
}

void consoleApuReset() {
    const int64_t cycle = enterBetweenRuns();
    writeStatus(cycle, 0);
    writeFrameCounter(cycle, uint8_t(s.pendingMode << 7 | s.frameInhibit << 6));
    s.triangleStep = 0;
    s.dmcLevel &= 1;
    mix(cycle);
    arm();
}

void consoleApuWrite(uint16_t address, uint8_t value, const WriteRange*) {
    const int64_t cycle = enterHandler();
    writeRegister(cycle, address, value);
    mix(cycle);
    arm();
}

uint8_t consoleApuPeekStatus(uint16_t address, const ReadRange* row) {
    uint8_t value = uint8_t(consoleOpenBus(address, row) & 0x20);
    for (int i = 0; i < 2; ++i)
        if (s.pulse[i].length) value |= uint8_t(1u << i);
    if (s.triangleLength) value |= 0x04;
    if (s.noiseLength) value |= 0x08;
    if (s.dmcBytes) value |= 0x10;
    if (s.frameIrq) value |= 0x40;
    if (s.dmcIrq) value |= 0x80;
    return value;
}

uint8_t consoleApuReadStatus(uint16_t address, const ReadRange* row) {
    enterHandler();
    const uint8_t value = consoleApuPeekStatus(address, row);
    s.frameIrq = 0;
    arm();
    return value;
}

uint32_t consoleApuDmcDma(uint16_t address) {
    const int64_t halt = enterHandler();
    if (s.dmaAt < 0 || s.dmaAt > halt) {
        arm();
        return 0;  // moved by a write since it was armed
    }
    // The halted cycles read the CPU's address again; a register that
    // counts reads sees one more (contiguous reads count once).
    if (sideEffectRead(address)) consoleDmaRead(address);
    // Halt, dummy, then the get on a get cycle: an alignment cycle when the
    // halt fell on a put one.
    const uint32_t cycles = (halt & 1) ? 4 : 3;
    runTo(halt + cycles - 2);
    s.dmaAt = -1;
    dmcFetch();
    arm();
    return cycles;
}

uint32_t consoleApuDuringOamDma(uint32_t stall) {
    if (!powered) return 0;
    const int64_t cycle = enterHandler();
    uint32_t extra = 0;
    for (;;) {
        const int64_t dma = nextDma();
        if (dma == kNever || dma > cycle + stall + extra) break;
        runTo(dma > cycle ? dma : cycle);
        s.dmaAt = -1;
        dmcFetch();
        extra += 2;
    }
    arm();
    return extra;
}

void consoleApuFrameDone() {
    enterBetweenRuns();
    arm();
    finishSamples();
}

void consoleApuSetSampling(bool on) {
    if (on && !s.sampling) {
        // From now on: what was before is not in the samples.
        s.firstPending = int64_t(std::floor(double(s.done) * kSamplesPerCycle)) - (kTaps / 2 - 1);
        s.sum = s.mixed;
        pendingWork.assign(pendingWork.size(), 0.0f);
    }
    s.sampling = on;
}

const int16_t* consoleApuSamples(size_t* count) {
    if (count) *count = samples.size() - samplesTaken;
    return samples.data() + samplesTaken;
}

size_t consoleApuTakeSamples(int16_t* out, size_t max) {
    size_t count = samples.size() - samplesTaken;
    if (count > max) count = max;
    if (count) std::memcpy(out, samples.data() + samplesTaken, count * sizeof(int16_t));
    samplesTaken += count;
    if (samplesTaken == samples.size()) {
        samples.clear();
        samplesTaken = 0;
    }
    return count;
}

ConsoleApuChannels consoleApuChannels() {
    ConsoleApuChannels c{};
    c.pulse[0] = pulseOut(s.pulse[0]);
    c.pulse[1] = pulseOut(s.pulse[1]);
    c.triangle = kTriangle[s.triangleStep];
    c.noise = noiseOut();
    c.dmc = s.dmcLevel;
    c.length[0] = s.pulse[0].length;
    c.length[1] = s.pulse[1].length;
    c.length[2] = s.triangleLength;
    c.length[3] = s.noiseLength;
    c.dmcBytes = s.dmcBytes;
    c.frameIrq = s.frameIrq;
    c.dmcIrq = s.dmcIrq;
    return c;
}

void consoleApuGetState(ConsoleApuState* out) {
    if (!out) return;
    *out = s;
    const size_t n = sizeof s.pending / sizeof s.pending[0];
    for (size_t i = 0; i < n; ++i) out->pending[i] = i < pendingWork.size() ? pendingWork[i] : 0.0f;
}

void consoleApuSetState(const ConsoleApuState* state) {
    if (!state) return;
    // Sampling is the run's choice, not the machine's.
    const uint8_t sampling = s.sampling;
    s = *state;
    s.sampling = sampling;
    const size_t n = sizeof s.pending / sizeof s.pending[0];
    pendingWork.assign(s.pending, s.pending + n);
    pendingWork.resize(n + 1024, 0.0f);
    powered = true;
    consoleCpuSetDmaHook(consoleApuDmcDma);
    runBase = int64_t(consoleCpuCycleCount()) - consoleCpuCarry();
    arm();
}

const char* consoleApuStateFault(const ConsoleApuState& a) {
    const int64_t whole = int64_t(std::floor(double(a.done) * kSamplesPerCycle));
    auto near = [&a](int64_t at, int64_t ahead) { return at >= a.done - 8 && at <= a.done + ahead; };
    bool pulses = true;
    for (const ConsoleApuPulse& p : a.pulse)
        pulses = pulses && p.period <= 0x7FF && p.step <= 7 && near(p.next, 2 * 0x800 + 2);
    bool levels = std::isfinite(a.mixed) && std::isfinite(a.sum);
    for (float f : {a.highPass90, a.highPass90In, a.highPass440, a.highPass440In, a.lowPass})
        levels = levels && std::isfinite(f) && std::fabs(f) < 16;
    for (float f : a.pending) levels = levels && std::isfinite(f) && std::fabs(f) < 16;
    const struct {
        bool bad;
        const char* what;
    } checks[] = {
        {a.done < 0 || a.done > (int64_t{1} << 52), "an APU clock out of range"},
        {!pulses, "a pulse's period, step or clock out of range"},
        {a.triangleStep > 31 || a.triangleTimer > 0x7FF || !near(a.triangleNext, 0x801),
         "a triangle step or clock out of range"},
        {a.noiseShift > 0x7FFF || !near(a.noiseNext, 4069), "a noise register or clock out of range"},
        {a.dmcLevel > 127 || a.dmcBits < 1 || a.dmcBits > 8 || a.dmcBytes > 0xFF1 || !near(a.dmcNext, 429),
         "a DMC level, count or clock out of range"},
        {a.frameMode > 1 || a.pendingMode > 1 || a.frameLast > (a.frameMode ? 4 : 5) || a.frameStart > a.done ||
             a.frameStart < a.done - 37282,
         "a frame counter step out of range"},
        {a.frameReset != -1 && (a.frameReset <= a.done || a.frameReset > a.done + 4),
         "a frame counter reset out of range"},
        {a.dmaAt != -1 && !near(a.dmaAt, 8 * 428 + 8), "a DMC fetch out of range"},
        {a.firstPending > whole || a.firstPending < whole - kTaps, "sound samples out of step with the APU's clock"},
        {!levels, "a sound level out of range"},
    };
    for (const auto& c : checks)
        if (c.bad) return c.what;
    return nullptr;
}
