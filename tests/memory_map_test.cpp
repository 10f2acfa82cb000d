/*
 * Checks that CPU reads, writes and peeks reach the right device at each address, and what those
 * accesses leave behind. The devices are globals, so a test first puts them in a known state,
 * makes one or more accesses, then judges from the returned byte and the changed globals who
 * answered. One fixture fills each device with its own marker byte for probing range edges and
 * comparing peeks with real reads; the other starts from zeroed storage and checks where written
 * values end up. Both allocate the program ROM buffer before each test and free it afterwards,
 * since the map reaches it through a global pointer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "input/input.h"
#include "memory/cartridge.h"
#include "memory/memory_map.h"
#include "ppu/ppu.h"
#include "sound/latch.h"

namespace {

// The lookup takes only the low 16 bits and the first matching row.
TEST(MemoryMapLookup, FirstMatchOnLow16Bits) {
    // Static because the member functions of a local struct cannot use the enclosing function's
    // automatic variables.
    static int hits[3];
    struct H {
        static uint8_t a(uint16_t, const ReadRange*) { return ++hits[0], 1; }
        static uint8_t b(uint16_t, const ReadRange*) { return ++hits[1], 2; }
        static uint8_t c(uint16_t, const ReadRange*) { return ++hits[2], 3; }
    };
    const ReadRange map[] = {
        {0x10100, 0x101FF, H::a, 0},                            // high bits ignored: $0100-$01FF
        {0x0150, 0x0150, H::b, 0},                              // shadowed by the row above
        {0x0200, 0x0200, H::c, 0},   {0x1FFFF, 0, nullptr, 0},  // low 16 bits $FFFF end the map
        {0x0300, 0x0300, H::a, 0},                              // never reached
    };
    // Comparing row pointers shows which row matched: $0150 lies inside both of the first two
    // rows, and row 0 must win.
    EXPECT_EQ(mapFindRead(map, 0x0150), &map[0]);
    EXPECT_EQ(mapFindRead(map, 0x0200), &map[2]);
    EXPECT_EQ(mapFindRead(map, 0x0300), nullptr);
    EXPECT_EQ(mapFindRead(map, 0x00FF), nullptr);
}

// ---- which device answers where ----

enum Device { kNobody, kMemory, kPpu, kOamDma, kPort1, kPort2, kPortStrobe, kSound, kCartridge, kSeveral };

// Indexed by the enum value, so the names must stay in the order of Device.
const char* deviceName(Device d) {
    static const char* const kNames[] = {"nobody", "cpuMemory",   "PPU registers", "sprite DMA", "port 1",
                                         "port 2", "port strobe", "sound latch",   "cartridge",  "several devices"};
    return kNames[d];
}

// Every device in a state that shows whether it was reached: the PPU's
// scanline latch out of range, both ports armed with no read yet, each
// sound slot and the program ROM holding bytes no other device gives, and
// the image a byte of its own.
constexpr uint8_t kMemoryByte = 0xC1;
constexpr uint8_t kCartridgeByte = 0xA7;
constexpr uint8_t kDmaSourceByte = 0xD5;
constexpr int32_t kUntouched = -1;
// Depends on the low four bits alone, as the sound slots do: $4013 gives 0x53, and $4003 would
// give the same. The results, 0x50 to 0x5F, overlap none of the marker bytes.
uint8_t soundByte(uint16_t address) { return static_cast<uint8_t>(0x50 + (address & 0x0F)); }

// Finds out which device answered an access by marking all of them beforehand and looking for the
// traces afterwards.
class MemoryMapDevices : public ::testing::Test {
protected:
    void SetUp() override {
        prgRom = new uint8_t[0x8000];
        std::memset(keyState, 0, sizeof keyState);
        cpuCyclesRun = 0;
    }
    void TearDown() override {
        delete[] prgRom;
        // Null again, so that nothing run later follows a pointer to the freed buffer.
        prgRom = nullptr;
    }

    // Must run before every single access, because the traces of an earlier one would count as a
    // second answer. Page 1 does not hold the memory marker, so an address in $0100-$01FF cannot
    // be probed with reader or writer.
    static void prepare() {
        std::memset(cpuMemory, kMemoryByte, sizeof cpuMemory);
        std::memset(cpuMemory + 0x0100, kDmaSourceByte, 0x100);  // what DMA of page 1 copies
        std::memset(prgRom, kCartridgeByte, 0x8000);
        for (uint16_t slot = 0; slot < 16; ++slot) soundRegs[slot] = soundByte(slot);
        for (ControllerPort& p : controllerPorts) p = ControllerPort{1, 0, 0, 0};
        std::memset(ppu.ppuRegs, 0, sizeof ppu.ppuRegs);
        std::memset(ppu.oam, 0, sizeof ppu.oam);
        ppu.lastScanline = kUntouched;
        ppu.vramAddress = 0x2000;
        ppu.readBuffer = 0;
        ppu.scrollToggle = 1;  // a $2005 write would be the second of a pair: no split
    }

    // Two traces become kSeveral instead of the first one found, so an access that leaks into a
    // second device fails the comparison.
    static Device only(const std::vector<Device>& answered) {
        if (answered.empty()) return kNobody;
        return answered.size() == 1 ? answered[0] : kSeveral;
    }

    // The PPU and the ports are recognised by state that a read changes, the other devices by the
    // byte they return.
    static Device reader(uint16_t address) {
        prepare();
        const uint8_t value = cpuMapRead(address);
        std::vector<Device> answered;
        if (ppu.lastScanline != kUntouched) answered.push_back(kPpu);
        if (controllerPorts[0].readCount) answered.push_back(kPort1);
        if (controllerPorts[1].readCount) answered.push_back(kPort2);
        if (value == soundByte(address)) answered.push_back(kSound);
        if (value == kCartridgeByte) answered.push_back(kCartridge);
        if (value == kMemoryByte) answered.push_back(kMemory);
        return only(answered);
    }

    // The byte 1 both strobes the ports and starts a DMA from page 1.
    static Device writer(uint16_t address) {
        prepare();
        cpuMapWrite(address, 1);
        std::vector<Device> answered;
        if (ppu.lastScanline != kUntouched) answered.push_back(kPpu);
        if (ppu.oam[0] == kDmaSourceByte) answered.push_back(kOamDma);
        if (controllerPorts[0].strobeHigh || controllerPorts[1].strobeHigh) answered.push_back(kPortStrobe);
        // The written 1 is never a sound marker, so a changed slot proves that the write arrived.
        if (soundRegs[address & 0x0F] != soundByte(address)) answered.push_back(kSound);
        // The range test comes first because a lower address would give a negative index into the
        // ROM buffer.
        if (address >= 0x8000 && prgRom[address - 0x8000] != kCartridgeByte) answered.push_back(kCartridge);
        if (cpuMemory[address] != kMemoryByte) answered.push_back(kMemory);
        return only(answered);
    }
};

// The first and last address of every range and the neighbours just outside.
const struct Probe {
    // Reads and writes have separate expectations because they can differ: $4014 reads as plain
    // memory but starts the sprite DMA when written.
    uint16_t address;
    Device read;
    Device write;
} kProbes[] = {
    {0x0000, kMemory, kMemory},
    {0x07FF, kMemory, kMemory},
    {0x0800, kMemory, kMemory},
    {0x1FFF, kMemory, kMemory},
    {0x2000, kPpu, kPpu},
    {0x2008, kPpu, kPpu},
    {0x3FFF, kPpu, kPpu},
    {0x4000, kSound, kSound},
    {0x4013, kSound, kSound},
    {0x4014, kMemory, kOamDma},
    {0x4015, kSound, kSound},
    {0x4016, kPort1, kPortStrobe},
    {0x4017, kPort2, kPortStrobe},
    {0x4018, kMemory, kMemory},
    {0x6000, kMemory, kMemory},
    {0x7FFF, kMemory, kMemory},
    {0x8000, kCartridge, kCartridge},
    {0xC000, kCartridge, kCartridge},
    {0xFFFE, kCartridge, kCartridge},
    {0xFFFF, kCartridge, kCartridge},
};

TEST_F(MemoryMapDevices, EachRangeEdgeReachesItsDevice) {
    for (const Probe& p : kProbes) {
        SCOPED_TRACE(testing::Message() << "$" << std::hex << std::uppercase << p.address);
        EXPECT_STREQ(deviceName(reader(p.address)), deviceName(p.read)) << "read";
        EXPECT_STREQ(deviceName(writer(p.address)), deviceName(p.write)) << "write";
    }
}

// ---- peeks ----

// Two states of every device: in the visible run with the vertical-blank
// flag up and name-table data at the PPU address, and in the vertical-blank
// run after a late access with the PPU address in the palette; port 1 one
// read before its marker, port 2 not strobed yet.
void deviceState(int variant) {
    // The counter is wider than 16 bits because a uint16_t would wrap and never reach 65536. The
    // multipliers differ between memory and ROM so that the two can be told apart: at $8000 memory
    // holds 3 and the ROM 1.
    for (uint32_t a = 0; a < 65536; ++a) cpuMemory[a] = static_cast<uint8_t>(a * 7 + 3);
    for (int i = 0; i < 0x8000; ++i) prgRom[i] = static_cast<uint8_t>(i * 5 + 1);
    for (uint16_t slot = 0; slot < 16; ++slot) soundRegs[slot] = soundByte(slot);
    controllerPorts[0] = ControllerPort{1, 0, 19, 0};
    controllerPorts[1] = ControllerPort{0, 0, 0, 0};
    const uint8_t regs[8] = {0x80, 0x1E, 0x80, 0x10, 0, 0, 1, 0};
    std::memcpy(ppu.ppuRegs, regs, sizeof regs);
    for (int i = 0; i < 256; ++i) ppu.oam[i] = static_cast<uint8_t>(255 - i);
    for (int i = 0; i < 16384; ++i) ppu.ppuMemory[i] = static_cast<uint8_t>(i >> 3);
    // Differs from the PPU memory at both addresses used below: 0x2345 >> 3 ends in 0x68 and
    // 0x3F05 >> 3 in 0xE0.
    ppu.readBuffer = 0x5A;
    ppu.vramAddress = variant == 0 ? 0x2345 : 0x3F05;
    ppu.lastScanline = variant == 0 ? 100 : 230;
    ppu.scrollToggle = 1;
    inFrame = variant == 0 ? 1 : 0;
    cpuCyclesRun = 0;
}

// Copies the raw bytes of the devices at the moment it is constructed. Device state kept elsewhere
// has to be added here before the peek test can notice a change to it.
struct Snapshot {
    std::vector<uint8_t> bytes;
    Snapshot() {
        auto add = [this](const void* p, size_t n) {
            bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        };
        add(cpuMemory, sizeof cpuMemory);
        // The size is written out because prgRom is a pointer, and sizeof would give the pointer's
        // size.
        add(prgRom, 0x8000);
        add(soundRegs, sizeof soundRegs);
        add(controllerPorts, sizeof controllerPorts);
        add(&ppu, sizeof ppu);
    }
};

// The state is rebuilt for each address, and the peek comes before the real read, which may itself
// change the device.
TEST_F(MemoryMapDevices, PeekChangesNothingAndSeesWhatAReadWould) {
    const uint16_t addresses[] = {0x0000, 0x07FF, 0x1FFF, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                  0x2005, 0x2006, 0x2007, 0x3FFA, 0x3FFF, 0x4000, 0x4013, 0x4014,
                                  0x4015, 0x4016, 0x4017, 0x4018, 0x7FFF, 0x8000, 0xC123, 0xFFFF};
    for (int variant = 0; variant < 2; ++variant) {
        for (const uint16_t address : addresses) {
            SCOPED_TRACE(testing::Message() << "state " << variant << " $" << std::hex << address);
            deviceState(variant);
            const Snapshot before;
            const uint8_t peeked = cpuPeek(address);
            EXPECT_TRUE(Snapshot().bytes == before.bytes) << "the peek changed a device";
            EXPECT_EQ(peeked, cpuMapRead(address));
        }
    }
}

// The one case here where peek and read differ: with S held the peek gives 0, while the read that
// follows still gets button A, as the peek did not use it up.
TEST_F(MemoryMapDevices, PeekDoesNotAskForAButton) {
    deviceState(0);
    controllerPorts[0].readCount = 0;  // the next read is button A
    keyState[DIK_S] = 0x80;
    EXPECT_EQ(cpuPeek(0x4016), 0);
    EXPECT_EQ(controllerPorts[0].readCount, 0);
    EXPECT_EQ(cpuMapRead(0x4016), kButtonDown);
    keyState[DIK_S] = 0;
}

TEST_F(MemoryMapDevices, PeekWithoutAnImageGivesTheImageByte) {
    deviceState(0);
    // TearDown deletes the pointer again, which does nothing once it is null.
    delete[] prgRom;
    prgRom = nullptr;
    EXPECT_EQ(cpuPeek(0x8000), cpuMemory[0x8000]);
}

// ---- what the devices make of it ----

class MemoryMapAccess : public ::testing::Test {
protected:
    // Leaves keyState alone, so a test that presses a key has to let it go itself.
    void SetUp() override {
        std::memset(cpuMemory, 0, sizeof cpuMemory);
        std::memset(soundRegs, 0, sizeof soundRegs);
        std::memset(controllerPorts, 0, sizeof controllerPorts);
        prgRom = new uint8_t[0x8000]();
    }
    void TearDown() override {
        delete[] prgRom;
        prgRom = nullptr;
    }
};

TEST_F(MemoryMapAccess, UnmappedAddressesAreTheirOwnBytes) {
    for (uint16_t address : {0x0000, 0x0800, 0x1FFF, 0x4018, 0x5000, 0x6000, 0x7FFF}) {
        // The shift binds before the OR: $0800 gives 0x80 | 1 = 0x81. The low bit keeps the value
        // from being 0, which the cleared memory already holds.
        cpuMapWrite(address, static_cast<uint8_t>(address >> 4 | 1));
        EXPECT_EQ(cpuMapRead(address), static_cast<uint8_t>(address >> 4 | 1)) << std::hex << address;
        EXPECT_EQ(cpuMemory[address], static_cast<uint8_t>(address >> 4 | 1)) << std::hex << address;
    }
    cpuMapWrite(0x0000, 0x11);
    // Written second, so that it would overwrite the 0x11 if both addresses shared a byte.
    cpuMapWrite(0x0800, 0x22);
    EXPECT_EQ(cpuMapRead(0x0000), 0x11);  // no RAM mirroring
}

TEST_F(MemoryMapAccess, WriteOnlyDmaPortReadsTheImage) {
    // Copies page 2, which is all zero here. The 2 itself is not stored, so the read gives the
    // untouched memory byte.
    cpuMapWrite(0x4014, 0x02);
    EXPECT_EQ(cpuMemory[0x4014], 0);
    EXPECT_EQ(cpuMapRead(0x4014), 0);
}

TEST_F(MemoryMapAccess, ProgramRomWritesReachTheBufferNotTheImage) {
    cpuMemory[0x8000] = 0xEA;
    cpuMapWrite(0x8000, 0x42);
    cpuMapWrite(0xFFFF, 0x43);
    EXPECT_EQ(prgRom[0], 0x42);
    EXPECT_EQ(prgRom[0x7FFF], 0x43);
    EXPECT_EQ(cpuMapRead(0x8000), 0x42);
    EXPECT_EQ(cpuMemory[0x8000], 0xEA);  // what instruction fetches see
}

TEST_F(MemoryMapAccess, SoundRegistersLatchThroughTheMap) {
    cpuMapWrite(0x4000, 0x3F);
    EXPECT_EQ(cpuMapRead(0x4000), 0x3F);
    // $4010 and $4000 share slot 0, so this replaces the 0x3F.
    cpuMapWrite(0x4010, 0x12);
    EXPECT_EQ(cpuMapRead(0x4000), 0x12);
    cpuMapWrite(0x4015, 0x0F);
    EXPECT_EQ(cpuMapRead(0x4015), 0x0F);
    EXPECT_EQ(cpuMemory[0x4015], 0);
}

TEST_F(MemoryMapAccess, PortsThroughTheMap) {
    keyState[DIK_S] = 0x80;
    // Writing 1 and then 0 to $4016 strobes both ports, so the first read of each one asks for
    // button A.
    cpuMapWrite(0x4016, 1);
    cpuMapWrite(0x4016, 0);
    EXPECT_EQ(cpuMapRead(0x4016), kButtonDown);
    EXPECT_EQ(cpuMapRead(0x4017), kButtonDown);
    keyState[DIK_S] = 0;
}

}  // namespace
