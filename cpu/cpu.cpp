#include "cpu/cpu.h"

#include <cstring>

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
constexpr ReadRange kNoReads[] = {{kMapEnd, kMapEnd, nullptr, 0}};
constexpr WriteRange kNoWrites[] = {{kMapEnd, kMapEnd, nullptr, 0}};

// Which 256-byte pages any row of the current maps touches, rebuilt at the
// start of every cpuExec call. An access to an untouched page cannot match a
// row, so it skips the scan; any other access scans the map from its first
// row as always. The result is the scan's: only its cost changes, on the
// premise that no map row changes while the CPU runs.
uint8_t readPages[256];
uint8_t writePages[256];

template <typename Range>
void markPages(const Range* map, uint8_t* pages) {
    std::memset(pages, 0, 256);
    for (; (map->low & 0xFFFF) != 0xFFFF; ++map) {
        const uint32_t low = map->low & 0xFFFF, high = map->high & 0xFFFF;
        if (low <= high) std::memset(pages + (low >> 8), 1, (high >> 8) - (low >> 8) + 1);
    }
}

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
// handler calls. The flags are split so that each update is a plain store.
struct Regs {
    uint8_t* memory;
    const ReadRange* readMap;
    const WriteRange* writeMap;
    uint32_t left;
    uint32_t run;
    uint16_t pc;
    uint8_t a, x, y, s;
    uint8_t n;     // bit 7 is N
    uint8_t z;     // Z is set exactly when this is 0
    uint8_t v;     // 0 or kFlagV
    uint8_t c;     // 0 or 1
    uint8_t rest;  // B, D, I and bit 5 in their places
};

#define VOP_ALWAYS_INLINE [[gnu::always_inline]] inline

VOP_ALWAYS_INLINE uint8_t packP(const Regs& r) {
    return static_cast<uint8_t>((r.n & kFlagN) | r.v | r.rest | (r.z == 0 ? kFlagZ : 0) | r.c);
}

VOP_ALWAYS_INLINE void unpackP(Regs& r, uint8_t p) {
    r.n = p;
    r.z = (p & kFlagZ) ? 0 : 1;
    r.v = p & kFlagV;
    r.c = p & kFlagC;
    r.rest = p & (kFlagB | kFlagD | kFlagI | kFlag5);
}

VOP_ALWAYS_INLINE void setNZ(Regs& r, uint8_t value) {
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

void store(const Regs& r) {
    current.pc = r.pc;
    current.a = r.a;
    current.x = r.x;
    current.y = r.y;
    current.s = r.s;
    current.p = packP(r);
    cpuCyclesLeft = r.left;
    cpuCyclesRun = r.run;
}

// A handler may look at the context and the counters; P there is left stale.
VOP_ALWAYS_INLINE void beforeHandler(const Regs& r) {
    current.pc = r.pc;
    current.a = r.a;
    current.x = r.x;
    current.y = r.y;
    current.s = r.s;
    cpuCyclesLeft = r.left;
    cpuCyclesRun = r.run;
}

VOP_ALWAYS_INLINE void afterHandler(Regs& r) {
    r.pc = current.pc;
    r.a = current.a;
    r.x = current.x;
    r.y = current.y;
    r.s = current.s;
}

VOP_ALWAYS_INLINE uint8_t readData(Regs& r, uint16_t address) {
    if (readPages[address >> 8]) [[unlikely]] {
        if (const ReadRange* row = mapFindRead(r.readMap, address)) {
            beforeHandler(r);
            const uint8_t value = row->handler(address, row);
            afterHandler(r);
            return value;
        }
    }
    return r.memory[address];
}

VOP_ALWAYS_INLINE void writeData(Regs& r, uint16_t address, uint8_t value) {
    if (writePages[address >> 8]) [[unlikely]] {
        if (const WriteRange* row = mapFindWrite(r.writeMap, address)) {
            beforeHandler(r);
            row->handler(address, value, row);
            afterHandler(r);
            return;
        }
    }
    r.memory[address] = value;
}

VOP_ALWAYS_INLINE uint8_t fetch(Regs& r) { return r.memory[r.pc++]; }

VOP_ALWAYS_INLINE uint16_t fetchWord(Regs& r) {
    const uint16_t word = readWord(r.memory, r.pc);
    r.pc = static_cast<uint16_t>(r.pc + 2);
    return word;
}

VOP_ALWAYS_INLINE void pushByte(Regs& r, uint8_t value) {
    r.memory[0x100 + r.s] = value;
    r.s = static_cast<uint8_t>(r.s - 1);
}

VOP_ALWAYS_INLINE uint8_t pullByte(Regs& r) {
    r.s = static_cast<uint8_t>(r.s + 1);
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
VOP_ALWAYS_INLINE uint16_t effectiveAddress(Regs& r) {
    if constexpr (kMode == kZp) {
        return fetch(r);
    } else if constexpr (kMode == kZpx) {
        return static_cast<uint8_t>(fetch(r) + r.x);
    } else if constexpr (kMode == kZpy) {
        return static_cast<uint8_t>(fetch(r) + r.y);
    } else if constexpr (kMode == kAbs) {
        return fetchWord(r);
    } else if constexpr (kMode == kAbx) {
        return static_cast<uint16_t>(fetchWord(r) + r.x);
    } else if constexpr (kMode == kAby) {
        return static_cast<uint16_t>(fetchWord(r) + r.y);
    } else if constexpr (kMode == kIzx) {
        const uint8_t pointer = static_cast<uint8_t>(fetch(r) + r.x);
        const uint8_t low = readData(r, pointer);
        const uint8_t high = readData(r, static_cast<uint8_t>(pointer + 1));
        return static_cast<uint16_t>(low | high << 8);
    } else if constexpr (kMode == kIzy) {
        const uint8_t pointer = fetch(r);
        const uint8_t low = readData(r, pointer);
        const uint8_t high = readData(r, static_cast<uint8_t>(pointer + 1));
        return static_cast<uint16_t>((low | high << 8) + r.y);
    } else if constexpr (kMode == kInd) {
        const uint16_t pointer = fetchWord(r);
        const uint8_t low = readData(r, pointer);
        const uint8_t high = readData(r, static_cast<uint16_t>(pointer + 1));
        return static_cast<uint16_t>(low | high << 8);
    } else {
        static_assert(kMode == kZp, "mode without an effective address");
        return 0;
    }
}

template <AddressMode kMode>
VOP_ALWAYS_INLINE uint8_t readOperand(Regs& r) {
    if constexpr (kMode == kImm)
        return fetch(r);
    else
        return readData(r, effectiveAddress<kMode>(r));
}

VOP_ALWAYS_INLINE void addBinary(Regs& r, uint8_t m) {
    const unsigned sum = r.a + m + r.c;
    r.v = static_cast<uint8_t>(((~(r.a ^ m) & (r.a ^ sum)) & 0x80) >> 1);
    r.c = static_cast<uint8_t>(sum >> 8);
    r.a = static_cast<uint8_t>(sum);
    setNZ(r, r.a);
}

VOP_ALWAYS_INLINE void adc(Regs& r, uint8_t m) {
    if (!(r.rest & kFlagD)) [[likely]] {
        addBinary(r, m);
        return;
    }
    int lo = (r.a & 0x0F) + (m & 0x0F) + r.c;
    int hi = (r.a >> 4) + (m >> 4);
    if (lo > 9) {
        hi += 1;
        lo += 6;
    }
    r.v = static_cast<uint8_t>(((static_cast<unsigned>(hi) << 4) & ~(r.a ^ m) & 0x80) >> 1);
    if (hi > 9) hi += 6;
    r.a = static_cast<uint8_t>((static_cast<unsigned>(hi) << 4) | (lo & 0x0F));
    r.c = hi > 15 ? 1 : 0;
    setNZ(r, r.a);
}

VOP_ALWAYS_INLINE void sbc(Regs& r, uint8_t m) {
    if (!(r.rest & kFlagD)) [[likely]] {
        // A - M - (1 - C) is A + not M + C, with the carry out as "no borrow".
        addBinary(r, static_cast<uint8_t>(~m));
        return;
    }
    const int borrow = 1 - r.c;
    const int d = r.a - m - borrow;
    r.v = static_cast<uint8_t>(((r.a ^ m) & (r.a ^ static_cast<uint8_t>(d)) & 0x80) >> 1);
    int lo = (r.a & 0x0F) - (m & 0x0F) - borrow;
    int hi = (r.a >> 4) - (m >> 4);
    if (lo < 0) {
        lo -= 6;
        hi -= 1;
    }
    if (hi < 0) hi -= 6;
    r.a = static_cast<uint8_t>((static_cast<unsigned>(hi) << 4) | (static_cast<unsigned>(lo) & 0x0F));
    r.c = d >= 0 ? 1 : 0;
    setNZ(r, r.a);
}

VOP_ALWAYS_INLINE void compare(Regs& r, uint8_t reg, uint8_t m) {
    r.c = reg >= m ? 1 : 0;
    setNZ(r, static_cast<uint8_t>(reg - m));
}

// The read-modify-write operations on one byte.
template <Operation kOp>
VOP_ALWAYS_INLINE uint8_t modify(Regs& r, uint8_t m) {
    uint8_t result;
    if constexpr (kOp == kAsl) {
        r.c = m >> 7;
        result = static_cast<uint8_t>(m << 1);
    } else if constexpr (kOp == kLsr) {
        r.c = m & 1;
        result = m >> 1;
    } else if constexpr (kOp == kRol) {
        result = static_cast<uint8_t>(m << 1 | r.c);
        r.c = m >> 7;
    } else if constexpr (kOp == kRor) {
        result = static_cast<uint8_t>(m >> 1 | r.c << 7);
        r.c = m & 1;
    } else if constexpr (kOp == kInc) {
        result = static_cast<uint8_t>(m + 1);
    } else if constexpr (kOp == kDec) {
        result = static_cast<uint8_t>(m - 1);
    } else if constexpr (kOp == kTsb) {
        result = m | r.a;
        r.z = result;
        return result;
    } else {
        static_assert(kOp == kTrb, "not a read-modify-write operation");
        result = m & static_cast<uint8_t>(~r.a);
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
    const int8_t offset = static_cast<int8_t>(fetch(r));
    if (taken) r.pc = static_cast<uint16_t>(r.pc + offset);
}

// One instruction, with PC already past the opcode; true when the loop must
// stop (an unknown opcode, PC put back on it).
template <uint8_t kOpcode>
VOP_ALWAYS_INLINE bool execute(Regs& r) {
    constexpr Operation kOp = opcodeTable[kOpcode].operation;
    constexpr AddressMode kMode = opcodeTable[kOpcode].mode;

    if constexpr (kOp == kUnknown) {
        r.pc = static_cast<uint16_t>(r.pc - 1);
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
        const uint16_t address = effectiveAddress<kMode>(r);
        writeData(r, address, r.a);
    } else if constexpr (kOp == kStx) {
        const uint16_t address = effectiveAddress<kMode>(r);
        writeData(r, address, r.x);
    } else if constexpr (kOp == kSty) {
        const uint16_t address = effectiveAddress<kMode>(r);
        writeData(r, address, r.y);
    } else if constexpr (kOp == kStz) {
        writeData(r, effectiveAddress<kMode>(r), 0);
    } else if constexpr (kOp == kOra) {
        const uint8_t m = readOperand<kMode>(r);
        r.a |= m;
        setNZ(r, r.a);
    } else if constexpr (kOp == kAnd) {
        const uint8_t m = readOperand<kMode>(r);
        r.a &= m;
        setNZ(r, r.a);
    } else if constexpr (kOp == kEor) {
        const uint8_t m = readOperand<kMode>(r);
        r.a ^= m;
        setNZ(r, r.a);
    } else if constexpr (kOp == kAdc) {
        adc(r, readOperand<kMode>(r));
    } else if constexpr (kOp == kSbc) {
        sbc(r, readOperand<kMode>(r));
    } else if constexpr (kOp == kCmp) {
        const uint8_t m = readOperand<kMode>(r);
        compare(r, r.a, m);
    } else if constexpr (kOp == kCpx) {
        const uint8_t m = readOperand<kMode>(r);
        compare(r, r.x, m);
    } else if constexpr (kOp == kCpy) {
        const uint8_t m = readOperand<kMode>(r);
        compare(r, r.y, m);
    } else if constexpr (kOp == kBit) {
        const uint8_t m = readOperand<kMode>(r);
        r.z = r.a & m;
        r.n = m;
        r.v = m & kFlagV;
    } else if constexpr (isModify<kOp>) {
        if constexpr (kMode == kAcc) {
            r.a = modify<kOp>(r, r.a);
        } else {
            const uint16_t address = effectiveAddress<kMode>(r);
            const uint8_t m = readData(r, address);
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
        const uint16_t target = fetchWord(r);
        const uint16_t last = static_cast<uint16_t>(r.pc - 1);  // the JSR's last byte
        pushByte(r, static_cast<uint8_t>(last >> 8));
        pushByte(r, static_cast<uint8_t>(last));
        r.pc = target;
    } else if constexpr (kOp == kRts) {
        const uint8_t low = pullByte(r);
        const uint8_t high = pullByte(r);
        r.pc = static_cast<uint16_t>((low | high << 8) + 1);
    } else if constexpr (kOp == kRti) {
        const uint8_t p = pullByte(r);
        const uint8_t low = pullByte(r);
        const uint8_t high = pullByte(r);
        unpackP(r, p | kFlag5);
        r.pc = static_cast<uint16_t>(low | high << 8);
        takeDeferredIrq(r);
    } else if constexpr (kOp == kBrk) {
        // The pushed address skips the byte after BRK.
        const uint16_t next = static_cast<uint16_t>(r.pc + 1);
        pushByte(r, static_cast<uint8_t>(next >> 8));
        pushByte(r, static_cast<uint8_t>(next));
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
        r.rest &= static_cast<uint8_t>(~kFlagD);
    } else if constexpr (kOp == kSed) {
        r.rest |= kFlagD;
    } else if constexpr (kOp == kCli) {
        r.rest &= static_cast<uint8_t>(~kFlagI);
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
        setNZ(r, ++r.x);
    } else if constexpr (kOp == kIny) {
        setNZ(r, ++r.y);
    } else if constexpr (kOp == kDex) {
        setNZ(r, --r.x);
    } else if constexpr (kOp == kDey) {
        setNZ(r, --r.y);
    } else {
        static_assert(kOp == kNop, "operation without an implementation");
    }
    return false;
}

uint32_t stopAtUnknown(const Regs& r) {
    store(r);
    return r.pc;
}

}  // namespace

void cpuInit() {}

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
    cpuCyclesLeft = budget;
    cpuCyclesRun = 0;
    // Before any context was set there is nothing to run: the budget counts as spent.
    if (!current.memory) return kCpuBudgetSpent;

    Regs r;
    load(r);
    markPages(r.readMap, readPages);
    markPages(r.writeMap, writePages);
    r.left = budget;
    r.run = 0;
    for (;;) {
        const uint8_t opcode = r.memory[r.pc];
        // Unknown opcodes cost 0, so they pass this test whatever the budget
        // and stop in their own case below without being charged.
        const uint8_t cost = opcodeTable[opcode].cost;
        if (cost > r.left) [[unlikely]] {
            store(r);
            return kCpuBudgetSpent;
        }
        r.left -= cost;
        r.run += cost;
        r.pc = static_cast<uint16_t>(r.pc + 1);
        bool stop = false;
        // One case per opcode, each generated from its table entry.
        switch (opcode) {
// clang-format off
#define VOP_OPCODE(n)                           \
    case n:                                     \
        stop = execute<n>(r);                   \
        break;
#define VOP_OPCODE_ROW(h)                                                                                  \
    VOP_OPCODE(h + 0x0) VOP_OPCODE(h + 0x1) VOP_OPCODE(h + 0x2) VOP_OPCODE(h + 0x3) VOP_OPCODE(h + 0x4)    \
    VOP_OPCODE(h + 0x5) VOP_OPCODE(h + 0x6) VOP_OPCODE(h + 0x7) VOP_OPCODE(h + 0x8) VOP_OPCODE(h + 0x9)    \
    VOP_OPCODE(h + 0xA) VOP_OPCODE(h + 0xB) VOP_OPCODE(h + 0xC) VOP_OPCODE(h + 0xD) VOP_OPCODE(h + 0xE)    \
    VOP_OPCODE(h + 0xF)
            VOP_OPCODE_ROW(0x00) VOP_OPCODE_ROW(0x10) VOP_OPCODE_ROW(0x20) VOP_OPCODE_ROW(0x30)
            VOP_OPCODE_ROW(0x40) VOP_OPCODE_ROW(0x50) VOP_OPCODE_ROW(0x60) VOP_OPCODE_ROW(0x70)
            VOP_OPCODE_ROW(0x80) VOP_OPCODE_ROW(0x90) VOP_OPCODE_ROW(0xA0) VOP_OPCODE_ROW(0xB0)
            VOP_OPCODE_ROW(0xC0) VOP_OPCODE_ROW(0xD0) VOP_OPCODE_ROW(0xE0) VOP_OPCODE_ROW(0xF0)
#undef VOP_OPCODE_ROW
#undef VOP_OPCODE
            // clang-format on
        }
        if (stop) [[unlikely]]
            return stopAtUnknown(r);
    }
}
