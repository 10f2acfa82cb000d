#include "cpu/cpu.h"

#include <cstring>

#include "cpu/core_parts.h"
#include "cpu/opcodes.h"

uint32_t cpuCyclesLeft = 0;
uint32_t cpuCyclesRun = 0;

namespace {

constexpr uint16_t kNmiVector = 0xFFFA;
constexpr uint16_t kResetVector = 0xFFFC;
constexpr uint16_t kIrqVector = 0xFFFE;

// The one current context. All zero, with no memory, until the first cpuSetContext.
CpuContext current;

// Maps of no rows, used when a context carries none.
using cpu_parts::kNoReads;
using cpu_parts::kNoWrites;
using cpu_parts::markPages;

// Which 256-byte pages any row of the current maps touches, rebuilt at the
// start of every cpuExec call. An access to an untouched page cannot match a
// row, so it skips the scan; any other access scans the map from its first
// row as always. The result is the scan's: only its cost changes, on the
// premise that no map row changes while the CPU runs.
uint8_t readPages[256];
uint8_t writePages[256];

constexpr bool checkTable() {
    int known = 0;
    for (const OpcodeEntry& e : opcodeTable) {
        if (e.operation == kUnknown) {
            if (e.cost != 0 || e.length != 0) return false;
            continue;
        }
        ++known;
        if (e.cost == 0 || e.length != operandLength(e.mode)) return false;
    }
    return known == 166;
}
static_assert(checkTable(), "opcode table: lengths must follow the modes, unknown entries cost nothing");

uint16_t readWord(const uint8_t* memory, uint16_t address) {
    return static_cast<uint16_t>(memory[address] | memory[static_cast<uint16_t>(address + 1)] << 8);
}

void push(CpuContext& c, uint8_t value) {
    c.memory[0x100 + c.s] = value;
    c.s = static_cast<uint8_t>(c.s - 1);
}

// Shared by cpuNmi, cpuIrq and the request that CLI and RTI take. P goes on
// the stack as it stands, B included; B is cleared only afterwards.
void interruptEntry(CpuContext& c, uint16_t vector) {
    push(c, static_cast<uint8_t>(c.pc >> 8));
    push(c, static_cast<uint8_t>(c.pc));
    push(c, c.p);
    c.pc = readWord(c.memory, vector);
    c.p = static_cast<uint8_t>((c.p & ~kFlagB) | kFlagI | kFlag5);
}

// The working state of cpuExec. It lives in one local so that the compiler
// keeps it in registers; the context sees it only at the exits and around
// handler calls. Every register is a full machine word holding its 8 or 16
// bits (no partial-register traffic); the flags are split so that each
// update is a plain store. The cycles run are budget - left.
struct Regs {
    uint8_t* memory;
    const ReadRange* readMap;
    const WriteRange* writeMap;
    uint32_t budget;
    uint32_t left;
    unsigned pc;       // 0 to $FFFF
    unsigned a, x, y;  // 0 to $FF
    unsigned s;        // 0 to $FF
    unsigned n;        // bit 7 is N
    unsigned z;        // Z is set exactly when this is 0
    unsigned v;        // 0 or kFlagV
    unsigned c;        // 0 or 1
    unsigned rest;     // B, D, I and bit 5 in their places
};

VOP_ALWAYS_INLINE uint8_t packP(const Regs& r) {
    return static_cast<uint8_t>((r.n & kFlagN) | r.v | r.rest | (r.z == 0 ? kFlagZ : 0) | r.c);
}

VOP_ALWAYS_INLINE void unpackP(Regs& r, unsigned p) {
    r.n = p;
    r.z = (p & kFlagZ) ? 0 : 1;
    r.v = p & kFlagV;
    r.c = p & kFlagC;
    r.rest = p & (kFlagB | kFlagD | kFlagI | kFlag5);
}

VOP_ALWAYS_INLINE void setNZ(Regs& r, unsigned value) {
    r.n = value;
    r.z = value;
}

void load(Regs& r) {
    r.memory = current.memory;
    r.readMap = current.readMap ? current.readMap : kNoReads;
    r.writeMap = current.writeMap ? current.writeMap : kNoWrites;
    r.pc = current.pc;
    r.a = current.a;
    r.x = current.x;
    r.y = current.y;
    r.s = current.s;
    unpackP(r, current.p);
}

// The registers go into the context; S and irqPending live there anyway but
// S is worked on here too.
VOP_ALWAYS_INLINE void storeRegisters(const Regs& r) {
    current.pc = static_cast<uint16_t>(r.pc);
    current.a = static_cast<uint8_t>(r.a);
    current.x = static_cast<uint8_t>(r.x);
    current.y = static_cast<uint8_t>(r.y);
    current.s = static_cast<uint8_t>(r.s);
    cpuCyclesLeft = r.left;
    cpuCyclesRun = r.budget - r.left;
}

void store(const Regs& r) {
    storeRegisters(r);
    current.p = packP(r);
}

// Handlers only read the context (see cpu.h), so nothing is taken back after
// the call and the registers stay where they are.
VOP_ALWAYS_INLINE void beforeHandler(const Regs& r) { storeRegisters(r); }

VOP_ALWAYS_INLINE uint8_t readData(Regs& r, unsigned address) {
    if (readPages[address >> 8]) [[unlikely]] {
        if (const ReadRange* row = mapFindRead(r.readMap, static_cast<uint16_t>(address))) {
            beforeHandler(r);
            return row->handler(static_cast<uint16_t>(address), row);
        }
    }
    return r.memory[address];
}

VOP_ALWAYS_INLINE void writeData(Regs& r, unsigned address, unsigned value) {
    if (writePages[address >> 8]) [[unlikely]] {
        if (const WriteRange* row = mapFindWrite(r.writeMap, static_cast<uint16_t>(address))) {
            beforeHandler(r);
            row->handler(static_cast<uint16_t>(address), static_cast<uint8_t>(value), row);
            return;
        }
    }
    r.memory[address] = static_cast<uint8_t>(value);
}

VOP_ALWAYS_INLINE unsigned fetch(Regs& r) {
    const unsigned byte = r.memory[r.pc];
    r.pc = (r.pc + 1) & 0xFFFF;
    return byte;
}

VOP_ALWAYS_INLINE unsigned fetchWord(Regs& r) {
    const unsigned word = readWord(r.memory, static_cast<uint16_t>(r.pc));
    r.pc = (r.pc + 2) & 0xFFFF;
    return word;
}

VOP_ALWAYS_INLINE void pushByte(Regs& r, unsigned value) {
    r.memory[0x100 + r.s] = static_cast<uint8_t>(value);
    r.s = (r.s - 1) & 0xFF;
}

VOP_ALWAYS_INLINE unsigned pullByte(Regs& r) {
    r.s = (r.s + 1) & 0xFF;
    return r.memory[0x100 + r.s];
}

// The request that waited for I to clear, taken at the end of CLI or RTI.
VOP_ALWAYS_INLINE void takeDeferredIrq(Regs& r) {
    if (!current.irqPending || (r.rest & kFlagI)) return;
    store(r);
    interruptEntry(current, kIrqVector);
    current.irqPending = 0;
    load(r);
}

// The operand address; PC passes the operand bytes before any pointer byte
// is read, so a handler already sees the next instruction's address.
template <AddressMode kMode>
VOP_ALWAYS_INLINE unsigned effectiveAddress(Regs& r) {
    if constexpr (kMode == kZp) {
        return fetch(r);
    } else if constexpr (kMode == kZpx) {
        return (fetch(r) + r.x) & 0xFF;
    } else if constexpr (kMode == kZpy) {
        return (fetch(r) + r.y) & 0xFF;
    } else if constexpr (kMode == kAbs) {
        return fetchWord(r);
    } else if constexpr (kMode == kAbx) {
        return (fetchWord(r) + r.x) & 0xFFFF;
    } else if constexpr (kMode == kAby) {
        return (fetchWord(r) + r.y) & 0xFFFF;
    } else if constexpr (kMode == kIzx) {
        const unsigned pointer = (fetch(r) + r.x) & 0xFF;
        const unsigned low = readData(r, pointer);
        const unsigned high = readData(r, (pointer + 1) & 0xFF);
        return low | high << 8;
    } else if constexpr (kMode == kIzy) {
        const unsigned pointer = fetch(r);
        const unsigned low = readData(r, pointer);
        const unsigned high = readData(r, (pointer + 1) & 0xFF);
        return ((low | high << 8) + r.y) & 0xFFFF;
    } else if constexpr (kMode == kInd) {
        const unsigned pointer = fetchWord(r);
        const unsigned low = readData(r, pointer);
        const unsigned high = readData(r, (pointer + 1) & 0xFFFF);
        return low | high << 8;
    } else {
        static_assert(kMode == kZp, "mode without an effective address");
        return 0;
    }
}

template <AddressMode kMode>
VOP_ALWAYS_INLINE unsigned readOperand(Regs& r) {
    if constexpr (kMode == kImm)
        return fetch(r);
    else
        return readData(r, effectiveAddress<kMode>(r));
}

VOP_ALWAYS_INLINE void addBinary(Regs& r, unsigned m) {
    const unsigned sum = r.a + m + r.c;
    r.v = ((~(r.a ^ m) & (r.a ^ sum)) & 0x80) >> 1;
    r.c = sum >> 8;
    r.a = sum & 0xFF;
    setNZ(r, r.a);
}

VOP_ALWAYS_INLINE void adc(Regs& r, unsigned m) {
    if (!(r.rest & kFlagD)) [[likely]] {
        addBinary(r, m);
        return;
    }
    int lo = static_cast<int>((r.a & 0x0F) + (m & 0x0F) + r.c);
    int hi = static_cast<int>((r.a >> 4) + (m >> 4));
    if (lo > 9) {
        hi += 1;
        lo += 6;
    }
    r.v = ((static_cast<unsigned>(hi) << 4) & ~(r.a ^ m) & 0x80) >> 1;
    if (hi > 9) hi += 6;
    r.a = ((static_cast<unsigned>(hi) << 4) | (static_cast<unsigned>(lo) & 0x0F)) & 0xFF;
    r.c = hi > 15 ? 1 : 0;
    setNZ(r, r.a);
}

VOP_ALWAYS_INLINE void sbc(Regs& r, unsigned m) {
    if (!(r.rest & kFlagD)) [[likely]] {
        // A - M - (1 - C) is A + not M + C, with the carry out as "no borrow".
        addBinary(r, ~m & 0xFF);
        return;
    }
    const int a = static_cast<int>(r.a), mi = static_cast<int>(m);
    const int borrow = 1 - static_cast<int>(r.c);
    const int d = a - mi - borrow;
    r.v = ((r.a ^ m) & (r.a ^ static_cast<unsigned>(d)) & 0x80) >> 1;
    int lo = (a & 0x0F) - (mi & 0x0F) - borrow;
    int hi = (a >> 4) - (mi >> 4);
    if (lo < 0) {
        lo -= 6;
        hi -= 1;
    }
    if (hi < 0) hi -= 6;
    r.a = ((static_cast<unsigned>(hi) << 4) | (static_cast<unsigned>(lo) & 0x0F)) & 0xFF;
    r.c = d >= 0 ? 1 : 0;
    setNZ(r, r.a);
}

VOP_ALWAYS_INLINE void compare(Regs& r, unsigned reg, unsigned m) {
    r.c = reg >= m ? 1 : 0;
    setNZ(r, (reg - m) & 0xFF);
}

// The read-modify-write operations on one byte.
template <Operation kOp>
VOP_ALWAYS_INLINE unsigned modify(Regs& r, unsigned m) {
    unsigned result;
    if constexpr (kOp == kAsl) {
        r.c = m >> 7;
        result = (m << 1) & 0xFF;
    } else if constexpr (kOp == kLsr) {
        r.c = m & 1;
        result = m >> 1;
    } else if constexpr (kOp == kRol) {
        result = ((m << 1) | r.c) & 0xFF;
        r.c = m >> 7;
    } else if constexpr (kOp == kRor) {
        result = (m >> 1) | (r.c << 7);
        r.c = m & 1;
    } else if constexpr (kOp == kInc) {
        result = (m + 1) & 0xFF;
    } else if constexpr (kOp == kDec) {
        result = (m - 1) & 0xFF;
    } else if constexpr (kOp == kTsb) {
        result = m | r.a;
        r.z = result;
        return result;
    } else {
        static_assert(kOp == kTrb, "not a read-modify-write operation");
        result = m & ~r.a & 0xFF;
        r.z = result;
        return result;
    }
    setNZ(r, result);
    return result;
}

template <Operation kOp>
constexpr bool isModify = kOp == kAsl || kOp == kLsr || kOp == kRol || kOp == kRor || kOp == kInc || kOp == kDec ||
                          kOp == kTsb || kOp == kTrb;

VOP_ALWAYS_INLINE void branch(Regs& r, bool taken) {
    const int offset = static_cast<int8_t>(fetch(r));
    if (taken) r.pc = (r.pc + static_cast<unsigned>(offset)) & 0xFFFF;
}

// One instruction, with PC already past the opcode; true when the loop must
// stop (an unknown opcode, PC put back on it).
template <uint8_t kOpcode>
VOP_ALWAYS_INLINE bool execute(Regs& r) {
    constexpr Operation kOp = opcodeTable[kOpcode].operation;
    constexpr AddressMode kMode = opcodeTable[kOpcode].mode;

    if constexpr (kOp == kUnknown) {
        r.pc = (r.pc - 1) & 0xFFFF;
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
    } else if constexpr (kOp == kSta) {
        const unsigned address = effectiveAddress<kMode>(r);
        writeData(r, address, r.a);
    } else if constexpr (kOp == kStx) {
        const unsigned address = effectiveAddress<kMode>(r);
        writeData(r, address, r.x);
    } else if constexpr (kOp == kSty) {
        const unsigned address = effectiveAddress<kMode>(r);
        writeData(r, address, r.y);
    } else if constexpr (kOp == kStz) {
        writeData(r, effectiveAddress<kMode>(r), 0);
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
    } else if constexpr (isModify<kOp>) {
        if constexpr (kMode == kAcc) {
            r.a = modify<kOp>(r, r.a);
        } else {
            const unsigned address = effectiveAddress<kMode>(r);
            const unsigned m = readData(r, address);
            writeData(r, address, modify<kOp>(r, m));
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
    } else if constexpr (kOp == kBra) {
        branch(r, true);
    } else if constexpr (kOp == kJmp) {
        r.pc = effectiveAddress<kMode>(r);
    } else if constexpr (kOp == kJsr) {
        const unsigned target = fetchWord(r);
        const unsigned last = (r.pc - 1) & 0xFFFF;  // the JSR's last byte
        pushByte(r, last >> 8);
        pushByte(r, last & 0xFF);
        r.pc = target;
    } else if constexpr (kOp == kRts) {
        const unsigned low = pullByte(r);
        const unsigned high = pullByte(r);
        r.pc = ((low | high << 8) + 1) & 0xFFFF;
    } else if constexpr (kOp == kRti) {
        const unsigned p = pullByte(r);
        const unsigned low = pullByte(r);
        const unsigned high = pullByte(r);
        unpackP(r, p | kFlag5);
        r.pc = low | high << 8;
        takeDeferredIrq(r);
    } else if constexpr (kOp == kBrk) {
        // The pushed address skips the byte after BRK.
        const unsigned next = (r.pc + 1) & 0xFFFF;
        pushByte(r, next >> 8);
        pushByte(r, next & 0xFF);
        r.rest |= kFlagB | kFlagI;
        pushByte(r, packP(r));
        r.pc = readWord(r.memory, kIrqVector);
    } else if constexpr (kOp == kPha) {
        pushByte(r, r.a);
    } else if constexpr (kOp == kPhx) {
        pushByte(r, r.x);
    } else if constexpr (kOp == kPhy) {
        pushByte(r, r.y);
    } else if constexpr (kOp == kPhp) {
        pushByte(r, packP(r));
    } else if constexpr (kOp == kPla) {
        r.a = pullByte(r);
        setNZ(r, r.a);
    } else if constexpr (kOp == kPlx) {
        r.x = pullByte(r);
        setNZ(r, r.x);
    } else if constexpr (kOp == kPly) {
        r.y = pullByte(r);
        setNZ(r, r.y);
    } else if constexpr (kOp == kPlp) {
        unpackP(r, pullByte(r));  // a waiting request is not taken here
    } else if constexpr (kOp == kClc) {
        r.c = 0;
    } else if constexpr (kOp == kSec) {
        r.c = 1;
    } else if constexpr (kOp == kCld) {
        r.rest &= ~unsigned{kFlagD};
    } else if constexpr (kOp == kSed) {
        r.rest |= kFlagD;
    } else if constexpr (kOp == kCli) {
        r.rest &= ~unsigned{kFlagI};
        takeDeferredIrq(r);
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
        static_assert(kOp == kNop, "operation without an implementation");
    }
    return false;
}

uint32_t stopAtUnknown(const Regs& r) {
    store(r);
    return r.pc;
}

// What the hook sees of the instruction at PC, before it runs; the cycles
// are those charged in this call before it.
void reportStep(const Regs& r, uint8_t cost, CpuTraceHook hook, void* user) {
    CpuTraceStep step;
    step.pc = static_cast<uint16_t>(r.pc);
    step.length = static_cast<uint8_t>(1 + opcodeTable[r.memory[r.pc]].length);
    for (unsigned i = 0; i < 3; ++i) step.bytes[i] = i < step.length ? r.memory[(r.pc + i) & 0xFFFF] : 0;
    step.a = static_cast<uint8_t>(r.a);
    step.x = static_cast<uint8_t>(r.x);
    step.y = static_cast<uint8_t>(r.y);
    step.p = packP(r);
    step.s = static_cast<uint8_t>(r.s);
    step.cycles = r.budget - r.left - cost;
    hook(step, user);
}

// The execution loop. The traced instance calls the hook before every
// instruction that runs; the other has no trace code at all.
// `left` of `budget` is still to run: all of it for a new run, less for one
// that goes on after a stop, whose cycles count on from where they stood.
template <bool kTraced>
uint32_t run(uint32_t budget, uint32_t left, [[maybe_unused]] CpuTraceHook hook, [[maybe_unused]] void* user) {
    cpuCyclesLeft = left;
    cpuCyclesRun = budget - left;
    // Before any context was set there is nothing to run: the budget counts as spent.
    if (!current.memory) return kCpuBudgetSpent;

    Regs r;
    load(r);
    markPages(r.readMap, readPages);
    markPages(r.writeMap, writePages);
    r.budget = budget;
    r.left = left;

    // Threaded code: every opcode's case ends in its own copy of the dispatch,
    // so each has its own indirect jump for the branch predictor to learn.
    // Labels as values are a GNU extension, which both our compilers have.
    // Unknown opcodes cost 0, so they pass the budget test whatever is left
    // and stop in their own case without being charged.
    // clang-format off
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define VOP_LABEL(n) &&opcode##n,
    static constexpr void* kCases[256] = {VOP_EACH_OPCODE(VOP_LABEL)};
#define VOP_DISPATCH()                                           \
    do {                                                         \
        const uint8_t opcode = r.memory[r.pc];                   \
        const uint8_t cost = opcodeTable[opcode].cost;           \
        if (__builtin_sub_overflow(r.left, cost, &r.left)) {     \
            r.left += cost;                                      \
            goto spent;                                          \
        }                                                        \
        if constexpr (kTraced)                                   \
            if ((!kOneLoop || hook) && cost != 0)                \
                reportStep(r, cost, hook, user);                 \
        r.pc = (r.pc + 1) & 0xFFFF;                              \
        goto *kCases[opcode];                                    \
    } while (false)
#define VOP_CASE(n)                                              \
    opcode##n:                                                   \
        if (execute<n>(r)) goto unknown;                         \
        VOP_DISPATCH();

    VOP_DISPATCH();
    VOP_EACH_OPCODE(VOP_CASE)

#undef VOP_CASE
#undef VOP_DISPATCH
#undef VOP_LABEL
#pragma GCC diagnostic pop
    // clang-format on

spent:
    store(r);
    return kCpuBudgetSpent;
unknown:
    return stopAtUnknown(r);
}
}  // namespace

uint32_t cpuGetContextSize() { return sizeof(CpuContext); }

CpuContext* cpuGetContext(CpuContext* out) {
    if (out) *out = current;
    return out;
}

void cpuSetContext(const CpuContext* context) {
    if (context) current = *context;
}

void cpuReset() {
    current.a = 0;
    current.x = 0;
    current.y = 0;
    current.irqPending = 0;
    current.s = 0xFF;
    current.p = kFlagZ | kFlag5;
    // Before any context was set there is no image to take the vector from.
    current.pc = current.memory ? readWord(current.memory, kResetVector) : 0;
}

uint32_t cpuNmi() {
    if (current.memory) interruptEntry(current, kNmiVector);
    return 0;
}

uint32_t cpuIrq() {
    if (current.p & kFlagI) {
        current.irqPending = 1;
        return 1;
    }
    current.irqPending = 0;
    if (current.memory) interruptEntry(current, kIrqVector);
    return 0;
}

uint32_t cpuExec(uint32_t budget) {
    if constexpr (kOneLoop) return run<true>(budget, budget, nullptr, nullptr);
    return run<false>(budget, budget, nullptr, nullptr);
}

uint32_t cpuExecTraced(uint32_t budget, CpuTraceHook hook, void* user) {
    if constexpr (kOneLoop) return run<true>(budget, budget, hook, user);
    return hook ? run<true>(budget, budget, hook, user) : run<false>(budget, budget, nullptr, nullptr);
}

uint32_t cpuExecContinue(CpuTraceHook hook, void* user) {
    const uint32_t budget = cpuCyclesRun + cpuCyclesLeft;
    if constexpr (kOneLoop) return run<true>(budget, cpuCyclesLeft, hook, user);
    return hook ? run<true>(budget, cpuCyclesLeft, hook, user) : run<false>(budget, cpuCyclesLeft, nullptr, nullptr);
}
