// The console's PPU registers and timing. Rules and tables follow the nesdev
// wiki's pages named in the comments ("PPU registers", "PPU scrolling",
// "PPU frame timing", "PPU rendering", "NMI", "PPU power up state", "PPU
// palettes", "PPU OAM").
#include "ppu/console_ppu.h"

#include <cstdint>
#include <cstring>

#include "cpu/console_cpu.h"
#include "memory/cartridge.h"
#include "ppu/console_picture.h"
#include "ppu/ppu.h"

namespace {

constexpr int32_t kDotsPerLine = 341;
constexpr int32_t kLines = 262;
constexpr int32_t kVblankLine = 241;
constexpr int64_t kFrameDots = int64_t{kDotsPerLine} * kLines;
// "PPU registers": the latch decays; about a second here (one NTSC second
// of CPU cycles, three dots each), for each bit since it was last driven to 1.
constexpr int64_t kLatchDecayDots = int64_t{1789773} * 3;

ConsolePpuState s;
// No such event this frame (dots can be negative: a frame begun before power-on).
constexpr int64_t kNoDot = INT64_MIN;

// ---- the clock ----

// The access dot of a handler call, and the PPU's place between runs.
int64_t accessDot() { return 3 * (static_cast<int64_t>(consoleCpuCycleCount()) - 1); }
int64_t betweenRunsDot() { return 3 * static_cast<int64_t>(consoleCpuCycleCount()); }
// Cycle numbers of consoleCpuNmiAt count from the run's base.
int64_t handlerBase() { return static_cast<int64_t>(consoleCpuCycleCount()) - cpuCyclesRun; }
int64_t betweenRunsBase() { return static_cast<int64_t>(consoleCpuCycleCount()) - consoleCpuCarry(); }

// Dots may lie before the clock's zero (a frame begun before power-on).
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool rendering() { return (ppu.ppuRegs[1] & kMaskRendering) != 0; }

// The pre-render line's length, as known or as it will be if nothing changes
// before its dot 339 ("PPU frame timing": the odd frame's skipped dot).
int32_t preRenderLength() {
    if (s.done - s.frameStart > 339) return kDotsPerLine - s.skipped;
    return kDotsPerLine - ((s.oddFrame && rendering()) ? 1 : 0);
}
int64_t frameLength() { return kFrameDots - (kDotsPerLine - preRenderLength()); }
int64_t lineStart(int32_t line) {
    return line == kConsolePreRender ? s.frameStart : s.frameStart + preRenderLength() + int64_t{line} * kDotsPerLine;
}

// Within a frame (dot - frameStart below a frame's length, so 32 bits do),
// or the last dots of the one before.
ConsolePpuPosition positionOf(int64_t dot) {
    const int32_t o = static_cast<int32_t>(dot - s.frameStart);
    if (o < 0) return {kConsolePreRender - 1, kDotsPerLine + o, static_cast<uint8_t>(s.oddFrame ^ 1)};
    const int32_t first = preRenderLength();
    if (o < first) return {kConsolePreRender, o, s.oddFrame};
    const int32_t rest = o - first;
    return {rest / kDotsPerLine, rest % kDotsPerLine, s.oddFrame};
}

// ---- running the dots ----

void startRendering() {
    s.frameControl = static_cast<uint8_t>((ppu.ppuRegs[0] & ~kControlNameTable) | ((s.t >> 10) & 3));
    s.frameMask = ppu.ppuRegs[1];
    s.frameScrollX = static_cast<uint8_t>(((s.t & 0x1F) << 3) | s.x);
    s.frameScrollY = static_cast<uint8_t>((((s.t >> 5) & 0x1F) << 3) | ((s.t >> 12) & 7));
}

void nextFrame() {
    s.frameStart += frameLength();
    s.oddFrame ^= 1;
    s.skipped = 0;
    s.vblankSuppressed = 0;
    s.sprite0Dot = kNoDot;
    s.overflowDot = kNoDot;
}

// Dots [from, to) of one line, all at once: the events of "PPU frame timing"
// and "PPU rendering" that fall in them, in their order.
void runLine(int32_t line, int32_t from, int32_t to, int64_t lineDot) {
    const auto has = [from, to](int32_t dot) { return from <= dot && dot < to; };
    if (line == kVblankLine && has(1) && !s.vblankSuppressed) ppu.ppuRegs[2] |= kStatusVblank;
    if (line == kConsolePreRender && has(1)) {
        ppu.ppuRegs[2] &= static_cast<uint8_t>(~(kStatusVblank | kStatusSprite0 | kStatusOverflow));
        s.resetting = 0;
    }
    if (line == 0 && has(0)) startRendering();
    if (line == kConsolePreRender && has(0)) consolePictureFrameStart();
    if (line >= 240 && line != kConsolePreRender) return;
    if (!rendering()) {
        if (line < 240) consolePictureBlank(s, line, from, to);
        return;
    }
    consolePictureRender(s, line, from, to, lineDot);
    // "PPU registers" (OAMADDR): cleared over dots 257-320.
    if (from <= 320 && to > 257) ppu.ppuRegs[3] = 0;
    if (line == kConsolePreRender && has(339) && s.oddFrame) s.skipped = 1;
}

void armVblank(int64_t base);
constexpr int64_t kNoArming = INT64_MIN;

// Runs every dot before `until`. A new frame's vertical blank edge is armed
// in the time base given (not for peeks: kNoArming).
void catchUp(int64_t until, int64_t base) {
    if (s.done >= until) return;
    bool newFrame = false;
    while (s.done < until) {
        if (s.done - s.frameStart >= frameLength()) {
            nextFrame();
            newFrame = true;
            continue;
        }
        const ConsolePpuPosition at = positionOf(s.done);
        const int64_t start = s.done - at.dot;
        // The pre-render line's last dot exists only once dot 339 has run.
        int32_t end = kDotsPerLine;
        if (at.line == kConsolePreRender) end = at.dot < 340 ? 340 : kDotsPerLine - s.skipped;
        const int64_t left = until - s.done;
        const int32_t to = left < end - at.dot ? at.dot + static_cast<int32_t>(left) : end;
        runLine(at.line, at.dot, to, start);
        s.done = start + to;
    }
    if (s.done - s.frameStart >= frameLength()) {
        nextFrame();
        newFrame = true;
    }
    if (newFrame && base != kNoArming) armVblank(base);
}

// ---- the I/O latch ("PPU registers": open bus) ----

// The earliest dot at which a bit set in the latch decays (worked out again
// after every change, not kept in the state).
int64_t latchDecayAt = INT64_MAX;

void findLatchDecay() {
    latchDecayAt = INT64_MAX;
    for (int bit = 0; bit < 8; ++bit)
        if ((s.latch & (1u << bit)) && s.latchSet[bit] + kLatchDecayDots < latchDecayAt)
            latchDecayAt = s.latchSet[bit] + kLatchDecayDots;
}

uint8_t latchAt(int64_t dot) {
    if (dot < latchDecayAt) return s.latch;
    uint8_t value = s.latch;
    for (int bit = 0; bit < 8; ++bit)
        if (dot - s.latchSet[bit] >= kLatchDecayDots) value &= static_cast<uint8_t>(~(1u << bit));
    return value;
}

// The bits in `driven` take the value's; a 1 starts its decay again.
void driveLatch(uint8_t value, uint8_t driven, int64_t dot) {
    s.latch = static_cast<uint8_t>((latchAt(dot) & ~driven) | (value & driven));
    for (int bit = 0; bit < 8; ++bit)
        if (driven & value & (1u << bit)) s.latchSet[bit] = dot;
    findLatchDecay();
}

// ---- the NMI line ("NMI": low while the flag and $2000's bit 7 are both set) ----

// The dot at which this frame's flag rises.
int64_t vblankDot() { return lineStart(kVblankLine) + 1; }

// The CPU cycle whose access dot lies within one dot of `dot`: a $2002 read
// there still withdraws the edge ("PPU frame timing": the read one dot
// before, at or after the flag suppresses the NMI), a read in any later
// cycle comes after the CPU saw it.
int64_t edgeCycle(int64_t dot) { return floorDiv(dot + 1, 3) + 1; }

void raiseAt(int64_t cycle, int64_t base) {
    const int64_t at = cycle - base;
    consoleCpuNmiAt(at > 0 ? static_cast<uint32_t>(at) : 0);
}

// The coming vertical blank's edge, when the line will fall there.
void armVblank(int64_t base) {
    if (!(ppu.ppuRegs[0] & kControlNmi)) return;
    const int64_t dot = vblankDot();
    if (s.done > dot || s.vblankSuppressed) return;
    raiseAt(edgeCycle(dot), base);
}

bool renderingLine() {
    if (!rendering()) return false;
    const int32_t line = positionOf(s.done - 1).line;
    return line < 240 || line == kConsolePreRender;
}

// ---- the registers ----

// $3F10, $3F14, $3F18 and $3F1C are $3F00, $3F04, $3F08 and $3F0C ("PPU palettes").
uint16_t paletteIndex(uint16_t address) {
    uint16_t index = address & 0x1F;
    if ((index & 0x13) == 0x10) index &= 0x0F;
    return index;
}

void paletteWrite(uint16_t address, uint8_t value) {
    const uint16_t index = paletteIndex(address);
    // Both copies, so that either address holds the entry as written.
    ppu.ppuMemory[0x3F00 + index] = value & 0x3F;
    if ((index & 3) == 0) ppu.ppuMemory[0x3F10 + index] = value & 0x3F;
}

// $3000-$3EFF repeat $2000-$2EFF.
uint8_t busRead(uint16_t address) { return ppuRead(address < 0x2000 ? address : address & 0x2FFF); }

void stepAddress() {
    // "PPU scrolling": during rendering a $2007 access steps both coarse X and Y.
    if (renderingLine()) {
        consolePictureIncrementX(s);
        consolePictureIncrementY(s);
    } else {
        s.v = static_cast<uint16_t>((s.v + ((ppu.ppuRegs[0] & kControlIncrement32) ? 32 : 1)) & 0x7FFF);
    }
}

void dataWrite(uint8_t value) {
    const uint16_t address = s.v & 0x3FFF;
    if (address < 0x2000) {
        if (s.chrRam && chrMem) {
            chrMem[address] = value;
            ppu.patternDirty = 1;
        }
    } else if (address < 0x3F00) {
        nameTableWrite(address & 0x2FFF, value);
    } else {
        paletteWrite(address, value);
    }
    stepAddress();
}

uint8_t dataRead(int64_t dot) {
    const uint16_t address = s.v & 0x3FFF;
    uint8_t value;
    if (address >= 0x3F00) {
        // Six bits of the entry, the top two from the latch; the buffer takes
        // the name table byte underneath.
        value = static_cast<uint8_t>((ppu.ppuMemory[0x3F00 + paletteIndex(address)] & 0x3F) | (latchAt(dot) & 0xC0));
        driveLatch(value, 0x3F, dot);
    } else {
        value = ppu.readBuffer;
        driveLatch(value, 0xFF, dot);
    }
    ppu.readBuffer = busRead(address);
    stepAddress();
    return value;
}

// "PPU OAM": bits 2-4 of the attribute byte do not exist.
uint8_t oamByte(uint8_t address, uint8_t value) { return (address & 3) == 2 ? value & 0xE3 : value; }

// "PPU sprite evaluation": while the secondary OAM is cleared (dots 1-64 of a
// rendered line) reads give $FF; elsewhere, as an approximation of what the
// evaluation exposes, the byte at the address.
uint8_t oamRead() {
    if (renderingLine()) {
        const ConsolePpuPosition at = positionOf(s.done - 1);
        if (at.line != kConsolePreRender && at.dot >= 1 && at.dot <= 64) return 0xFF;
    }
    return ppu.oam[ppu.ppuRegs[3]];
}

uint8_t statusRead(int64_t dot) {
    const int64_t flagDot = vblankDot();
    if (dot + 1 == flagDot && !s.vblankSuppressed) {
        // One dot early: read clear, and the flag never rises this frame.
        s.vblankSuppressed = 1;
        consoleCpuNmiCancel();
    } else if (dot == flagDot || dot == flagDot + 1) {
        consoleCpuNmiCancel();
    }
    const uint8_t value = static_cast<uint8_t>((ppu.ppuRegs[2] & 0xE0) | (latchAt(dot) & 0x1F));
    driveLatch(value, 0xE0, dot);
    ppu.ppuRegs[2] &= static_cast<uint8_t>(~kStatusVblank);
    s.w = 0;
    return value;
}

void controlWrite(uint8_t value, int64_t base) {
    const bool was = (ppu.ppuRegs[0] & kControlNmi) != 0, now = (value & kControlNmi) != 0;
    ppu.ppuRegs[0] = value;
    s.t = static_cast<uint16_t>((s.t & ~0x0C00) | ((value & 3) << 10));
    if (was == now) return;
    if (!now) {
        consoleCpuNmiCancel();  // an edge the CPU has not seen yet is gone
    } else if (ppu.ppuRegs[2] & kStatusVblank) {
        raiseAt(static_cast<int64_t>(consoleCpuCycleCount()), base);  // the line falls now
    } else {
        armVblank(base);
    }
}

}  // namespace

uint8_t consolePpuReadRegister(uint16_t address, const ReadRange*) {
    const int64_t dot = accessDot();
    catchUp(dot + 1, handlerBase());
    switch (address & 7) {
        case 2: return statusRead(dot);
        case 4: {
            const uint8_t value = oamRead();
            driveLatch(value, 0xFF, dot);
            return value;
        }
        case 7: return dataRead(dot);
        default: return latchAt(dot);  // write-only: the latch
    }
}

void consolePpuWriteRegister(uint16_t address, uint8_t value, const WriteRange*) {
    const int64_t dot = accessDot();
    catchUp(dot + 1, handlerBase());
    driveLatch(value, 0xFF, dot);
    const uint8_t r = address & 7;
    // "PPU power up state": these four do nothing until the pre-render line.
    if (s.resetting && (r == 0 || r == 1 || r == 5 || r == 6)) return;
    switch (r) {
        case 0: controlWrite(value, handlerBase()); break;
        case 1:
            ppu.ppuRegs[1] = value;
            armVblank(handlerBase());  // the odd frame's length may have changed
            break;
        case 2: break;
        case 3: ppu.ppuRegs[3] = value; break;
        case 4:
            if (renderingLine()) {
                // During rendering the byte is dropped and the address bumped in its high six bits.
                ppu.ppuRegs[3] = static_cast<uint8_t>(ppu.ppuRegs[3] + 4);
            } else {
                ppu.oam[ppu.ppuRegs[3]] = oamByte(ppu.ppuRegs[3], value);
                ++ppu.ppuRegs[3];
            }
            break;
        case 5:
            // "PPU scrolling": first write coarse X and fine x, second fine Y and coarse Y.
            if (s.w == 0) {
                s.t = static_cast<uint16_t>((s.t & ~0x001F) | (value >> 3));
                s.x = value & 7;
            } else {
                s.t = static_cast<uint16_t>((s.t & ~0x73E0) | ((value & 7) << 12) | ((value & 0xF8) << 2));
            }
            s.w ^= 1;
            break;
        case 6:
            // First write: bits 8-13 (bit 14 cleared); second: the low byte, then v = t.
            if (s.w == 0) {
                s.t = static_cast<uint16_t>((s.t & 0x00FF) | ((value & 0x3F) << 8));
            } else {
                s.t = static_cast<uint16_t>((s.t & 0x7F00) | value);
                s.v = s.t;
            }
            s.w ^= 1;
            break;
        default: dataWrite(value); break;
    }
}

uint8_t consolePpuPeekRegister(uint16_t address, const ReadRange*) {
    // On copies: the peek changes nothing, the PPU's own progress included.
    const ConsolePpuState saved = s;
    const uint8_t status = ppu.ppuRegs[2], oamAddress = ppu.ppuRegs[3];
    consolePictureSave();
    const int64_t dot = accessDot();
    catchUp(dot + 1, kNoArming);
    uint8_t value;
    switch (address & 7) {
        case 2: value = static_cast<uint8_t>((ppu.ppuRegs[2] & 0xE0) | (latchAt(dot) & 0x1F)); break;
        case 4: value = oamRead(); break;
        case 7: {
            const uint16_t a = s.v & 0x3FFF;
            value = a >= 0x3F00
                        ? static_cast<uint8_t>((ppu.ppuMemory[0x3F00 + paletteIndex(a)] & 0x3F) | (latchAt(dot) & 0xC0))
                        : ppu.readBuffer;
            break;
        }
        default: value = latchAt(dot); break;
    }
    s = saved;
    consolePictureRestore();
    ppu.ppuRegs[2] = status;
    ppu.ppuRegs[3] = oamAddress;
    return value;
}

void consolePpuPowerOn() {
    ppuReset();
    std::memset(ppu.oam, 0, sizeof ppu.oam);
    std::memset(ppu.ppuMemory, 0, sizeof ppu.ppuMemory);
    ppu.readBuffer = 0;
    ppu.vramAddress = 0;
    const bool chrRam = s.chrRam != 0;
    s = ConsolePpuState{};
    s.chrRam = chrRam ? 1 : 0;
    for (int64_t& at : s.latchSet) at = INT64_MIN / 2;
    const int64_t now = 3 * betweenRunsBase();
    s.done = now;
    s.frameStart = now - kDotsPerLine;  // line 0, dot 0 now
    s.sprite0Dot = kNoDot;
    s.overflowDot = kNoDot;
    s.resetting = 1;
    findLatchDecay();
}

void consolePpuReset() {
    catchUp(betweenRunsDot(), kNoArming);
    ppu.ppuRegs[0] = 0;
    ppu.ppuRegs[1] = 0;
    ppu.readBuffer = 0;
    s.t = 0;
    s.x = 0;
    s.w = 0;
    s.resetting = 1;
    s.oddFrame = 0;
    s.skipped = 0;
    s.vblankSuppressed = 0;
    s.sprite0Dot = kNoDot;
    s.overflowDot = kNoDot;
    const int64_t now = 3 * betweenRunsBase();
    s.done = now;
    s.frameStart = now - kDotsPerLine;
    consoleCpuNmiCancel();
}

void consolePpuSetChrRam(bool ram) { s.chrRam = ram ? 1 : 0; }

uint32_t consolePpuCyclesToFrameEnd() {
    catchUp(betweenRunsDot(), betweenRunsBase());
    const int64_t base = betweenRunsBase();
    const int64_t endDot = s.frameStart + frameLength();
    const int64_t endCycle = floorDiv(endDot + 2, 3);  // the run has covered every dot of the frame
    armVblank(base);
    return static_cast<uint32_t>(endCycle > base ? endCycle - base : 0);
}

void consolePpuFrameDone() {
    catchUp(betweenRunsDot(), betweenRunsBase());
    consolePicturePresent();
    ++s.frames;
}

ConsolePpuPosition consolePpuPosition() {
    const ConsolePpuState saved = s;
    const uint8_t status = ppu.ppuRegs[2], oamAddress = ppu.ppuRegs[3];
    consolePictureSave();
    const int64_t dot = betweenRunsDot();
    catchUp(dot, kNoArming);
    const ConsolePpuPosition at = positionOf(dot);
    s = saved;
    consolePictureRestore();
    ppu.ppuRegs[2] = status;
    ppu.ppuRegs[3] = oamAddress;
    return at;
}

void consolePpuGetState(ConsolePpuState* out) {
    if (out) *out = s;
}

void consolePpuSetState(const ConsolePpuState* state) {
    if (!state) return;
    s = *state;
    findLatchDecay();
}
