#include "cpu/console_cpu.h"

#include <cstring>

#include "cpu/console_opcodes.h"
#include "cpu/core_parts.h"

// The cycle orders below follow the nesdev wiki's "6502 cycle times" and
// "CPU addressing modes" (which bus access each cycle makes), its "CPU
// interrupts" (where the lines are polled, the hijacking of BRK and IRQ by
// NMI) and "CPU power up state".

namespace {

constexpr unsigned kNmiVector = 0xFFFA;
constexpr unsigned kResetVector = 0xFFFC;
constexpr unsigned kIrqVector = 0xFFFE;

// The constant the unstable immediate operations ANE and LXA OR into A. It
// differs between chips and with temperature; $EE is the value the
// documentation gives as the one programs that use them found
// ("CPU unofficial opcodes", the Visual6502 notes on opcodes $8B and $AB).
constexpr unsigned kAneConstant = 0xEE;
constexpr unsigned kLxaConstant = 0xEE;

constexpr bool checkTable() {
    int jams = 0;
    for (const OpcodeEntry& e : consoleOpcodeTable) {
        if (e.operation == kUnknown) return false;
        if (e.operation == kJam) {
            if (e.cost != 0 || e.length != 0) return false;
            ++jams;
            continue;
        }
        if (e.cost < 2 || e.length != operandLength(e.mode)) return false;
    }
    return jams == 12;
}
static_assert(checkTable(), "console table: every opcode defined, twelve JAMs, lengths following the modes");

// The core's own state beyond the context (see ConsoleCpuState).
struct Lines {
    uint64_t cycles = 0;
    uint32_t carry = 0;
    uint32_t nmiAt = kCpuNever;
    uint32_t irqAt[8] = {kCpuNever, kCpuNever, kCpuNever, kCpuNever, kCpuNever, kCpuNever, kCpuNever, kCpuNever};
    uint32_t dmaAt = kCpuNever;
    uint32_t eventAt = kCpuNever;  // the earliest of nmiAt, irqAt and dmaAt, kept up to date
    uint8_t nmiNoticed = 0;
    uint8_t irqLine = 0;
    uint8_t due = 0;
    // The last byte the data bus carried, stored at every access.
    uint8_t dataBus = 0;
    // Between a run's stop at a JAM and the next call: the cycles that run
    // ran, by which a new run moves the time base on (a continued one does not).
    bool stopped = false;
    uint32_t stoppedAt = 0;
    // Inside a run (or a sequence entered between runs): cpuCyclesRun counts.
    bool inRun = false;
    uint32_t stall = 0;
} lines;

// The context as the core last saw or published it.
CpuContext shadow;

using cpu_parts::kNoReads;
using cpu_parts::kNoWrites;
using cpu_parts::markPages;

// Which pages any row of the current maps touches (as in VopNES's core): an
// access elsewhere cannot match a row and skips the scan.
uint8_t readPages[256];
uint8_t writePages[256];

ConsoleDmaHook dmaHook = nullptr;

// After every change of nmiAt, irqAt or dmaAt.
void reschedule() {
    uint32_t at = lines.nmiAt < lines.dmaAt ? lines.nmiAt : lines.dmaAt;
    for (uint32_t irqAt : lines.irqAt) at = irqAt < at ? irqAt : at;
    lines.eventAt = at;
}

// Scheduled cycles move into a base that starts `by` cycles later.
void rebase(uint32_t by) {
    auto move = [by](uint32_t& at) {
        if (at != kCpuNever) at = at > by ? at - by : 0;
    };
    move(lines.nmiAt);
    move(lines.dmaAt);
    for (uint32_t& irqAt : lines.irqAt) move(irqAt);
    reschedule();
    lines.cycles += by;
}

// A new run, or a sequence entered between runs, after a stop: the stopped
// run's cycles are behind us.
void settleStop() {
    if (!lines.stopped) return;
    lines.stopped = false;
    rebase(lines.stoppedAt);
    lines.carry = 0;
}

// The working state of a run, in one local so that it stays in registers, as
// in VopNES's core; the lines are copies of `lines`, taken again after every
// handler call (a handler may set them).
struct Regs {
    uint8_t* memory;
    const ReadRange* readMap;
    const WriteRange* writeMap;
    uint32_t budget;
    uint32_t run;      // cycles of this run's base done
    uint32_t eventAt;  // the earliest scheduled edge or level
    unsigned pc;
    unsigned a, x, y, s;
    unsigned n, z, v, c;  // as in VopNES's core
    unsigned rest;        // B, D, I and bit 5 in their places
    unsigned nmi;         // 1 while an edge is noticed
    unsigned irq;         // kFlagI while the IRQ line is low
    unsigned poll;        // nonzero: the last poll asks for the interrupt sequence
};

VOP_ALWAYS_INLINE uint8_t packP(const Regs& r) {
    return static_cast<uint8_t>((r.n & kFlagN) | r.v | r.rest | (r.z == 0 ? kFlagZ : 0) | r.c);
}

// PLP and RTI: bits 4 and 5 are no flags on the console; the register keeps
// what it had there and the pulled byte's are ignored.
VOP_ALWAYS_INLINE void pullP(Regs& r, unsigned p) {
    r.n = p;
    r.z = (p & kFlagZ) ? 0 : 1;
    r.v = p & kFlagV;
    r.c = p & kFlagC;
    r.rest = (p & (kFlagD | kFlagI)) | (r.rest & (kFlagB | kFlag5));
}

VOP_ALWAYS_INLINE void setNZ(Regs& r, unsigned value) {
    r.n = value;
    r.z = value;
}

void refreshLines(Regs& r) {
    r.nmi = lines.nmiNoticed;
    r.irq = lines.irqLine ? kFlagI : 0;
    r.eventAt = lines.eventAt;
}

void load(Regs& r) {
    cpuGetContext(&shadow);
    r.memory = shadow.memory;
    r.readMap = shadow.readMap ? shadow.readMap : kNoReads;
    r.writeMap = shadow.writeMap ? shadow.writeMap : kNoWrites;
    markPages(r.readMap, readPages);
    markPages(r.writeMap, writePages);
    r.pc = shadow.pc;
    r.a = shadow.a;
    r.x = shadow.x;
    r.y = shadow.y;
    r.s = shadow.s;
    r.n = shadow.p;
    r.z = (shadow.p & kFlagZ) ? 0 : 1;
    r.v = shadow.p & kFlagV;
    r.c = shadow.p & kFlagC;
    r.rest = shadow.p & (kFlagB | kFlagD | kFlagI | kFlag5);
    // The request of the call interface lives in the context.
    lines.irqLine = static_cast<uint8_t>(shadow.irqPending ? lines.irqLine | kConsoleIrqRequest
                                                           : lines.irqLine & ~kConsoleIrqRequest);
    refreshLines(r);
    r.poll = lines.due;
}

// The registers into the context and the counters, for a handler (or the
// end of a run) to see.
void publishValues(unsigned pc, unsigned a, unsigned x, unsigned y, unsigned s, unsigned p, uint32_t run,
                   uint32_t budget) {
    shadow.pc = static_cast<uint16_t>(pc);
    shadow.a = static_cast<uint8_t>(a);
    shadow.x = static_cast<uint8_t>(x);
    shadow.y = static_cast<uint8_t>(y);
    shadow.s = static_cast<uint8_t>(s);
    shadow.p = static_cast<uint8_t>(p);
    shadow.irqPending = (lines.irqLine & kConsoleIrqRequest) ? 1 : 0;
    cpuCyclesRun = run;
    cpuCyclesLeft = budget > run ? budget - run : 0;
}

void publish(const Regs& r) { publishValues(r.pc, r.a, r.x, r.y, r.s, packP(r), r.run, r.budget); }

[[gnu::noinline]] void reachEvents(uint32_t now) {
    if (lines.nmiAt <= now) {
        lines.nmiNoticed = 1;
        lines.nmiAt = kCpuNever;
    }
    for (unsigned source = 0; source < 8; ++source) {
        if (lines.irqAt[source] > now) continue;
        lines.irqLine = static_cast<uint8_t>(lines.irqLine | 1u << source);
        lines.irqAt[source] = kCpuNever;
    }
    reschedule();
}

// A read the DMA halts: its cycles go before the read's own.
[[gnu::noinline]] void haltForDma(Regs& r, unsigned address) {
    lines.dmaAt = kCpuNever;
    reschedule();
    if (!dmaHook) return;
    publish(r);
    cpuSetContext(&shadow);
    cpuCyclesRun = r.run + 1;
    r.run += dmaHook(static_cast<uint16_t>(address));
}

// One cycle begins. The detectors' outputs are looked at with the lines as
// they stood at the end of the cycle before (the console's poll: at an
// instruction's last cycle, so the state two cycles before its end counts)
// and I as it stands now; the last poll of an instruction decides.
template <bool kPoll = true, bool kRead = false>
VOP_ALWAYS_INLINE void tick(Regs& r, unsigned address = 0) {
    if (r.run >= r.eventAt) [[unlikely]] {
        if (kRead && r.run >= lines.dmaAt) haltForDma(r, address);
        reachEvents(r.run);
        refreshLines(r);
    }
    if constexpr (kPoll) r.poll = r.nmi | (r.irq & ~r.rest);
    ++r.run;
}

// The slow paths of an access to a page some row touches, out of line so
// that every access site stays small.
// The registers travel packed in one word: PC, A, X, Y, S and P from the low end.
VOP_ALWAYS_INLINE uint64_t packRegisters(const Regs& r) {
    return r.pc | uint64_t{r.a} << 16 | uint64_t{r.x} << 24 | uint64_t{r.y} << 32 | uint64_t{r.s} << 40 |
           uint64_t{packP(r)} << 48;
}

void publishPacked(uint64_t registers, uint32_t run, uint32_t budget) {
    publishValues(registers & 0xFFFF, (registers >> 16) & 0xFF, (registers >> 24) & 0xFF, (registers >> 32) & 0xFF,
                  (registers >> 40) & 0xFF, (registers >> 48) & 0xFF, run, budget);
}

[[gnu::noinline]] unsigned mappedRead(unsigned address, uint64_t registers, uint32_t run, uint32_t budget) {
    const ReadRange* row = mapFindRead(shadow.readMap ? shadow.readMap : kNoReads, static_cast<uint16_t>(address));
    if (!row) return shadow.memory[address];
    publishPacked(registers, run, budget);
    cpuSetContext(&shadow);
    return row->handler(static_cast<uint16_t>(address), row);
}

[[gnu::noinline]] void mappedWrite(unsigned address, unsigned value, uint64_t registers, uint32_t run,
                                   uint32_t budget) {
    const WriteRange* row = mapFindWrite(shadow.writeMap ? shadow.writeMap : kNoWrites, static_cast<uint16_t>(address));
    if (!row) {
        shadow.memory[address] = static_cast<uint8_t>(value);
        return;
    }
    publishPacked(registers, run, budget);
    cpuSetContext(&shadow);
    row->handler(static_cast<uint16_t>(address), static_cast<uint8_t>(value), row);
}

// What a handler may have changed: the lines, and a stall to count.
VOP_ALWAYS_INLINE void afterHandler(Regs& r) {
    refreshLines(r);
    r.run += lines.stall;
    lines.stall = 0;
}

template <bool kPoll = true>
VOP_ALWAYS_INLINE unsigned busRead(Regs& r, unsigned address) {
    tick<kPoll, true>(r, address);
    if (readPages[address >> 8]) [[unlikely]] {
        const unsigned value = mappedRead(address, packRegisters(r), r.run, r.budget);
        afterHandler(r);
        lines.dataBus = static_cast<uint8_t>(value);
        return value;
    }
    const unsigned value = r.memory[address];
    lines.dataBus = static_cast<uint8_t>(value);
    return value;
}

VOP_ALWAYS_INLINE void busWrite(Regs& r, unsigned address, unsigned value) {
    tick(r);
    lines.dataBus = static_cast<uint8_t>(value);  // a handler's DMA reads may follow it
    if (writePages[address >> 8]) [[unlikely]] {
        mappedWrite(address, value, packRegisters(r), r.run, r.budget);
        afterHandler(r);
        return;
    }
    r.memory[address] = static_cast<uint8_t>(value);
}

VOP_ALWAYS_INLINE unsigned fetch(Regs& r) {
    const unsigned byte = busRead(r, r.pc);
    r.pc = (r.pc + 1) & 0xFFFF;
    return byte;
}

// The cycle of a one-byte instruction after its fetch: the next byte is read
// and dropped.
VOP_ALWAYS_INLINE void idle(Regs& r) { busRead(r, r.pc); }

VOP_ALWAYS_INLINE void push(Regs& r, unsigned value) {
    busWrite(r, 0x100 + r.s, value);
    r.s = (r.s - 1) & 0xFF;
}

VOP_ALWAYS_INLINE unsigned pull(Regs& r) {
    r.s = (r.s + 1) & 0xFF;
    return busRead(r, 0x100 + r.s);
}

// The operand address, after the cycles that lead to it. An indexed address
// whose low byte carried is first read in the wrong page (high byte not yet
// fixed); reads skip that cycle when nothing carried, writes and
// read-modify-writes always make it.
template <AddressMode kMode, bool kAlwaysFix>
VOP_ALWAYS_INLINE unsigned operandAddress(Regs& r) {
    if constexpr (kMode == kZp) {
        return fetch(r);
    } else if constexpr (kMode == kZpx || kMode == kZpy) {
        const unsigned base = fetch(r);
        busRead(r, base);
        return (base + (kMode == kZpx ? r.x : r.y)) & 0xFF;
    } else if constexpr (kMode == kAbs) {
        const unsigned low = fetch(r);
        return low | fetch(r) << 8;
    } else if constexpr (kMode == kAbx || kMode == kAby || kMode == kIzy) {
        unsigned low, high;
        if constexpr (kMode == kIzy) {
            const unsigned pointer = fetch(r);
            low = busRead(r, pointer);
            high = busRead(r, (pointer + 1) & 0xFF);
        } else {
            low = fetch(r);
            high = fetch(r);
        }
        const unsigned sum = low + (kMode == kAbx ? r.x : r.y);
        if (kAlwaysFix || sum > 0xFF) busRead(r, high << 8 | (sum & 0xFF));
        return ((high << 8) + sum) & 0xFFFF;
    } else if constexpr (kMode == kIzx) {
        const unsigned base = fetch(r);
        busRead(r, base);
        const unsigned pointer = (base + r.x) & 0xFF;
        const unsigned low = busRead(r, pointer);
        return low | busRead(r, (pointer + 1) & 0xFF) << 8;
    } else {
        static_assert(kMode == kZp, "mode without an operand address");
        return 0;
    }
}

template <AddressMode kMode>
VOP_ALWAYS_INLINE unsigned readOperand(Regs& r) {
    if constexpr (kMode == kImm)
        return fetch(r);
    else
        return busRead(r, operandAddress<kMode, false>(r));
}

// SHA, SHX, SHY and TAS: the value is ANDed with the base address's high
// byte plus one, and when the index carried into the high byte the write
// goes to the page the value names instead ("CPU unofficial opcodes").
template <AddressMode kMode>
VOP_ALWAYS_INLINE void storeHighAnd(Regs& r, unsigned value, unsigned index) {
    unsigned low, high;
    if constexpr (kMode == kIzy) {
        const unsigned pointer = fetch(r);
        low = busRead(r, pointer);
        high = busRead(r, (pointer + 1) & 0xFF);
    } else {
        low = fetch(r);
        high = fetch(r);
    }
    const unsigned sum = low + index;
    busRead(r, high << 8 | (sum & 0xFF));
    const unsigned stored = value & ((high + 1) & 0xFF);
    const unsigned address = sum > 0xFF ? stored << 8 | (sum & 0xFF) : high << 8 | sum;
    busWrite(r, address, stored);
}

// Binary always: the console's CPU has no decimal mode, whatever D says.
VOP_ALWAYS_INLINE void adc(Regs& r, unsigned m) {
    const unsigned sum = r.a + m + r.c;
    r.v = ((~(r.a ^ m) & (r.a ^ sum)) & 0x80) >> 1;
    r.c = sum >> 8;
    r.a = sum & 0xFF;
    setNZ(r, r.a);
}

VOP_ALWAYS_INLINE void sbc(Regs& r, unsigned m) { adc(r, ~m & 0xFF); }

VOP_ALWAYS_INLINE void compare(Regs& r, unsigned reg, unsigned m) {
    r.c = reg >= m ? 1 : 0;
    setNZ(r, (reg - m) & 0xFF);
}

template <Operation kOp>
constexpr bool isModify = kOp == kAsl || kOp == kLsr || kOp == kRol || kOp == kRor || kOp == kInc || kOp == kDec ||
                          kOp == kSlo || kOp == kRla || kOp == kSre || kOp == kRra || kOp == kDcp || kOp == kIsc;

// The byte a read-modify-write writes back, with what the operation does
// to the registers.
template <Operation kOp>
VOP_ALWAYS_INLINE unsigned modify(Regs& r, unsigned m) {
    unsigned result;
    if constexpr (kOp == kAsl || kOp == kSlo) {
        r.c = m >> 7;
        result = (m << 1) & 0xFF;
    } else if constexpr (kOp == kLsr || kOp == kSre) {
        r.c = m & 1;
        result = m >> 1;
    } else if constexpr (kOp == kRol || kOp == kRla) {
        result = ((m << 1) | r.c) & 0xFF;
        r.c = m >> 7;
    } else if constexpr (kOp == kRor || kOp == kRra) {
        result = (m >> 1) | (r.c << 7);
        r.c = m & 1;
    } else if constexpr (kOp == kInc || kOp == kIsc) {
        result = (m + 1) & 0xFF;
    } else {
        static_assert(kOp == kDec || kOp == kDcp, "not a read-modify-write operation");
        result = (m - 1) & 0xFF;
    }
    setNZ(r, result);
    if constexpr (kOp == kSlo) {
        r.a |= result;
        setNZ(r, r.a);
    } else if constexpr (kOp == kRla) {
        r.a &= result;
        setNZ(r, r.a);
    } else if constexpr (kOp == kSre) {
        r.a ^= result;
        setNZ(r, r.a);
    } else if constexpr (kOp == kRra) {
        adc(r, result);
    } else if constexpr (kOp == kDcp) {
        compare(r, r.a, result);
    } else if constexpr (kOp == kIsc) {
        sbc(r, result);
    }
    return result;
}

// A branch: the offset's fetch is the poll that counts; a taken branch reads
// the next opcode's address while it adds, without polling, and one that
// lands in another page reads once more in the old page, polling again.
VOP_ALWAYS_INLINE void branch(Regs& r, bool taken) {
    const unsigned offset = fetch(r);
    if (!taken) return;
    const unsigned target = (r.pc + static_cast<unsigned>(static_cast<int8_t>(offset))) & 0xFFFF;
    busRead<false>(r, r.pc);
    if ((target ^ r.pc) & 0xFF00) busRead(r, (r.pc & 0xFF00) | (target & 0xFF));
    r.pc = target;
}

// Pushes PC and P, then reads the vector: BRK, IRQ and NMI alike. An NMI
// noticed by the poll of the cycle that pushes P takes the sequence over,
// whichever started it; the sequence itself does not poll for the next one.
VOP_ALWAYS_INLINE void interruptSequence(Regs& r, unsigned vector, unsigned pushedB) {
    push(r, r.pc >> 8);
    push(r, r.pc & 0xFF);
    push(r, (packP(r) & ~kFlagB) | pushedB | kFlag5);
    if (r.nmi) {
        vector = kNmiVector;
        lines.nmiNoticed = 0;
    } else if (vector == kIrqVector && !pushedB) {
        lines.irqLine = static_cast<uint8_t>(lines.irqLine & ~kConsoleIrqRequest);
    }
    refreshLines(r);
    r.rest |= kFlagI;
    const unsigned low = busRead(r, vector);
    r.pc = low | busRead(r, vector + 1) << 8;
    r.poll = 0;
}

// The sequence an IRQ or NMI starts with: the opcode at PC fetched and
// dropped, and the next byte read, PC left where it was.
VOP_ALWAYS_INLINE void enterInterrupt(Regs& r) {
    busRead(r, r.pc);
    busRead(r, r.pc);
    interruptSequence(r, r.nmi ? kNmiVector : kIrqVector, 0);
}

// One instruction, with its opcode fetched and PC past it; true at a JAM.
template <uint8_t kOpcode>
VOP_ALWAYS_INLINE bool execute(Regs& r) {
    constexpr Operation kOp = consoleOpcodeTable[kOpcode].operation;
    constexpr AddressMode kMode = consoleOpcodeTable[kOpcode].mode;

    if constexpr (kOp == kJam) {
        return true;
    } else if constexpr (kOp == kLda) {
        r.a = readOperand<kMode>(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kLdx) {
        r.x = readOperand<kMode>(r);
        setNZ(r, r.x);
    } else if constexpr (kOp == kLdy) {
        r.y = readOperand<kMode>(r);
        setNZ(r, r.y);
    } else if constexpr (kOp == kLax) {
        r.a = r.x = readOperand<kMode>(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kLas) {
        r.a = r.x = r.s = readOperand<kMode>(r) & r.s;
        setNZ(r, r.a);
    } else if constexpr (kOp == kSta) {
        busWrite(r, operandAddress<kMode, true>(r), r.a);
    } else if constexpr (kOp == kStx) {
        busWrite(r, operandAddress<kMode, true>(r), r.x);
    } else if constexpr (kOp == kSty) {
        busWrite(r, operandAddress<kMode, true>(r), r.y);
    } else if constexpr (kOp == kSax) {
        busWrite(r, operandAddress<kMode, true>(r), r.a & r.x);
    } else if constexpr (kOp == kSha) {
        storeHighAnd<kMode>(r, r.a & r.x, r.y);
    } else if constexpr (kOp == kShx) {
        storeHighAnd<kMode>(r, r.x, r.y);
    } else if constexpr (kOp == kShy) {
        storeHighAnd<kMode>(r, r.y, r.x);
    } else if constexpr (kOp == kTas) {
        r.s = r.a & r.x;
        storeHighAnd<kMode>(r, r.s, r.y);
    } else if constexpr (kOp == kOra) {
        r.a |= readOperand<kMode>(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kAnd) {
        r.a &= readOperand<kMode>(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kEor) {
        r.a ^= readOperand<kMode>(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kAdc) {
        adc(r, readOperand<kMode>(r));
    } else if constexpr (kOp == kSbc) {
        sbc(r, readOperand<kMode>(r));
    } else if constexpr (kOp == kCmp) {
        const unsigned m = readOperand<kMode>(r);
        compare(r, r.a, m);
    } else if constexpr (kOp == kCpx) {
        const unsigned m = readOperand<kMode>(r);
        compare(r, r.x, m);
    } else if constexpr (kOp == kCpy) {
        const unsigned m = readOperand<kMode>(r);
        compare(r, r.y, m);
    } else if constexpr (kOp == kBit) {
        const unsigned m = readOperand<kMode>(r);
        r.z = r.a & m;
        r.n = m;
        r.v = m & kFlagV;
    } else if constexpr (kOp == kAnc) {
        r.a &= readOperand<kMode>(r);
        setNZ(r, r.a);
        r.c = r.a >> 7;
    } else if constexpr (kOp == kAlr) {
        const unsigned t = r.a & readOperand<kMode>(r);
        r.c = t & 1;
        r.a = t >> 1;
        setNZ(r, r.a);
    } else if constexpr (kOp == kArr) {
        // AND, then ROR A; C is the result's bit 6 and V bit 6 xor bit 5.
        const unsigned t = r.a & readOperand<kMode>(r);
        r.a = (t >> 1) | (r.c << 7);
        setNZ(r, r.a);
        r.c = (r.a >> 6) & 1;
        r.v = ((r.a >> 6 ^ r.a >> 5) & 1) ? kFlagV : 0;
    } else if constexpr (kOp == kAxs) {
        const unsigned m = readOperand<kMode>(r);
        const unsigned t = r.a & r.x;
        r.c = t >= m ? 1 : 0;
        r.x = (t - m) & 0xFF;
        setNZ(r, r.x);
    } else if constexpr (kOp == kAne) {
        r.a = (r.a | kAneConstant) & r.x & readOperand<kMode>(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kLxa) {
        r.a = r.x = (r.a | kLxaConstant) & readOperand<kMode>(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kNop) {
        if constexpr (kMode == kImp)
            idle(r);
        else
            readOperand<kMode>(r);
    } else if constexpr (isModify<kOp>) {
        if constexpr (kMode == kAcc) {
            idle(r);
            r.a = modify<kOp>(r, r.a);
        } else {
            // The console writes the byte it read back before the new one.
            const unsigned address = operandAddress<kMode, true>(r);
            const unsigned m = busRead(r, address);
            busWrite(r, address, m);
            busWrite(r, address, modify<kOp>(r, m));
        }
    } else if constexpr (kOp == kBpl) {
        branch(r, !(r.n & kFlagN));
    } else if constexpr (kOp == kBmi) {
        branch(r, r.n & kFlagN);
    } else if constexpr (kOp == kBvc) {
        branch(r, !r.v);
    } else if constexpr (kOp == kBvs) {
        branch(r, r.v);
    } else if constexpr (kOp == kBcc) {
        branch(r, !r.c);
    } else if constexpr (kOp == kBcs) {
        branch(r, r.c);
    } else if constexpr (kOp == kBne) {
        branch(r, r.z != 0);
    } else if constexpr (kOp == kBeq) {
        branch(r, r.z == 0);
    } else if constexpr (kOp == kJmp && kMode == kAbs) {
        const unsigned low = fetch(r);
        r.pc = low | busRead(r, r.pc) << 8;
    } else if constexpr (kOp == kJmp) {
        // The pointer's high byte comes from the same page: ($10FF) reads $10FF and $1000.
        const unsigned pointerLow = fetch(r);
        const unsigned pointer = pointerLow | fetch(r) << 8;
        const unsigned low = busRead(r, pointer);
        r.pc = low | busRead(r, (pointer & 0xFF00) | ((pointer + 1) & 0xFF)) << 8;
    } else if constexpr (kOp == kJsr) {
        const unsigned low = fetch(r);
        busRead(r, 0x100 + r.s);
        push(r, r.pc >> 8);  // PC is on the JSR's last byte
        push(r, r.pc & 0xFF);
        r.pc = low | busRead(r, r.pc) << 8;
    } else if constexpr (kOp == kRts) {
        idle(r);
        busRead(r, 0x100 + r.s);
        const unsigned low = pull(r);
        r.pc = low | pull(r) << 8;
        busRead(r, r.pc);
        r.pc = (r.pc + 1) & 0xFFFF;
    } else if constexpr (kOp == kRti) {
        idle(r);
        busRead(r, 0x100 + r.s);
        pullP(r, pull(r));
        const unsigned low = pull(r);
        r.pc = low | pull(r) << 8;
    } else if constexpr (kOp == kBrk) {
        fetch(r);  // the byte after BRK, skipped
        interruptSequence(r, kIrqVector, kFlagB);
    } else if constexpr (kOp == kPha) {
        idle(r);
        push(r, r.a);
    } else if constexpr (kOp == kPhp) {
        idle(r);
        push(r, packP(r) | kFlagB | kFlag5);
    } else if constexpr (kOp == kPla) {
        idle(r);
        busRead(r, 0x100 + r.s);
        r.a = pull(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kPlp) {
        idle(r);
        busRead(r, 0x100 + r.s);
        pullP(r, pull(r));  // after the poll of this cycle: the old I still masks
    } else {
        idle(r);
        // The one-byte operations change registers at their end, after the
        // poll: CLI and SEI act on the poll of the instruction after them.
        if constexpr (kOp == kClc) {
            r.c = 0;
        } else if constexpr (kOp == kSec) {
            r.c = 1;
        } else if constexpr (kOp == kCld) {
            r.rest &= ~unsigned{kFlagD};
        } else if constexpr (kOp == kSed) {
            r.rest |= kFlagD;
        } else if constexpr (kOp == kCli) {
            r.rest &= ~unsigned{kFlagI};
        } else if constexpr (kOp == kSei) {
            r.rest |= kFlagI;
        } else if constexpr (kOp == kClv) {
            r.v = 0;
        } else if constexpr (kOp == kTax) {
            r.x = r.a;
            setNZ(r, r.x);
        } else if constexpr (kOp == kTay) {
            r.y = r.a;
            setNZ(r, r.y);
        } else if constexpr (kOp == kTxa) {
            r.a = r.x;
            setNZ(r, r.a);
        } else if constexpr (kOp == kTya) {
            r.a = r.y;
            setNZ(r, r.a);
        } else if constexpr (kOp == kTsx) {
            r.x = r.s;
            setNZ(r, r.x);
        } else if constexpr (kOp == kTxs) {
            r.s = r.x;
        } else if constexpr (kOp == kInx) {
            r.x = (r.x + 1) & 0xFF;
            setNZ(r, r.x);
        } else if constexpr (kOp == kIny) {
            r.y = (r.y + 1) & 0xFF;
            setNZ(r, r.y);
        } else if constexpr (kOp == kDex) {
            r.x = (r.x - 1) & 0xFF;
            setNZ(r, r.x);
        } else if constexpr (kOp == kDey) {
            r.y = (r.y - 1) & 0xFF;
            setNZ(r, r.y);
        } else {
            static_assert(kOp == kClc, "operation without an implementation");
        }
    }
    return false;
}

void store(const Regs& r) {
    publish(r);
    cpuSetContext(&shadow);
}

void reportStep(const Regs& r, CpuTraceHook hook, void* user) {
    CpuTraceStep step;
    step.pc = static_cast<uint16_t>(r.pc);
    step.length = static_cast<uint8_t>(1 + consoleOpcodeTable[r.memory[r.pc]].length);
    for (unsigned i = 0; i < 3; ++i) step.bytes[i] = i < step.length ? r.memory[(r.pc + i) & 0xFFFF] : 0;
    step.a = static_cast<uint8_t>(r.a);
    step.x = static_cast<uint8_t>(r.x);
    step.y = static_cast<uint8_t>(r.y);
    step.p = packP(r);
    step.s = static_cast<uint8_t>(r.s);
    step.cycles = r.run;
    hook(step, user);
}

// The execution loop, from cycle `start` of the run's base to the budget.
template <bool kTraced>
uint32_t run(uint32_t budget, uint32_t start, [[maybe_unused]] CpuTraceHook hook, [[maybe_unused]] void* user) {
    cpuCyclesRun = start;
    cpuCyclesLeft = budget > start ? budget - start : 0;
    cpuGetContext(&shadow);
    if (!shadow.memory) return kCpuBudgetSpent;

    Regs r;
    load(r);
    r.budget = budget;
    r.run = start;
    lines.inRun = true;

    // Threaded code, as in VopNES's core. A due interrupt goes before the
    // next instruction; both start only while budget is left.
    // clang-format off
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define VOP_LABEL(n) &&opcode##n,
    static constexpr void* kCases[256] = {VOP_EACH_OPCODE(VOP_LABEL)};
#define VOP_DISPATCH()                                                   \
    do {                                                                 \
        if (r.run >= r.budget) goto spent;                               \
        if (r.poll) [[unlikely]] goto interrupt;                         \
        if constexpr (kTraced)                                           \
            if ((!kOneLoop || hook) &&                                   \
                !stopsTheCpu(consoleOpcodeTable[r.memory[r.pc]].operation)) \
                reportStep(r, hook, user);                               \
        const unsigned opcode = busRead(r, r.pc);                        \
        r.pc = (r.pc + 1) & 0xFFFF;                                      \
        goto *kCases[opcode];                                            \
    } while (false)
#define VOP_CASE(n)                                                      \
    opcode##n:                                                           \
        if (execute<n>(r)) goto jam;                                     \
        VOP_DISPATCH();

    VOP_DISPATCH();
    VOP_EACH_OPCODE(VOP_CASE)
interrupt:
    // One copy of the sequence for every case; it leaves no poll behind.
    enterInterrupt(r);
    VOP_DISPATCH();

#undef VOP_CASE
#undef VOP_DISPATCH
#undef VOP_LABEL
#pragma GCC diagnostic pop
    // clang-format on

spent:
    lines.due = r.poll ? 1 : 0;
    store(r);
    lines.inRun = false;
    lines.carry = r.run - budget;
    rebase(budget);
    cpuCyclesLeft = 0;
    return kCpuBudgetSpent;
jam:
    // The fetch is not counted; the CPU stays frozen on the opcode.
    r.pc = (r.pc - 1) & 0xFFFF;
    r.run -= 1;
    lines.due = 0;
    store(r);
    lines.inRun = false;
    lines.stopped = true;
    lines.stoppedAt = r.run;
    return r.pc;
}

uint32_t newRun(uint32_t budget, CpuTraceHook hook, void* user) {
    settleStop();
    const uint32_t start = lines.carry;
    lines.carry = 0;
    if constexpr (kOneLoop) return run<true>(budget, start, hook, user);
    return hook ? run<true>(budget, start, hook, user) : run<false>(budget, start, nullptr, nullptr);
}

// A sequence between runs (reset, or an interrupt called for): its cycles
// come first in the next run's base, as carried ones do.
template <typename Body>
void betweenRuns(Body body) {
    settleStop();
    cpuGetContext(&shadow);
    if (!shadow.memory) return;
    Regs r;
    load(r);
    r.budget = 0;
    r.run = lines.carry;
    lines.inRun = true;
    body(r);
    lines.carry = r.run;
    lines.due = r.poll ? 1 : 0;
    store(r);
    cpuCyclesLeft = 0;
    lines.inRun = false;
}

}  // namespace

uint32_t consoleCpuExec(uint32_t budget) { return newRun(budget, nullptr, nullptr); }

uint32_t consoleCpuExecTraced(uint32_t budget, CpuTraceHook hook, void* user) { return newRun(budget, hook, user); }

uint32_t consoleCpuExecContinue(CpuTraceHook hook, void* user) {
    // Only a stopped run has budget left to go on with.
    if (!lines.stopped) return kCpuBudgetSpent;
    lines.stopped = false;
    const uint32_t budget = cpuCyclesRun + cpuCyclesLeft;
    if constexpr (kOneLoop) return run<true>(budget, cpuCyclesRun, hook, user);
    return hook ? run<true>(budget, cpuCyclesRun, hook, user) : run<false>(budget, cpuCyclesRun, nullptr, nullptr);
}

void consoleCpuReset() {
    lines.nmiNoticed = 0;
    lines.due = 0;
    lines.irqLine = static_cast<uint8_t>(lines.irqLine & ~kConsoleIrqRequest);
    CpuContext c;
    cpuGetContext(&c);
    c.irqPending = 0;
    cpuSetContext(&c);
    betweenRuns([](Regs& r) {
        busRead(r, r.pc);
        busRead(r, r.pc);
        // The three pushes of an interrupt, made as reads.
        for (int i = 0; i < 3; ++i) {
            busRead(r, 0x100 + r.s);
            r.s = (r.s - 1) & 0xFF;
        }
        r.rest |= kFlagI;
        const unsigned low = busRead(r, kResetVector);
        r.pc = low | busRead(r, kResetVector + 1) << 8;
        r.poll = 0;
    });
}

void consoleCpuPowerOn() {
    lines = Lines{};
    CpuContext c;
    cpuGetContext(&c);
    c.a = 0;
    c.x = 0;
    c.y = 0;
    c.s = 0;
    c.p = 0x34;
    c.irqPending = 0;
    cpuSetContext(&c);
    consoleCpuReset();
}

uint32_t consoleCpuNmi() {
    betweenRuns([](Regs& r) {
        lines.nmiNoticed = 1;
        refreshLines(r);
        enterInterrupt(r);
    });
    return 0;
}

uint32_t consoleCpuIrq() {
    CpuContext c;
    cpuGetContext(&c);
    if (c.p & kFlagI) {
        c.irqPending = 1;
        cpuSetContext(&c);
        lines.irqLine = static_cast<uint8_t>(lines.irqLine | kConsoleIrqRequest);
        return 1;
    }
    betweenRuns([](Regs& r) {
        busRead(r, r.pc);
        busRead(r, r.pc);
        interruptSequence(r, kIrqVector, 0);
    });
    return 0;
}

void consoleCpuNmiAt(uint32_t cycle) {
    lines.nmiAt = cycle;
    reschedule();
}

void consoleCpuNmiCancel() {
    lines.nmiAt = kCpuNever;
    reschedule();
}

void consoleCpuIrqAssert(uint8_t sources) {
    lines.irqLine = static_cast<uint8_t>(lines.irqLine | sources);
    for (unsigned source = 0; source < 8; ++source)
        if (sources & (1u << source)) lines.irqAt[source] = kCpuNever;
    reschedule();
}

void consoleCpuIrqAssertAt(uint8_t sources, uint32_t cycle) {
    for (unsigned source = 0; source < 8; ++source)
        if (sources & (1u << source)) lines.irqAt[source] = cycle;
    reschedule();
}

void consoleCpuIrqRelease(uint8_t sources) {
    lines.irqLine = static_cast<uint8_t>(lines.irqLine & ~sources);
    for (unsigned source = 0; source < 8; ++source)
        if (sources & (1u << source)) lines.irqAt[source] = kCpuNever;
    reschedule();
    if (sources & kConsoleIrqRequest && !lines.inRun) {
        CpuContext c;
        cpuGetContext(&c);
        c.irqPending = 0;
        cpuSetContext(&c);
    }
}

uint8_t consoleCpuIrqLine() { return lines.irqLine; }

uint8_t consoleCpuDataBus() { return lines.dataBus; }

void consoleCpuDriveBus(uint8_t value) { lines.dataBus = value; }

void consoleCpuStall(uint32_t cycles) { lines.stall += cycles; }

void consoleCpuSetDmaHook(ConsoleDmaHook hook) { dmaHook = hook; }

void consoleCpuDmaAt(uint32_t cycle) {
    lines.dmaAt = cycle;
    reschedule();
}

uint64_t consoleCpuCycleCount() {
    if (lines.inRun) return lines.cycles + cpuCyclesRun;
    return lines.cycles + (lines.stopped ? lines.stoppedAt : lines.carry);
}

uint32_t consoleCpuCarry() { return lines.stopped ? 0 : lines.carry; }

void consoleCpuGetState(ConsoleCpuState* out) {
    if (!out) return;
    *out = ConsoleCpuState{};
    out->cycles = lines.cycles;
    out->carry = lines.carry;
    out->nmiAt = lines.nmiAt;
    for (unsigned i = 0; i < 8; ++i) out->irqAt[i] = lines.irqAt[i];
    out->nmiNoticed = lines.nmiNoticed;
    out->irqLine = lines.irqLine;
    out->interruptDue = lines.due;
    out->dataBus = lines.dataBus;
}

void consoleCpuSetState(const ConsoleCpuState* state) {
    if (!state) return;
    lines = Lines{};
    lines.cycles = state->cycles;
    lines.carry = state->carry;
    lines.nmiAt = state->nmiAt;
    for (unsigned i = 0; i < 8; ++i) lines.irqAt[i] = state->irqAt[i];
    lines.nmiNoticed = state->nmiNoticed ? 1 : 0;
    lines.irqLine = state->irqLine;
    lines.due = state->interruptDue ? 1 : 0;
    lines.dataBus = state->dataBus;
    reschedule();
}

std::string consoleCpuDisassemble(uint16_t address, const uint8_t* bytes) {
    return cpuDisassembleWith(consoleOpcodeTable, address, bytes);
}
