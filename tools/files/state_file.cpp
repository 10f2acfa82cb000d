#include "tools/files/state_file.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "driver/files.h"
#include "driver/machine.h"
#include "driver/snapshot.h"
#include "tools/files/output_file.h"

namespace {

constexpr char kMagic[8] = {'V', 'O', 'P', 'S', 'T', 'A', 'T', 'E'};
constexpr size_t kHeaderBytes = 36;
constexpr size_t kTrailerBytes = 4;

// The fields below are written one by one: a field added to these structs
// must be added there, and the version raised.
static_assert(sizeof(PpuState) == 16672, "PpuState changed: add its field to eachField and raise the version");
static_assert(sizeof(ControllerPort) == 8, "ControllerPort changed: add its field to eachField and raise the version");
static_assert(sizeof(ConsoleCpuState) == 56, "ConsoleCpuState changed: add its field to eachField");
static_assert(sizeof(ConsolePpuState) == 120, "ConsolePpuState changed: add its field to eachField");
static_assert(sizeof(ConsoleApuState) == 360, "ConsoleApuState changed: add its field to eachField");

uint32_t crcOf(const uint8_t* bytes, size_t size) { return uint32_t(crc32_z(crc32_z(0, nullptr, 0), bytes, size)); }

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Writer {
    std::vector<uint8_t>& out;
    void u8(const uint8_t& v) { out.push_back(v); }
    void u16(const uint16_t& v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    void u32(const uint32_t& v) { put32(out, v); }
    void u64(const uint64_t& v) {
        put32(out, uint32_t(v));
        put32(out, uint32_t(v >> 32));
    }
    void i64(const int64_t& v) { u64(uint64_t(v)); }
    void i32(const int32_t& v) { put32(out, uint32_t(v)); }
    void f32(const float& v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        put32(out, bits);
    }
    void bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
};

// Reads a payload whose size was checked against the depth beforehand.
struct Reader {
    const uint8_t* at;
    void u8(uint8_t& v) { v = *at++; }
    void u16(uint16_t& v) {
        v = uint16_t(at[0] | at[1] << 8);
        at += 2;
    }
    void u32(uint32_t& v) {
        v = get32(at);
        at += 4;
    }
    void u64(uint64_t& v) {
        v = get32(at) | uint64_t(get32(at + 4)) << 32;
        at += 8;
    }
    void i64(int64_t& v) {
        uint64_t u = 0;
        u64(u);
        v = int64_t(u);
    }
    void i32(int32_t& v) {
        v = int32_t(get32(at));
        at += 4;
    }
    void f32(float& v) {
        const uint32_t bits = get32(at);
        std::memcpy(&v, &bits, sizeof v);
        at += 4;
    }
    void bytes(uint8_t* p, size_t n) {
        std::memcpy(p, at, n);
        at += n;
    }
};

// The console's APU, last in the payload: the console machine's files from
// before it end where it begins.
template <typename Apu, typename Visit>
void eachApuField(Apu& a, Visit& v) {
    for (auto& p : a.pulse) {
        v.u16(p.period);
        v.u16(p.target);
        v.i64(p.next);
        for (auto* b : {&p.control, &p.sweep, &p.enabled, &p.length, &p.step, &p.envelopeStart, &p.envelopeDivider,
                        &p.envelopeDecay, &p.sweepDivider, &p.sweepReload})
            v.u8(*b);
    }
    for (auto* c : {&a.done, &a.frameStart, &a.frameReset, &a.triangleNext, &a.noiseNext, &a.dmcNext, &a.dmaAt})
        v.i64(*c);
    for (auto* w : {&a.triangleTimer, &a.noiseShift, &a.dmcAddress, &a.dmcBytes, &a.dmcCurrent, &a.dmcLength})
        v.u16(*w);
    for (auto* b : {&a.triangleControl,
                    &a.triangleLength,
                    &a.triangleLinear,
                    &a.triangleReload,
                    &a.triangleStep,
                    &a.triangleEnabled,
                    &a.noiseControl,
                    &a.noisePeriod,
                    &a.noiseLength,
                    &a.noiseEnabled,
                    &a.noiseEnvelopeStart,
                    &a.noiseEnvelopeDivider,
                    &a.noiseEnvelopeDecay,
                    &a.dmcControl,
                    &a.dmcLevel,
                    &a.dmcShift,
                    &a.dmcBits,
                    &a.dmcBuffer,
                    &a.dmcBufferFull,
                    &a.dmcSilent,
                    &a.dmcIrq,
                    &a.frameMode,
                    &a.frameInhibit,
                    &a.frameIrq,
                    &a.frameLast,
                    &a.pendingMode,
                    &a.sampling})
        v.u8(*b);
    for (auto* f : {&a.mixed, &a.sum, &a.highPass90, &a.highPass90In, &a.highPass440, &a.highPass440In, &a.lowPass})
        v.f32(*f);
    v.i64(a.firstPending);
    for (auto& f : a.pending) v.f32(f);
}

// The payload's fields in their order; the pictures' sizes follow the depth
// of the header, which the snapshot's display holds by then.
template <typename Snapshot, typename Visit>
void eachField(Snapshot& s, Visit& v, bool withApu = true) {
    v.u8(s.a);
    v.u8(s.x);
    v.u8(s.y);
    v.u8(s.p);
    v.u8(s.s);
    v.u16(s.pc);
    v.u8(s.irqPending);
    v.u32(s.cyclesLeft);
    v.u32(s.cyclesRun);
    v.i32(s.inFrame);
    v.bytes(s.memory, sizeof s.memory);
    v.bytes(s.programWindow, sizeof s.programWindow);
    v.bytes(s.characterMemory, sizeof s.characterMemory);
    auto& q = s.ppu;
    v.bytes(q.ppuRegs, sizeof q.ppuRegs);
    v.u16(q.vramAddress);
    v.u16(q.addressHigh);
    v.i32(q.scrollToggle);
    v.u8(q.scrollX);
    v.u8(q.scrollY);
    v.u8(q.readBuffer);
    v.u8(q.mirroring);
    v.u8(q.patternDirty);
    v.i32(q.lastScanline);
    v.i32(q.splitStart);
    v.bytes(q.oam, sizeof q.oam);
    v.bytes(q.ppuMemory, sizeof q.ppuMemory);
    v.bytes(&s.patternCache[0][0], sizeof s.patternCache);
    for (auto& port : s.ports) {
        v.u8(port.armed);
        v.u8(port.strobeHigh);
        v.u8(port.readCount);
        v.u32(port.useJoystick);
    }
    v.bytes(s.keys, sizeof s.keys);
    v.bytes(s.sound, sizeof s.sound);
    v.u32(s.display.presentCount);
    v.bytes(s.display.surface.data(), s.display.surface.size());
    v.bytes(s.display.presented.data(), s.display.presented.size());
    // The console machine's own parts, after all VopNES's machine has (whose
    // files stay as they were).
    if (s.machine != kConsoleMachine.tag) return;
    auto& c = s.consoleCpu;
    v.u64(c.cycles);
    v.u32(c.carry);
    v.u32(c.nmiAt);
    for (auto& at : c.irqAt) v.u32(at);
    v.u8(c.nmiNoticed);
    v.u8(c.irqLine);
    v.u8(c.interruptDue);
    v.u8(c.dataBus);
    auto& d = s.consolePpu;
    v.i64(d.frameStart);
    v.i64(d.done);
    v.i64(d.sprite0Dot);
    v.i64(d.overflowDot);
    for (auto& at : d.latchSet) v.i64(at);
    v.u64(d.frames);
    v.u16(d.v);
    v.u16(d.t);
    v.u8(d.x);
    v.u8(d.w);
    v.u8(d.latch);
    v.u8(d.oddFrame);
    v.u8(d.skipped);
    v.u8(d.resetting);
    v.u8(d.vblankSuppressed);
    v.u8(d.chrRam);
    v.u8(d.frameControl);
    v.u8(d.frameMask);
    v.u8(d.frameScrollX);
    v.u8(d.frameScrollY);
    if (withApu) eachApuField(s.consoleApu, v);
}

// The payload's size at a depth, by writing an empty snapshot's fields.
size_t payloadBytes(uint16_t depth, uint8_t machine, bool withApu = true) {
    struct Counter {
        size_t n = 0;
        void u8(const uint8_t&) { n += 1; }
        void u16(const uint16_t&) { n += 2; }
        void u32(const uint32_t&) { n += 4; }
        void u64(const uint64_t&) { n += 8; }
        void i64(const int64_t&) { n += 8; }
        void i32(const int32_t&) { n += 4; }
        void f32(const float&) { n += 4; }
        void bytes(const uint8_t*, size_t size) { n += size; }
    } counter;
    MachineSnapshot empty;
    empty.machine = machine;
    eachField(empty, counter, withApu);
    return counter.n + 2 * memoryDisplayFrameBytes(depth);
}

// File names as the tool's other messages give them.
std::string named(const std::string& name) { return "'" + name + "'"; }

bool knownDepth(uint16_t depth) { return depth == 0 || depth == 8 || depth == 16 || depth == 24 || depth == 32; }

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Values the machine could not have held; some would take it past its
// memories. Empty when every field is one it can hold.
std::string impossibleField(const MachineSnapshot& s) {
    const struct {
        bool bad;
        const char* what;
    } checks[] = {
        {s.ppu.vramAddress > 0x3FFF, "a PPU address past $3FFF"},
        {(s.ppu.addressHigh & ~0x3F00) != 0, "a first $2006 write of more than 6 bits"},
        {s.ppu.ppuRegs[6] > 1, "a $2006 write flag other than 0 or 1"},
        {s.ppu.scrollToggle != 0 && s.ppu.scrollToggle != 1, "a $2005 toggle other than 0 or 1"},
        {s.ppu.mirroring > 1, "a mirroring other than 0 or 1"},
        {s.ppu.patternDirty > 1, "a pattern flag other than 0 or 1"},
        {s.inFrame != 0 && s.inFrame != 1, "a frame flag other than 0 or 1"},
        {s.irqPending > 1, "an interrupt request other than 0 or 1"},
        {s.ports[0].armed > 1 || s.ports[1].armed > 1, "a port's armed flag other than 0 or 1"},
        {s.ports[0].strobeHigh > 1 || s.ports[1].strobeHigh > 1, "a port's strobe flag other than 0 or 1"},
        {s.ports[0].useJoystick > 1 || s.ports[1].useJoystick > 1, "a port's device other than 0 or 1"},
    };
    for (const auto& c : checks)
        if (c.bad) return c.what;
    if (s.machine == kConsoleMachine.tag)
        if (const char* apu = consoleApuStateFault(s.consoleApu)) return apu;
    for (const auto& plane : s.patternCache)
        for (const uint8_t pixel : plane)
            if (pixel > 3) return "a pattern pixel past 3";
    return "";
}

}  // namespace

std::vector<uint8_t> stateFileEncode(const MachineSnapshot& snapshot, uint32_t frame, const StateImage& image) {
    std::vector<uint8_t> payload;
    payload.reserve(payloadBytes(snapshot.display.depth, snapshot.machine));
    Writer writer{payload};
    eachField(snapshot, writer);
    uLongf packedSize = compressBound(uLong(payload.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, payload.data(), uLong(payload.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    put32(out, kStateFileVersion);
    put32(out, crcOf(image.bytes, image.size));
    put32(out, uint32_t(image.size));
    put32(out, frame);
    // The depth, the machine's tag (0 for VopNES's, as in the files before
    // the console's) and a byte of 0.
    put32(out, snapshot.display.depth | uint32_t(snapshot.machine) << 16);
    put32(out, uint32_t(payload.size()));
    put32(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    put32(out, crcOf(out.data(), out.size()));
    return out;
}

bool stateFileDecode(const uint8_t* bytes, size_t size, const std::string& name, const StateImage& image,
                     MachineSnapshot& out, uint32_t& frame, std::string& error) {
    const std::string file = "state file " + named(name);
    auto refuse = [&](const std::string& why) {
        error = file + " " + why;
        return false;
    };
    if (size == 0) return refuse("is empty");
    if (size < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return refuse("is not a VopNES state file");
    if (size < kHeaderBytes + kTrailerBytes)
        return refuse("is cut short: " + std::to_string(size) + " bytes, less than its header");
    // Before anything else is trusted: another version may be laid out otherwise.
    const uint32_t version = get32(bytes + 8);
    if (version != kStateFileVersion)
        return refuse("is of version " + std::to_string(version) + "; this vopframes reads version " +
                      std::to_string(kStateFileVersion) + " only");
    const uint32_t packedSize = get32(bytes + 32);
    if (uint64_t(size) != kHeaderBytes + uint64_t(packedSize) + kTrailerBytes)
        return refuse("is " + std::to_string(size) + " bytes, and its header says " +
                      std::to_string(kHeaderBytes + uint64_t(packedSize) + kTrailerBytes) + ": cut short or damaged");
    const uint32_t stored = get32(bytes + size - kTrailerBytes);
    const uint32_t actual = crcOf(bytes, size - kTrailerBytes);
    if (stored != actual)
        return refuse("is damaged: its CRC-32 says " + hex32(stored) + ", its bytes give " + hex32(actual));
    const uint32_t imageCrc = get32(bytes + 12), imageSize = get32(bytes + 16);
    if (imageCrc != crcOf(image.bytes, image.size) || imageSize != image.size)
        return refuse("was saved from another image (CRC-32 " + hex32(imageCrc) + ", " + std::to_string(imageSize) +
                      " bytes), not from " + named(*image.name) + " (CRC-32 " + hex32(crcOf(image.bytes, image.size)) +
                      ", " + std::to_string(image.size) + " bytes)");
    frame = get32(bytes + 20);
    const uint32_t depthWord = get32(bytes + 24) & 0xFF00FFFF;
    if (depthWord > 0xFFFF || !knownDepth(uint16_t(depthWord)))
        return refuse("is malformed: a display depth of " + std::to_string(depthWord));
    const uint16_t depth = uint16_t(depthWord);
    const uint8_t tag = bytes[26];
    const Machine* saver = nullptr;
    for (const Machine* m : {&kVopMachine, &kConsoleMachine})
        if (m->tag == tag) saver = m;
    if (!saver) return refuse("is malformed: a machine numbered " + std::to_string(tag));
    if (saver != currentMachine)
        return refuse(std::string("was saved by the ") + saver->name + " machine; this run is on the " +
                      currentMachine->name + " machine (--machine " + saver->name + " loads it)");
    out.machine = tag;
    const size_t expected = payloadBytes(depth, tag);
    // Decided here: such a file cannot be run on (its machine has no APU
    // state), so it is refused by name rather than as a malformed one.
    if (tag == kConsoleMachine.tag && get32(bytes + 28) == payloadBytes(depth, tag, false))
        return refuse(
            "was saved by a vopframes whose console machine had no APU yet; this one cannot load it (save "
            "the state again with it)");
    if (get32(bytes + 28) != expected)
        return refuse("is malformed: " + std::to_string(get32(bytes + 28)) + " bytes of machine at depth " +
                      std::to_string(depth) + ", where there are " + std::to_string(expected));

    std::vector<uint8_t> payload(expected);
    uLongf got = uLongf(expected);
    if (uncompress(payload.data(), &got, bytes + kHeaderBytes, packedSize) != Z_OK || got != expected)
        return refuse("is malformed: its machine does not unpack to " + std::to_string(expected) + " bytes");
    out.display.depth = depth;
    out.display.surface.resize(memoryDisplayFrameBytes(depth));
    out.display.presented.resize(memoryDisplayFrameBytes(depth));
    Reader reader{payload.data()};
    eachField(out, reader);
    if (const std::string field = impossibleField(out); !field.empty()) return refuse("is malformed: " + field);
    return true;
}

bool stateFileRead(const std::string& path, const StateImage& image, MachineSnapshot& out, uint32_t& frame,
                   std::string& error, bool& unreadable) {
    std::string text;
    int readError = 0;
    unreadable = false;
    if (!fileReadWhole(path.c_str(), kStateFileLimit, text, &readError)) {
        if (readError == kFileTooLarge) {
            error = "state file " + named(path) + " is larger than any state file (" + std::to_string(kStateFileLimit) +
                    " bytes at most)";
            return false;
        }
        unreadable = true;
        error = "cannot read state file " + named(path) + ": " + fileErrorText(readError);
        return false;
    }
    return stateFileDecode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), path, image, out, frame, error);
}

bool stateFileWrite(const std::string& path, const MachineSnapshot& snapshot, uint32_t frame, const StateImage& image,
                    std::string& error) {
    const std::vector<uint8_t> bytes = stateFileEncode(snapshot, frame, image);
    std::string why = "the machine could not be compressed";
    if (!bytes.empty() && outputWriteWhole(path, kOutputGiven, bytes.data(), bytes.size(), why)) return true;
    error = "cannot write state file " + named(path) + ": " + why;
    return false;
}
