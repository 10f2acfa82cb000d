// The console's APU (the 2A03's sound): two pulses, the triangle, the
// noise, the DMC with its sample fetches, the frame counter with its IRQ,
// $4015, the mixer and the output stage, and the samples at 48 kHz. VopNES's
// machine has none of it (its registers are sound/latch.h's).
//
// It runs on the console core's clock and is worked out lazily, as the PPU
// is: each register access first brings it through the cycle before the
// access's (consoleCpuCycleCount() - 1 in a handler), and the frame's end
// through the run's last cycle. What the CPU must see at its own cycle is
// handed to the core ahead: the frame IRQ's cycle (consoleCpuIrqAssertAt)
// and the DMC's next fetch (consoleCpuDmaAt, whose halt runs
// consoleApuDmcDma).
//
// Cycles are absolute, counted as consoleCpuCycleCount() counts them (the
// first after power-on is 1). Even cycles are the DMA's get cycles (the
// first half of an APU cycle), odd ones its put cycles, which is the
// parity the console's OAM DMA uses (memory/console_map.h); the console
// powers on in either alignment, this one always in that one.
//
// Where it stands short of the console: a fetch inside OAM DMA always adds
// 2 cycles (the console's 1 and 3 at the DMA's last cycles are not made);
// the halted cycles' reads of $2007 count as one more read, as a port's do
// (the PPU may see each); the DMC's glitches when a sample is stopped at
// particular cycles, and the other registers' reads the 2A03 makes while
// its DMA holds the bus, are not made. The triangle at periods 0 and 1
// goes out as its average (its 28-56 kHz steps are above the samples'
// band); its steps still count.
#pragma once
#include <cstddef>
#include <cstdint>

#include "memory/memory_map.h"

// The sources the APU sets on the core's IRQ line.
constexpr uint8_t kApuFrameIrq = 0x01;
constexpr uint8_t kApuDmcIrq = 0x02;

// Power-on (after consoleCpuPowerOn): every register 0, the noise's shift
// register 1, the frame counter in its 4-step mode with the IRQ allowed,
// counting from power-on's first cycle; the samples so far dropped.
void consoleApuPowerOn();
// The reset button: $4015 written with 0 (every channel silenced, the DMC
// IRQ cleared), $4017 written again with its last value, the triangle back
// to its first step, the DMC's output level ANDed with 1.
void consoleApuReset();

// Map handlers: writes to $4000-$4013, $4015 and $4017; the $4015 read
// (bits 0-4 the length counters and the DMC's bytes, 6 the frame IRQ, 7 the
// DMC's, bit 5 open bus; the read clears the frame IRQ) and its peek.
void consoleApuWrite(uint16_t address, uint8_t value, const WriteRange* row = nullptr);
uint8_t consoleApuReadStatus(uint16_t address, const ReadRange* row = nullptr);
uint8_t consoleApuPeekStatus(uint16_t address, const ReadRange* row = nullptr);

// The halt of a DMC fetch, the core's DMA hook: the CPU was about to read
// `address` at the current cycle. Makes the halted cycles' read of a
// register with side effects ($4016, $4017, $2007: one more read, as the
// console's contiguous reads count once), the fetch through the maps, and
// returns the cycles the CPU loses (3 or 4 by the parity).
uint32_t consoleApuDmcDma(uint16_t address);
// From the $4014 write's handler: the DMC fetches that fall within the OAM
// DMA's `stall` cycles after the current one, made there; returns the
// cycles they add to it (2 each: their halt and dummy cycles overlap the
// OAM DMA's, the get and its realignment do not).
uint32_t consoleApuDuringOamDma(uint32_t stall);

// After the frame's run: the APU brought up to now, the frame's samples
// finished.
void consoleApuFrameDone();

// The samples: 16-bit signed mono at kApuSampleRate, appended as frames
// finish while sampling is on (it is off until a caller asks: the machine
// then keeps no buffer that nobody empties; the channels, IRQs and DMA run
// the same either way). The buffer is the caller's to empty.
constexpr uint32_t kApuSampleRate = 48000;
void consoleApuSetSampling(bool on);
// The samples since the last take (count through `count`).
const int16_t* consoleApuSamples(size_t* count);
// Up to `max` of them into `out`, oldest first, dropped from the buffer;
// returns how many.
size_t consoleApuTakeSamples(int16_t* out, size_t max);

// What each channel puts out now (0-15, the DMC 0-127) and its counters,
// for a look from outside (tests, the tool's state).
struct ConsoleApuChannels {
    uint8_t pulse[2], triangle, noise, dmc;
    uint8_t length[4];  // pulse 1, pulse 2, triangle, noise
    uint16_t dmcBytes;  // the sample's bytes left
    uint8_t frameIrq, dmcIrq;
};
ConsoleApuChannels consoleApuChannels();

// Everything the APU holds, for snapshots and state files. The samples
// already finished are not in it (they are the caller's), and a state set
// keeps the sampling chosen now.
struct ConsoleApuPulse {
    uint16_t period, target;
    int64_t next;  // the cycle the sequencer is next clocked
    uint8_t control, sweep, enabled, length, step;
    uint8_t envelopeStart, envelopeDivider, envelopeDecay;
    uint8_t sweepDivider, sweepReload, pad[2];
};
struct ConsoleApuState {
    ConsoleApuPulse pulse[2];
    int64_t done;        // every cycle up to this one has been run
    int64_t frameStart;  // the frame counter's count 0
    int64_t frameReset;  // a $4017 write's reset to come, -1 for none
    int64_t triangleNext, noiseNext, dmcNext;
    int64_t dmaAt;  // the DMC's next fetch's halt, -1 for none
    uint16_t triangleTimer, noiseShift;
    uint16_t dmcAddress, dmcBytes, dmcCurrent, dmcLength;
    uint8_t triangleControl, triangleLength, triangleLinear, triangleReload, triangleStep, triangleEnabled;
    uint8_t noiseControl, noisePeriod, noiseLength, noiseEnabled;
    uint8_t noiseEnvelopeStart, noiseEnvelopeDivider, noiseEnvelopeDecay;
    uint8_t dmcControl, dmcLevel, dmcShift, dmcBits, dmcBuffer, dmcBufferFull, dmcSilent, dmcIrq;
    uint8_t frameMode, frameInhibit, frameIrq, frameLast, pendingMode;
    uint8_t sampling, pad[3];
    // The output stage: the level the mixer gave last, the synthesis' sum,
    // the filters' memories, and the steps not yet finished into samples.
    float mixed, sum, highPass90, highPass90In, highPass440, highPass440In, lowPass;
    int64_t firstPending;  // the sample pending[0] will be
    float pending[40];
};
void consoleApuGetState(ConsoleApuState* out);
void consoleApuSetState(const ConsoleApuState* state);
// What in a state from outside (a state file) the APU could not have held,
// some of it past its tables or its buffers; null when it could.
const char* consoleApuStateFault(const ConsoleApuState& state);
