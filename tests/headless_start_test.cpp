// The headless start that the frame tool, the benchmarks, the fuzz targets
// and the frame tests share: each load begins from the machine a fresh
// program holds, the start is the program's machine part, and the presented
// frame comes back as 0xRRGGBB pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/headless_start.h"
#include "input/input.h"
#include "memory/cartridge.h"
#include "ppu/ppu.h"
#include "sound/latch.h"
#include "test_support.h"
#include "video/memory_display.h"
#include "video/video.h"

namespace {

class HeadlessStart : public testing::Test {
protected:
    void TearDown() override { headlessStop(); }
};

TEST_F(HeadlessStart, LoadLeavesNothingOfTheSessionBefore) {
    ASSERT_TRUE(headlessLoad(cartridgePath("ppu_sprites.nes").c_str()));
    ASSERT_TRUE(headlessStart(32));
    for (int i = 0; i < 3; ++i) emulateFrame();
    ASSERT_NE(ppu.oam[0], 0) << "the cartridge's sprites reached sprite memory";
    // What a session leaves behind and a fresh program does not have.
    cpuMemory[0x0123] = 0x77;
    cpuMemory[0x7000] = 0x55;
    ppu.ppuMemory[0x2100] = 0x99;
    ppu.splitStart = 17;
    soundRegs[3] = 0x42;
    inFrame = 1;

    ASSERT_TRUE(headlessLoad(cartridgePath("ppu_background.nes").c_str()));
    EXPECT_EQ(cpuMemory[0x0123], 0);
    EXPECT_EQ(cpuMemory[0x7000], 0);
    EXPECT_EQ(cpuMemory[0x8000], prgRom[0]) << "the image is loaded into the cleared memory";
    EXPECT_EQ(ppu.ppuMemory[0x2100], 0);
    EXPECT_EQ(ppu.splitStart, 0);
    for (uint8_t b : ppu.oam) EXPECT_EQ(b, 0);
    EXPECT_EQ(soundRegs[3], 0);
    EXPECT_EQ(inFrame, 0);
    EXPECT_EQ(startContext.memory, cpuMemory);
}

TEST_F(HeadlessStart, UnreadableImageIsNotLoaded) {
    EXPECT_FALSE(headlessLoad(cartridgePath("no-such-cartridge.nes").c_str()));
}

// The machine's part of a session start, with RAM written between the two
// steps kept, as a cartridge's RAM survives a reset in the program.
TEST_F(HeadlessStart, StartResetsTheMachineAndKeepsRam) {
    ASSERT_TRUE(headlessLoad(cartridgePath("ppu_background.nes").c_str()));
    cpuMemory[0x00F0] = 3;
    std::memset(ppu.ppuRegs, 0x55, sizeof ppu.ppuRegs);
    controllerPorts[0] = {1, 1, 5, 1};
    controllerPorts[1] = {1, 0, 9, 0};
    keyState[DIK_S] = 0x80;
    keyState[0x10] = 0x80;

    ASSERT_TRUE(headlessStart(16));
    EXPECT_EQ(cpuMemory[0x00F0], 3);
    CpuContext c;
    cpuGetContext(&c);
    EXPECT_EQ(c.memory, cpuMemory);
    EXPECT_EQ(c.pc, cpuMemory[0xFFFC] | cpuMemory[0xFFFD] << 8);
    EXPECT_EQ(c.s, 0xFF);
    for (uint8_t r : ppu.ppuRegs) EXPECT_EQ(r, 0);
    EXPECT_EQ(ppu.readBuffer, 0xFF);
    for (const ControllerPort& p : controllerPorts) {
        EXPECT_EQ(p.armed, 0);
        EXPECT_EQ(p.strobeHigh, 0);
        EXPECT_EQ(p.readCount, 0);
        EXPECT_EQ(p.useJoystick, 0u);
    }
    for (uint8_t k : keyState) EXPECT_EQ(k, 0);
    EXPECT_EQ(frameTarget.depth, 16);
}

// The program's Reset, machine part: the image loaded again over what the
// game wrote to it, RAM kept, the machine started from the reset vector.
TEST_F(HeadlessStart, ResetLoadsTheImageAgainAndKeepsRam) {
    const std::string path = cartridgePath("shell_counter.nes");
    ASSERT_TRUE(headlessLoad(path.c_str()));
    ASSERT_TRUE(headlessStart(32));
    for (int i = 0; i < 3; ++i) emulateFrame();
    ASSERT_EQ(cpuMemory[0x10], 3);
    const uint8_t romByte = prgRom[0];
    prgRom[0] ^= 0xFF;
    cpuMemory[0x8000] ^= 0xFF;
    cpuMemory[0x0300] = 0x5A;
    cpuMemory[0x6000] = 0x81;
    ppu.ppuRegs[0] = 0x80;
    keyState[DIK_S] = 0x80;

    ASSERT_TRUE(headlessReset(path.c_str()));
    EXPECT_EQ(prgRom[0], romByte);
    EXPECT_EQ(cpuMemory[0x8000], romByte);
    EXPECT_EQ(cpuMemory[0x0300], 0x5A);
    EXPECT_EQ(cpuMemory[0x6000], 0x81);
    EXPECT_EQ(ppu.ppuRegs[0], 0);
    EXPECT_EQ(keyState[DIK_S], 0);
    CpuContext c;
    cpuGetContext(&c);
    EXPECT_EQ(c.pc, cpuMemory[0xFFFC] | cpuMemory[0xFFFD] << 8);
    EXPECT_EQ(frameTarget.depth, 32) << "the display stays";
    emulateFrame();
    EXPECT_EQ(cpuMemory[0x10], 1) << "the game started over and counted one frame";

    EXPECT_FALSE(headlessReset(cartridgePath("no-such-cartridge.nes").c_str()));
}

TEST_F(HeadlessStart, OnlyTheMemoryDisplaysDepths) {
    ASSERT_TRUE(headlessLoad(cartridgePath("ppu_background.nes").c_str()));
    for (uint16_t depth : {8, 16, 24, 32}) EXPECT_TRUE(headlessStart(depth)) << depth;
    EXPECT_FALSE(headlessStart(15));
    EXPECT_FALSE(headlessStart(0));
}

// The whole presented frame, against the display's own pixel-by-pixel read,
// at every depth.
class PresentedRgb : public testing::TestWithParam<uint16_t> {
protected:
    void TearDown() override { headlessStop(); }
};

TEST_P(PresentedRgb, WholeFrameMatchesEachPixel) {
    ASSERT_TRUE(headlessLoad(cartridgePath("ppu_sprites.nes").c_str()));
    ASSERT_TRUE(headlessStart(GetParam()));
    EXPECT_TRUE(memoryDisplayPresentedRgb().empty()) << "nothing presented yet";
    for (int i = 0; i < 3; ++i) emulateFrame();
    const std::vector<uint32_t> frame = memoryDisplayPresentedRgb();
    ASSERT_EQ(frame.size(), 256u * 240u);
    int colours = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t rgb = frame[size_t(y) * 256 + x];
            ASSERT_EQ(rgb, memoryDisplayRgb(x, y)) << "(" << x << ", " << y << ")";
            ASSERT_EQ(rgb >> 24, 0u);
            colours += rgb != frame[0];
        }
    EXPECT_GT(colours, 0) << "a picture of one colour shows nothing";
}

INSTANTIATE_TEST_SUITE_P(Depths, PresentedRgb, testing::Values(8, 16, 24, 32), depthName);

}  // namespace
