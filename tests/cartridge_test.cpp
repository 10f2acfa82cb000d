#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "memory/cartridge.h"
#include "memory/ines_header.h"
#include "test_support.h"

namespace {

// An iNES image: header, then prgUnits * 16 KiB of program ROM whose byte i
// is (i * 7 + seed) & 0xFF, then chrBytes of character data (i ^ 0x5A).
std::vector<uint8_t> image(uint8_t prgUnits, uint8_t chrUnits, uint8_t flags6, size_t chrBytes, uint8_t seed = 0) {
    // The header is exactly 16 bytes, so program ROM starts at file offset 16. The unit counts are
    // written as given and chrUnits is not checked against chrBytes, which lets a test announce
    // more or less character data than the file holds.
    std::vector<uint8_t> bytes = {'N', 'E', 'S', 0x1A, prgUnits, chrUnits, flags6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < prgUnits * 16384u; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + seed));
    for (size_t i = 0; i < chrBytes; ++i) bytes.push_back(static_cast<uint8_t>(i ^ 0x5A));
    return bytes;
}

// Must stay the same formula as in image(). With seed 9, offset 5 gives 5 * 7 + 9 = 44, or 0x2C.
uint8_t prgByte(size_t i, uint8_t seed = 0) { return static_cast<uint8_t>(i * 7 + seed); }

class Cartridge : public ::testing::Test {
protected:
    // Zero marks a byte the loader did not write; bytes missing from a file are 0xFF instead, so
    // the two can be told apart.
    void SetUp() override { std::memset(cpuMemory, 0, sizeof cpuMemory); }
    void TearDown() override { releaseImage(); }
    ScratchDirectory dir;
};

TEST_F(Cartridge, SixteenKilobytesAppearTwice) {
    auto bytes = image(1, 1, 0, 8192);
    bytes[16 + 0x3FFC] = 0x34;  // reset vector at the end of the 16 KiB
    bytes[16 + 0x3FFD] = 0xC0;
    writeFile("a.nes", bytes);
    ASSERT_EQ(loadImage("a.nes"), 1);
    EXPECT_EQ(prgSize, 16384);
    // The odd step varies the low address byte from sample to sample, without visiting all 16384
    // offsets.
    for (uint32_t i = 0; i < 0x4000; i += 0x123) {
        EXPECT_EQ(cpuMemory[0x8000 + i], cpuMemory[0xC000 + i]);
        EXPECT_EQ(prgRead(0x8000 + i), prgRead(0xC000 + i));
        EXPECT_EQ(prgRead(0x8000 + i), bytes[16 + i]);
    }
    // The vector was stored at offset 0x3FFC of the 16 KiB; the second copy starts at 0xC000, so
    // it shows at 0xC000 + 0x3FFC = 0xFFFC.
    EXPECT_EQ(cpuMemory[0xFFFC], 0x34);
    EXPECT_EQ(cpuMemory[0xFFFD], 0xC0);
}

TEST_F(Cartridge, ThirtyTwoKilobytesFillTheWindowStraight) {
    writeFile("b.nes", image(2, 1, 1, 8192));
    ASSERT_EQ(loadImage("b.nes"), 1);
    EXPECT_EQ(headerMirroring, 1);
    EXPECT_EQ(chrSize, 8192);
    for (uint32_t i = 0; i < 0x8000; i += 0x101) {
        EXPECT_EQ(cpuMemory[0x8000 + i], prgByte(i));
        EXPECT_EQ(prgRead(0x8000 + i), prgByte(i));
    }
    EXPECT_EQ(chrMem[0], 0x5A);
    EXPECT_EQ(chrMem[8191], static_cast<uint8_t>(8191 ^ 0x5A));
}

TEST_F(Cartridge, MissingCharacterUnitsGiveEightKilobytesRead) {
    struct Case {
        uint8_t chrUnits;
        size_t chrInFile;
        int32_t chrSize;
        uint8_t lastByte;
    };
    // A header count of 0 still gives one 8 KiB unit. The last byte of both full cases is 0xA5,
    // the low byte of 8191 or 16383 (0xFF) XOR 0x5A.
    const Case cases[] = {
        {0, 8192, 8192, static_cast<uint8_t>(8191 ^ 0x5A)},  // still read from the file
        {0, 0, 8192, 0xFF},                                  // file ends: all 0xFF
        {2, 16384, 16384, static_cast<uint8_t>(16383 ^ 0x5A)},
    };
    for (const Case& c : cases) {
        writeFile("c.nes", image(2, c.chrUnits, 0, c.chrInFile));
        ASSERT_EQ(loadImage("c.nes"), 1);
        EXPECT_EQ(chrSize, c.chrSize);
        EXPECT_EQ(chrMem[chrSize - 1], c.lastByte);
        EXPECT_EQ(dmaRead(0x6000), chrMem[0]);  // DMA sees the first 8 KiB
        EXPECT_EQ(dmaRead(0x7FFF), chrMem[8191]);
    }
}

TEST_F(Cartridge, ShortFilesReadAsFF) {
    writeFile("short.nes", {'N', 'E', 'S', 0x1A, 2, 1});  // header cut after byte 5
    ASSERT_EQ(loadImage("short.nes"), 1);
    EXPECT_EQ(headerMirroring, 1);  // 0xFF & 1
    EXPECT_EQ(cpuMemory[0x8000], 0xFF);
    EXPECT_EQ(prgRead(0xFFFF), 0xFF);
    EXPECT_EQ(chrMem[0], 0xFF);
}

TEST_F(Cartridge, AnyFileIsAcceptedEvenEmpty) {
    writeFile("empty.nes", {});
    ASSERT_EQ(loadImage("empty.nes"), 1);  // 255 units of everything, all 0xFF
    EXPECT_EQ(prgSize, 255 * 16384);
    EXPECT_EQ(chrSize, 255 * 8192);
    EXPECT_EQ(cpuMemory[0x8000], 0xFF);
    EXPECT_EQ(cpuMemory[0xFFFF], 0xFF);
    EXPECT_EQ(cpuMemory[0x7FFF], 0);  // nothing below the window
}

TEST_F(Cartridge, LargeProgramRomUsesItsFirst32Kilobytes) {
    // Four units are 65536 bytes, twice what fits between 0x8000 and 0xFFFF.
    auto bytes = image(4, 1, 0, 8192);
    writeFile("big.nes", bytes);
    ASSERT_EQ(loadImage("big.nes"), 1);
    EXPECT_EQ(prgSize, 65536);
    EXPECT_EQ(cpuMemory[0x8000], prgByte(0));
    EXPECT_EQ(cpuMemory[0xFFFF], prgByte(0x7FFF));
    EXPECT_EQ(prgRead(0xFFFF), prgByte(0x7FFF));
    EXPECT_EQ(chrMem[0], 0x5A);  // character data found after all of the program ROM
}

TEST_F(Cartridge, TrainerBytesAreProgramRom) {
    auto bytes = image(2, 1, 0x04, 8192);
    writeFile("t.nes", bytes);
    ASSERT_EQ(loadImage("t.nes"), 1);
    EXPECT_EQ(cpuMemory[0x8000], bytes[16]);
}

TEST_F(Cartridge, NoProgramRomLeavesTheWindowAsItWas) {
    // Two marks at the ends of the window: with zero units there is nothing to copy or mirror, so
    // both must survive the load.
    cpuMemory[0x8000] = 0x12;
    cpuMemory[0xFFFF] = 0x34;
    writeFile("z.nes", image(0, 1, 0, 8192));
    ASSERT_EQ(loadImage("z.nes"), 1);
    EXPECT_EQ(cpuMemory[0x8000], 0x12);
    EXPECT_EQ(cpuMemory[0xFFFF], 0x34);
    EXPECT_EQ(chrMem[0], 0x5A);
}

TEST_F(Cartridge, SecondImageReplacesTheFirst) {
    writeFile("one.nes", image(2, 1, 0, 8192, 1));
    writeFile("two.nes", image(1, 1, 1, 8192, 9));
    ASSERT_EQ(loadImage("one.nes"), 1);
    ASSERT_EQ(loadImage("two.nes"), 1);
    EXPECT_EQ(prgSize, 16384);
    EXPECT_EQ(headerMirroring, 1);
    // The first image would give 5 * 7 + 1 = 0x24 here, the second gives 0x2C. Checking 0xC005 as
    // well shows that the mirrored 16 KiB also replaced the upper half of the earlier 32 KiB.
    EXPECT_EQ(cpuMemory[0x8005], prgByte(5, 9));
    EXPECT_EQ(cpuMemory[0xC005], prgByte(5, 9));
}

// The header's fields in a line, those that are not set left out.
std::string described(const InesHeader& h) {
    std::string text = "prg " + std::to_string(h.prgBytes) + " chr " + std::to_string(h.chrBytes) + " mapper " +
                       std::to_string(h.mapper) + " mirroring " + std::to_string(h.mirroring);
    const std::pair<bool, const char*> flags[] = {{h.signature, "signature"}, {h.whole, "whole"},
                                                  {h.battery, "battery"},     {h.trainer, "trainer"},
                                                  {h.nes20, "nes20"},         {h.dirty, "dirty"}};
    for (const auto& [set, name] : flags)
        if (set) text += std::string(" ") + name;
    return text;
}

// The header's fields as the loader, the frame tool and the web pages read
// them. Old tools wrote their name over bytes 7-15, so byte 7's mapper half
// counts only where bytes 12-15 are clear or the header is NES 2.0.
TEST(InesHeader, FieldsAndTheDirtyBytesRule) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* fields;
    } cases[] = {
        {{'N', 'E', 'S', 0x1A, 2, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "prg 32768 chr 8192 mapper 0 mirroring 1 signature whole"},
        {{'N', 'E', 'S', 0x1A, 8, 0, 0x46, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "prg 131072 chr 0 mapper 4 mirroring 0 signature whole battery trainer"},
        {{'N', 'E', 'S', 0x1A, 2, 1, 0x10, 0x40, 0, 0, 0, 0, 0, 0, 0, 0},
         "prg 32768 chr 8192 mapper 65 mirroring 0 signature whole"},
        {{'N', 'E', 'S', 0x1A, 2, 1, 0x10, 'D', 'i', 's', 'k', 'D', 'u', 'd', 'e', '!'},
         "prg 32768 chr 8192 mapper 1 mirroring 0 signature whole dirty"},
        {{'N', 'E', 'S', 0x1A, 2, 1, 0x10, 0x48, 0, 0, 0, 0, 1, 0, 0, 0},
         "prg 32768 chr 8192 mapper 65 mirroring 0 signature whole nes20"},
        {{'N', 'E', 'S', 0x1B, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "prg 32768 chr 8192 mapper 0 mirroring 0 whole"},
        // Missing bytes read as 0xFF, as the loader reads them.
        {{'N', 'E', 'S', 0x1A, 2, 1}, "prg 32768 chr 8192 mapper 15 mirroring 1 signature battery trainer dirty"},
    };
    for (const auto& c : cases) EXPECT_EQ(described(inesHeaderRead(c.bytes.data(), c.bytes.size())), c.fields);
}

TEST_F(Cartridge, UnopenableFileChangesNothing) {
    writeFile("one.nes", image(2, 1, 1, 8192, 3));
    ASSERT_EQ(loadImage("one.nes"), 1);
    // An unchanged pointer shows that the failed load neither released nor replaced the buffer
    // already held.
    const uint8_t* heldPrg = prgRom;
    EXPECT_EQ(loadImage("no-such-file.nes"), 0);
    EXPECT_EQ(prgRom, heldPrg);
    EXPECT_EQ(prgSize, 32768);
    EXPECT_EQ(headerMirroring, 1);
    EXPECT_EQ(cpuMemory[0x8001], prgByte(1, 3));
}

// A name in the list that has become a pipe, a folder or a device since the
// list was read: no session, no wait, and the image held stays as it was.
TEST_F(Cartridge, OnlyRegularFilesAreLoaded) {
    writeFile("one.nes", image(2, 1, 1, 8192, 3));
    ASSERT_EQ(::mkfifo("pipe.nes", 0644), 0);
    std::filesystem::create_directory("folder.nes");
    std::filesystem::create_symlink("/dev/zero", "device.nes");
    std::filesystem::create_symlink("one.nes", "link.nes");
    for (const char* name : {"pipe.nes", "folder.nes", "device.nes"}) {
        SCOPED_TRACE(name);
        // Reloaded for each name, so that every round starts from the same held image with
        // mirroring 1.
        ASSERT_EQ(loadImage("one.nes"), 1);
        // Opening a pipe that has no writer can block and /dev/zero never ends, hence the attempt
        // inside finishesInChild. The lambda folds the checks into one bool as its result.
        EXPECT_TRUE(finishesInChild([name] {
            const uint8_t* heldPrg = prgRom;
            return loadImage(name) == 0 && prgRom == heldPrg && headerMirroring == 1 &&
                   cpuMemory[0x8001] == prgByte(1, 3);
        }));
    }
    // A link to a cartridge is a cartridge.
    ASSERT_EQ(loadImage("link.nes"), 1);
    EXPECT_EQ(cpuMemory[0x8001], prgByte(1, 3));
}

// Every byte the file lacks reads as 0xFF, at whatever point it ends: in the
// header, in the program ROM (of either size) or in the character data.
TEST_F(Cartridge, MissingBytesAreFFWhereverTheFileEnds) {
    for (const uint8_t units : {uint8_t(1), uint8_t(2)}) {
        const auto whole = image(units, 1, 0, 8192);
        // 16400 for one unit and 32784 for two: the file offset where character data begins.
        const size_t prgEnd = 16 + units * 16384u;
        // The cuts fall right after the header, one byte into program ROM, in its middle, on both
        // sides of its end and one byte before the end of the file, where off-by-one errors would
        // show.
        for (const size_t length :
             {size_t(16), size_t(17), size_t(16 + 5000), prgEnd - 1, prgEnd, prgEnd + 1, whole.size() - 1}) {
            SCOPED_TRACE(testing::Message() << units << " units, " << length << " bytes");
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
            writeFile("cut.nes", cut);
            // Without this, bytes left by the previous cut could pass for bytes of this one.
            std::memset(cpuMemory + 0x8000, 0, 0x8000);
            ASSERT_EQ(loadImage("cut.nes"), 1);
            for (size_t i = 0; i < units * 16384u; ++i) {
                const uint8_t want = 16 + i < length ? whole[16 + i] : 0xFF;
                ASSERT_EQ(prgRom[i], want) << i;
                ASSERT_EQ(cpuMemory[0x8000 + i], want) << i;
                // Only a single unit is mirrored; with two, 0xC000 already belongs to the second
                // unit.
                if (units == 1) {
                    ASSERT_EQ(cpuMemory[0xC000 + i], want) << i;
                }
            }
            for (size_t i = 0; i < 8192; ++i) ASSERT_EQ(chrMem[i], prgEnd + i < length ? whole[prgEnd + i] : 0xFF) << i;
        }
    }
}

TEST_F(Cartridge, DataWritesDoNotChangeFetchedCode) {
    writeFile("w.nes", image(2, 1, 0, 8192));
    ASSERT_EQ(loadImage("w.nes"), 1);
    // The write lands in the copy that data reads and DMA use; instruction fetches take their
    // bytes from cpuMemory, which keeps the loaded value.
    prgWrite(0x8000, 0x99);
    EXPECT_EQ(prgRead(0x8000), 0x99);
    EXPECT_EQ(dmaRead(0x8000), 0x99);
    EXPECT_EQ(cpuMemory[0x8000], prgByte(0));
}

TEST_F(Cartridge, DmaBelowCharacterWindowReadsTheImage) {
    writeFile("d.nes", image(2, 1, 0, 8192));
    ASSERT_EQ(loadImage("d.nes"), 1);
    cpuMemory[0x0200] = 0x77;
    cpuMemory[0x2002] = 0x66;  // a register page copies image bytes, no handler runs
    EXPECT_EQ(dmaRead(0x0200), 0x77);
    EXPECT_EQ(dmaRead(0x2002), 0x66);
}

TEST_F(Cartridge, ReleaseTwiceIsHarmless) {
    writeFile("r.nes", image(2, 1, 0, 8192));
    ASSERT_EQ(loadImage("r.nes"), 1);
    releaseImage();
    releaseImage();
    // The null pointers let a repeated release find nothing to free; TearDown then makes a third
    // call.
    EXPECT_EQ(prgRom, nullptr);
    EXPECT_EQ(chrMem, nullptr);
}

}  // namespace
