// The PPU registers called directly, as the CPU's address map would, with
// the scanline set through cpuCyclesRun.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "memory/cartridge.h"
#include "ppu/ppu.h"
#include "test_support.h"
#include "video/memory_display.h"
#include "video/video.h"

namespace {

// Puts the cycle counter exactly on the first cycle of a line. The registers work out the current
// line from this counter, so a test must call it before the access it wants to time.
void atLine(int line) { cpuCyclesRun = static_cast<uint32_t>(line) * kCyclesPerLine; }
void write(uint16_t address, uint8_t value) { ppuWriteRegister(address, value); }
uint8_t read(uint16_t address) { return ppuReadRegister(address); }
// The high byte goes first, as on the CPU side. The two writes share one first/second flag, so
// this needs the flag clear on entry and leaves it clear again; a lone earlier write to $2006
// would swap the halves.
void setAddress(uint16_t address) {
    write(0x2006, static_cast<uint8_t>(address >> 8));
    write(0x2006, static_cast<uint8_t>(address));
}

class PpuRegisters : public testing::Test {
protected:
    void SetUp() override {
        // ppuReset keeps the data address, the address latch, lastScanline, splitStart and OAM as
        // they were, so without this wipe they would leak from one test into the next.
        std::memset(&ppu, 0, sizeof ppu);
        std::memset(ppu.oam, 0xFF, sizeof ppu.oam);  // sprite 0 at X 255: no hit from writes
        inFrame = 0;
        cpuCyclesRun = 0;
        prepareMachine();
        ASSERT_EQ(loadImage(cartridgePath("ppu_background.nes").c_str()), 1);
        // Must follow loadImage, because the reset takes the mirroring from the cartridge header.
        // It also sets the read buffer to $FF, which the data read tests count on.
        ppuReset();
    }
    // Runs after a failed assertion too, so a display or log left open halfway through a test is
    // still closed before the next one.
    void TearDown() override {
        memoryDisplayClose();
        releaseImage();
        closeLog();
    }
};

TEST_F(PpuRegisters, ResetSetsItsFieldsAndLeavesTheRest) {
    // Each field first gets a value the reset would not give it, so a field that is set and a
    // field that is left alone cannot be confused.
    std::memset(ppu.ppuRegs, 0x55, sizeof ppu.ppuRegs);
    ppu.scrollX = ppu.scrollY = 7;
    ppu.scrollToggle = 1;
    ppu.patternDirty = 0;
    ppu.readBuffer = 0;
    ppu.vramAddress = 0x1234;
    ppu.addressHigh = 0x3F00;
    ppu.lastScanline = 77;
    ppu.splitStart = 9;
    ppu.oam[5] = 0x66;
    ppu.ppuMemory[0x2005] = 0x99;
    chrMem[3] = 0x42;
    // The opposite of the header's 1, so the checks below prove that the reset loads it.
    ppu.mirroring = 0;
    ppuReset();
    for (uint8_t r : ppu.ppuRegs) EXPECT_EQ(r, 0);
    EXPECT_EQ(ppu.mirroring, headerMirroring);
    EXPECT_EQ(ppu.mirroring, 1);  // the test cartridges are mirrored vertically
    EXPECT_EQ(ppu.scrollX, 0);
    EXPECT_EQ(ppu.scrollY, 0);
    EXPECT_EQ(ppu.scrollToggle, 0);
    EXPECT_EQ(ppu.patternDirty, 1);
    EXPECT_EQ(ppu.readBuffer, 0xFF);
    EXPECT_EQ(ppu.vramAddress, 0x1234);
    EXPECT_EQ(ppu.addressHigh, 0x3F00);
    EXPECT_EQ(ppu.lastScanline, 77);
    EXPECT_EQ(ppu.splitStart, 9);
    EXPECT_EQ(ppu.oam[5], 0x66);
    EXPECT_EQ(ppu.ppuMemory[0x2005], 0x99);
    EXPECT_EQ(chrMem[3], 0x42);
}

TEST_F(PpuRegisters, PaletteReadsAreNotDelayed) {
    ppu.ppuMemory[0x3F00] = 0x21;
    setAddress(0x3F00);
    EXPECT_EQ(read(0x2007), 0x21);
    EXPECT_EQ(ppu.vramAddress, 0x3F01);
    // The buffer still holds its reset value: a palette read neither returns it nor refills it.
    EXPECT_EQ(ppu.readBuffer, 0xFF);
}

TEST_F(PpuRegisters, DataReadsComeOneLate) {
    ppu.ppuMemory[0x2000] = 0x11;
    ppu.ppuMemory[0x2001] = 0x22;
    chrMem[0x0010] = 0x33;
    // Setting the address does not fetch anything. The first read hands out the old $FF and loads
    // $11; the second hands out $11 and loads $22 from $2001.
    setAddress(0x2000);
    EXPECT_EQ(read(0x2007), 0xFF);
    EXPECT_EQ(read(0x2007), 0x11);
    setAddress(0x0010);
    // Still the byte fetched before the address moved. This read loads $33 from pattern memory for
    // the next one.
    EXPECT_EQ(read(0x2007), 0x22);
    EXPECT_EQ(read(0x2007), 0x33);  // pattern memory through the same buffer
}

struct StepCase {
    uint8_t control;
    uint16_t start;
    uint16_t after;
};
// GoogleTest finds this overload through the type's namespace, so it has to stay beside the
// struct. The int cast keeps a uint8_t from printing as a character, and std::dec restores the
// stream for later output.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "control $" << std::hex << int(c.control) << ": $" << c.start << " steps to $" << c.after << std::dec;
}

TEST_F(PpuRegisters, AddressStepsByOneOr32AndStaysIn14Bits) {
    // The last two cases cross the top: $3FFF + 1 = $4000 wraps to $0000, and $3FF0 + $20 = $4010
    // wraps to $0010.
    const StepCase cases[] = {{0x00, 0x2000, 0x2001},
                              {kControlIncrement32, 0x2000, 0x2020},
                              {0x00, 0x3FFF, 0x0000},
                              {kControlIncrement32, 0x3FF0, 0x0010}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        write(0x2000, c.control);
        setAddress(c.start);
        write(0x2007, 0);
        EXPECT_EQ(ppu.vramAddress, c.after) << "by a write";
        // The write has already moved the address, so it is set again to give the read the same
        // start.
        setAddress(c.start);
        read(0x2007);
        EXPECT_EQ(ppu.vramAddress, c.after) << "by a read";
    }
}

TEST_F(PpuRegisters, BackdropWritesReachAllEightMirrors) {
    // $3F10 is one of the eight addresses $3F00, $3F04 ... $3F1C. Writing to it or to $3F00 fills
    // all eight, while a write to $3F04 changes that byte alone.
    setAddress(0x3F10);
    write(0x2007, 0x2A);
    for (uint16_t a = 0x3F00; a < 0x3F20; a += 4) EXPECT_EQ(ppu.ppuMemory[a], 0x2A) << std::hex << a;
    setAddress(0x3F04);
    write(0x2007, 0x05);
    EXPECT_EQ(ppu.ppuMemory[0x3F04], 0x05);
    for (uint16_t a = 0x3F08; a < 0x3F20; a += 4) EXPECT_EQ(ppu.ppuMemory[a], 0x2A) << std::hex << a;
    EXPECT_EQ(ppu.ppuMemory[0x3F00], 0x2A);
    setAddress(0x3F00);
    write(0x2007, 0x0F);
    // The separate $05 stored here a moment ago is overwritten by the backdrop write.
    EXPECT_EQ(ppu.ppuMemory[0x3F04], 0x0F);
    EXPECT_EQ(ppu.ppuMemory[0x3F1C], 0x0F);
    EXPECT_EQ(ppu.ppuMemory[0x3F01], 0);  // the next address is untouched
}

struct MirroringCase {
    uint8_t mirroring;
    uint16_t written;
    // Must show the byte stored through "written", while "other" must still read 0.
    uint16_t sameAs;
    uint16_t other;
};
void PrintTo(const MirroringCase& c, std::ostream* os) {
    *os << "mirroring " << int(c.mirroring) << ": $" << std::hex << c.written << " reads back at $" << c.sameAs
        << ", not at $" << c.other << std::dec;
}

TEST_F(PpuRegisters, NameTableMirroring) {
    // With mirroring 1, $2000 pairs with $2800 and $2400 with $2C00; with 0, $2000 pairs with
    // $2400 and $2800 with $2C00. From $3000 up the value matters as well: with 1, $3000 reads the
    // $2000 table, but with 0 the listed $3000, $3400 and $3C00 all read the $2800 one.
    const MirroringCase cases[] = {
        {1, 0x2000, 0x2800, 0x2400}, {1, 0x2C10, 0x2410, 0x2010}, {1, 0x2000, 0x3000, 0x3400},
        {0, 0x2000, 0x2400, 0x2800}, {0, 0x2C20, 0x2820, 0x2020}, {0, 0x2800, 0x3000, 0x2000},
        {0, 0x2800, 0x3400, 0x2400}, {0, 0x2800, 0x3C00, 0x2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        // Clears the storage of both tables, or the byte from the previous case could turn up at
        // "other".
        std::memset(ppu.ppuMemory + 0x2000, 0, 0x800);
        ppu.mirroring = c.mirroring;
        nameTableWrite(c.written, 0x5A);
        EXPECT_EQ(ppuRead(c.sameAs), 0x5A);
        EXPECT_EQ(ppuRead(c.other), 0);
        // The result is an offset into the $800 bytes of two tables, not a PPU address.
        EXPECT_LT(mirrorNameTable(c.sameAs), 0x800);
    }
}

// $3000-$3EFF repeat the name tables for writes too.
TEST_F(PpuRegisters, WritesAboveTheNameTablesReachThem) {
    setAddress(0x3005);
    write(0x2007, 0x77);
    EXPECT_EQ(ppu.ppuMemory[0x2005], 0x77);
    EXPECT_EQ(ppu.ppuMemory[0x3005], 0);
    setAddress(0x2005);
    // Thrown away: it returns the stale buffer and loads $77 for the read that follows.
    read(0x2007);
    EXPECT_EQ(read(0x2007), 0x77);
}

TEST_F(PpuRegisters, OnlyPatternWritesMarkTheCacheDirty) {
    const struct {
        uint16_t address;
        bool dirty;
    } cases[] = {{0x0000, true}, {0x1FFF, true}, {0x2000, false}, {0x23C0, false}, {0x3F00, false}, {0x3F11, false}};
    for (const auto& c : cases) {
        // The flag stays set once raised, so each case starts from a clean cache. $1FFF and $2000
        // are the two sides of the limit.
        ppu.patternDirty = 0;
        setAddress(c.address);
        write(0x2007, 0xA5);
        EXPECT_EQ(ppu.patternDirty, c.dirty ? 1 : 0) << std::hex << c.address;
    }
    EXPECT_EQ(chrMem[0x1FFF], 0xA5);
}

TEST_F(PpuRegisters, StatusReadResetsTheScrollToggleNotTheAddressFlag) {
    // First half of an address. The scroll write and the status read below come between the halves
    // on purpose, and the $08 must still complete it to $2108.
    write(0x2006, 0x21);
    write(0x2005, 0x00);
    EXPECT_EQ(ppu.scrollToggle, 1);
    read(0x2002);
    EXPECT_EQ(ppu.scrollToggle, 0);
    EXPECT_EQ(read(0x2006), 1);  // the flag is readable and still set
    write(0x2006, 0x08);
    EXPECT_EQ(ppu.vramAddress, 0x2108);
    EXPECT_EQ(read(0x2006), 0);
    EXPECT_EQ(ppu.addressHigh, 0);
}

TEST_F(PpuRegisters, SecondScrollWriteMovesTheDataAddress) {
    setAddress(0x2400);
    write(0x2005, 0x00);
    write(0x2005, 0x10);
    EXPECT_EQ(ppu.scrollY, 0x10);
    // $10 lines are two tile rows of 32 entries, which puts the address $40 further on.
    EXPECT_EQ(ppu.vramAddress, 0x2440);
    EXPECT_EQ(ppu.scrollToggle, 0);
}

TEST_F(PpuRegisters, OamAddressAdvancesOnReadsAndWritesAndWraps) {
    write(0x2003, 0xFE);
    write(0x2004, 0x01);
    write(0x2004, 0x02);
    EXPECT_EQ(ppu.oam[0xFE], 0x01);
    EXPECT_EQ(ppu.oam[0xFF], 0x02);
    // $FE, $FF, then round to $00: the address is a single byte.
    EXPECT_EQ(read(0x2003), 0x00);
    ppu.oam[0] = 0x33;
    EXPECT_EQ(read(0x2004), 0x33);
    EXPECT_EQ(read(0x2003), 0x01);
    // 256 writes starting at address 1 come back to 1, so the first value lands in byte 1 and the
    // last, 255, in byte 0.
    for (int i = 0; i < 256; ++i) write(0x2004, static_cast<uint8_t>(i));
    EXPECT_EQ(read(0x2003), 0x01);
    EXPECT_EQ(ppu.oam[1], 0);
    EXPECT_EQ(ppu.oam[0], 255);
}

TEST_F(PpuRegisters, RegistersRepeatEveryEightBytes) {
    // Only the low three bits select the register: $3FF8 gives 0, $2009 gives 1 and $200D gives 5.
    write(0x3FF8, 0x81);  // control
    write(0x2009, 0x1E);  // mask
    EXPECT_EQ(ppu.ppuRegs[0], 0x81);
    EXPECT_EQ(ppu.ppuRegs[1], 0x1E);
    EXPECT_EQ(read(0x3FF8), 0x81);
    EXPECT_EQ(read(0x2001), 0x1E);
    EXPECT_EQ(read(0x200D), 0);  // $2005 reads as 0
}

TEST_F(PpuRegisters, DmaCopiesAPageFromTheFirstOamByte) {
    // The XOR gives every byte a different value that is not its index, so a shifted copy would
    // show.
    for (int i = 0; i < 256; ++i) cpuMemory[0x0200 + i] = static_cast<uint8_t>(i ^ 0x5A);
    // A copy that began at the OAM address would put the page's first byte at $80. It must start
    // at byte 0 and leave this register as it is.
    write(0x2003, 0x80);
    oamDma(0x4014, 0x02);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ppu.oam[i], i ^ 0x5A) << i;
    EXPECT_EQ(ppu.ppuRegs[3], 0x80);
}

struct StatusReadCase {
    int32_t inFrame;
    uint8_t status;
    uint8_t returned;
    uint8_t after;
};
void PrintTo(const StatusReadCase& c, std::ostream* os) {
    *os << (c.inFrame ? "in the visible run" : "in the vertical blank") << ", status $" << std::hex << int(c.status)
        << " reads $" << int(c.returned) << " and becomes $" << int(c.after) << std::dec;
}

TEST_F(PpuRegisters, StatusReadClearsOnlyInTheVisibleRun) {
    // In the visible run a set bit 7 is removed together with bit 6, and the value returned is the
    // one after clearing. Bit 6 alone survives, as do the low five bits. In the blank a read
    // changes nothing.
    const StatusReadCase cases[] = {
        {1, kStatusVblank | kStatusSprite0, 0x00, 0x00},
        {1, kStatusVblank, 0x00, 0x00},
        {1, kStatusSprite0, kStatusSprite0, kStatusSprite0},
        {1, kStatusVblank | 0x1F, 0x1F, 0x1F},
        {0, kStatusVblank | kStatusSprite0, kStatusVblank | kStatusSprite0, kStatusVblank | kStatusSprite0},
        {0, kStatusVblank, kStatusVblank, kStatusVblank},
    };
    for (const auto& c : cases) {
        inFrame = c.inFrame;
        ppu.ppuRegs[2] = c.status;
        EXPECT_EQ(read(0x2002), c.returned) << testing::PrintToString(c);
        EXPECT_EQ(ppu.ppuRegs[2], c.after) << testing::PrintToString(c);
    }
}

// Sprite 0: a write at a line of at least its X byte, or a read after an
// access from line 200 on, sets status bit 6.
struct SpriteZeroCase {
    bool isWrite;
    uint8_t spriteX;
    int previousLine;
    int line;
    bool hit;
};
void PrintTo(const SpriteZeroCase& c, std::ostream* os) {
    *os << (c.isWrite ? "a write" : "a read") << " at line " << c.line << " after one at line " << c.previousLine
        << ", sprite 0 at X " << int(c.spriteX) << (c.hit ? ": hit" : ": no hit");
}

TEST_F(PpuRegisters, SpriteZeroRules) {
    const SpriteZeroCase cases[] = {
        {true, 10, 0, 10, true},      {true, 10, 0, 9, false},     {true, 0, 0, 0, true},
        {true, 255, 250, 239, false}, {false, 0, 199, 239, false}, {false, 0, 200, 0, true},
        {false, 255, 239, 10, true},
    };
    for (const auto& c : cases) {
        // Nothing in these accesses clears bit 6, so a hit would carry over into the next case.
        ppu.ppuRegs[2] = 0;
        ppu.oam[3] = c.spriteX;
        ppu.oam[0] = 0;  // the Y byte plays no part
        ppu.lastScanline = c.previousLine;
        atLine(c.line);
        if (c.isWrite)
            write(0x2000, 0);
        else
            read(0x2000);
        EXPECT_EQ(ppu.ppuRegs[2] & kStatusSprite0, c.hit ? kStatusSprite0 : 0) << testing::PrintToString(c);
        EXPECT_EQ(ppu.lastScanline, c.line) << testing::PrintToString(c);
    }
}

// ---- the scroll split ----

class PpuScrollSplit : public PpuRegisters {
protected:
    void SetUp() override {
        // First, because it wipes the whole PPU state and would erase the palette and name table
        // set below.
        PpuRegisters::SetUp();
        ASSERT_TRUE(memoryDisplayOpen(8));
        // Table 0 full of solid tiles of colour 1 on a backdrop of $2D.
        ppu.ppuMemory[0x3F00] = 0x2D;
        ppu.ppuMemory[0x3F01] = 0x16;
        // 30 rows of 32 tiles; the attribute bytes after them stay 0, which selects colour group
        // 0.
        std::memset(ppu.ppuMemory + 0x2000, 2, 960);
        rebuildPatternCache();
        ppu.ppuRegs[1] = kMaskBackground | kMaskBackgroundLeft;
        // Locking with 1 fills the surface with the backdrop, so any row showing $16 was drawn
        // afterwards. Unlock only after a lock that succeeded.
        if (frameLock(1)) frameUnlock();
    }
    // Samples the left-most pixel of the row's first line. That pixel would stay backdrop with a
    // horizontal scroll of 5 or with the left columns masked, so it also proves that the row was
    // drawn unscrolled.
    static bool rowDrawn(int row) { return memoryDisplaySurface()[8 * row * memoryDisplayPitch()] == 0x16; }
};

struct SplitCase {
    int line;
    int32_t splitStart;
    int32_t end;
    int firstRow;
    int lastRow;  // -1 for none
    const char* logged;
};
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << "a split at line " << c.line << " from line " << c.splitStart << " ends at line " << c.end << ", drawing ";
    if (c.lastRow < 0)
        *os << "no row";
    else
        *os << "rows " << c.firstRow << " to " << c.lastRow;
}

TEST_F(PpuScrollSplit, DrawsTheRowsAboveWithoutScrollAndLogs) {
    // Start and end are both divided by 8, and the end row is left out: 9 to 33 gives rows 1 to 3,
    // 8 to 8 gives none. The log line holds the tile row of the split and the scroll value
    // written.
    const SplitCase cases[] = {
        {40, 0, 13, 0, 0, "5 7\n"}, {200, 9, 33, 1, 3, "25 7\n"}, {0, 0, 8, 0, 0, "0 7\n"},
        {7, 8, 8, 0, -1, "0 7\n"},  {239, 0, 37, 0, 3, "29 7\n"}, {64, 200, 16, 0, -1, "8 7\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        ScratchDirectory dir;
        openLog();
        // Wipes the rows drawn by the previous case.
        if (frameLock(1)) frameUnlock();
        ppu.splitStart = c.splitStart;
        ppu.scrollX = 5;  // the rows above are drawn with scroll 0 whatever it was
        // The previous case left this at 1, which would make the next write a vertical scroll and
        // no split.
        ppu.scrollToggle = 0;
        atLine(c.line);
        write(0x2005, 7);
        // Closed before the file is read back, so that buffered text has reached it.
        closeLog();
        EXPECT_EQ(ppu.splitStart, c.end);
        EXPECT_EQ(ppu.scrollX, 7);
        EXPECT_EQ(ppu.scrollToggle, 1);
        for (int row = 0; row < 30; ++row)
            EXPECT_EQ(rowDrawn(row), row >= c.firstRow && row <= c.lastRow) << "row " << row;
        const std::vector<uint8_t> log = readFile("Log.txt");
        EXPECT_EQ(std::string(log.begin(), log.end()), c.logged);
    }
}

TEST_F(PpuScrollSplit, SecondWriteIsNoSplit) {
    // The write now counts as the second of the pair, so scrollX, splitStart and the picture must
    // all stay as they were.
    ppu.scrollToggle = 1;
    atLine(100);
    write(0x2005, 9);
    EXPECT_EQ(ppu.splitStart, 0);
    EXPECT_EQ(ppu.scrollX, 0);
    EXPECT_FALSE(rowDrawn(0));
}

TEST_F(PpuScrollSplit, WithoutDisplayOrLogTheScrollStillMoves) {
    memoryDisplayClose();
    ASSERT_EQ(logFile, nullptr);
    atLine(100);
    write(0x2005, 3);
    EXPECT_EQ(ppu.scrollX, 3);
    // 100 / 8 + 8 = 12 + 8: the split is recorded even though there is nothing to draw on.
    EXPECT_EQ(ppu.splitStart, 20);
}

}  // namespace
