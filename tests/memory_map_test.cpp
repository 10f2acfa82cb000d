#include <gtest/gtest.h>

#include <cstring>

#include "input/input.h"
#include "memory/cartridge.h"
#include "memory/memory_map.h"
#include "ppu/ppu.h"
#include "sound/sound.h"

namespace {

struct Row {
    uint32_t low, high;
    const void* handler;
};

template <typename Range>
std::vector<Row> rowsOf(const Range* map) {
    std::vector<Row> rows;
    for (;; ++map) {
        rows.push_back({map->low, map->high, reinterpret_cast<const void*>(map->handler)});
        EXPECT_EQ(map->user, 0u);
        if ((map->low & 0xFFFF) == 0xFFFF) break;
    }
    return rows;
}

void expectRows(const std::vector<Row>& got, const std::vector<Row>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].low, want[i].low) << "row " << i;
        EXPECT_EQ(got[i].high, want[i].high) << "row " << i;
        EXPECT_EQ(got[i].handler, want[i].handler) << "row " << i;
    }
}

const void* fn(auto f) { return reinterpret_cast<const void*>(f); }

TEST(MemoryMapTables, WriteMapRowsInOrder) {
    expectRows(rowsOf(cpuWriteMap), {{0x2000, 0x3FFF, fn(ppuWriteRegister)},
                                     {0x4014, 0x4014, fn(oamDma)},
                                     {0x4016, 0x4016, fn(writeStrobe)},
                                     {0x4017, 0x4017, fn(writeStrobe)},
                                     {0x4000, 0x4013, fn(soundRegWrite)},
                                     {0x4015, 0x4015, fn(soundRegWrite)},
                                     {0x8000, 0xFFFF, fn(prgWrite)},
                                     {0xFFFFFFFF, 0xFFFFFFFF, nullptr}});
}

TEST(MemoryMapTables, ReadMapRowsInOrder) {
    expectRows(rowsOf(cpuReadMap), {{0x2000, 0x3FFF, fn(ppuReadRegister)},
                                    {0x4016, 0x4016, fn(readPort1)},
                                    {0x4017, 0x4017, fn(readPort2)},
                                    {0x4000, 0x4013, fn(soundRegRead)},
                                    {0x4015, 0x4015, fn(soundRegRead)},
                                    {0x8000, 0xFFFF, fn(prgRead)},
                                    {0xFFFFFFFF, 0xFFFFFFFF, nullptr}});
}

// The lookup takes only the low 16 bits and the first matching row.
TEST(MemoryMapLookup, FirstMatchOnLow16Bits) {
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
    EXPECT_EQ(mapFindRead(map, 0x0150), &map[0]);
    EXPECT_EQ(mapFindRead(map, 0x0200), &map[2]);
    EXPECT_EQ(mapFindRead(map, 0x0300), nullptr);
    EXPECT_EQ(mapFindRead(map, 0x00FF), nullptr);
}

class MemoryMapAccess : public ::testing::Test {
protected:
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
        cpuMapWrite(address, static_cast<uint8_t>(address >> 4 | 1));
        EXPECT_EQ(cpuMapRead(address), static_cast<uint8_t>(address >> 4 | 1)) << std::hex << address;
        EXPECT_EQ(cpuMemory[address], static_cast<uint8_t>(address >> 4 | 1)) << std::hex << address;
    }
    cpuMapWrite(0x0000, 0x11);
    cpuMapWrite(0x0800, 0x22);
    EXPECT_EQ(cpuMapRead(0x0000), 0x11);  // no RAM mirroring
}

TEST_F(MemoryMapAccess, WriteOnlyDmaPortReadsTheImage) {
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
    cpuMapWrite(0x4010, 0x12);
    EXPECT_EQ(cpuMapRead(0x4000), 0x12);
    cpuMapWrite(0x4015, 0x0F);
    EXPECT_EQ(cpuMapRead(0x4015), 0x0F);
    EXPECT_EQ(cpuMemory[0x4015], 0);
}

TEST_F(MemoryMapAccess, PortsThroughTheMap) {
    keyState[DIK_S] = 0x80;
    cpuMapWrite(0x4016, 1);
    cpuMapWrite(0x4016, 0);
    EXPECT_EQ(cpuMapRead(0x4016), kButtonDown);
    EXPECT_EQ(cpuMapRead(0x4017), kButtonDown);
    keyState[DIK_S] = 0;
}

}  // namespace
