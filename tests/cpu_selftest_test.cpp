#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/headless_start.h"
#include "memory/memory_map.h"
#include "test_support.h"

namespace {

class CpuSelfTest : public ::testing::Test {
protected:
    void TearDown() override { headlessStop(); }
};

// The cartridge runs through the real maps from the reset vector until it
// halts on an unknown opcode; then its results in RAM are checked against
// values worked out here.
TEST_F(CpuSelfTest, ProgramRunsToItsHaltWithCorrectResults) {
    ASSERT_TRUE(headlessLoad(cartridgePath("cpu_selftest.nes").c_str()));
    ASSERT_TRUE(headlessStart(32));

    uint32_t stop = kCpuBudgetSpent;
    uint64_t cycles = 0;
    for (int frame = 0; frame < 1000 && stop == kCpuBudgetSpent; ++frame) {
        stop = cpuExec(kVisibleCycles);
        cycles += cpuCyclesRun;
    }
    ASSERT_NE(stop, kCpuBudgetSpent) << "did not halt";
    EXPECT_GE(stop, 0x8000u);
    EXPECT_EQ(cpuMemory[stop], 0x02);
    EXPECT_GT(cycles, 10000u);

    const uint8_t* results = cpuMemory + 0x0300;
    EXPECT_EQ(results[15], 0xA5) << "did not reach its verdict";
    EXPECT_EQ(results[14], 0) << "the program found mismatches";

    const unsigned sum = 200 * 201 / 2;
    EXPECT_EQ(results[0] | results[1] << 8, sum);
    EXPECT_EQ(results[2] << 8 | results[3], 0x1234);  // 1234 counted up in BCD
    EXPECT_EQ(results[4] << 8 | results[5], 0x3766);  // 5000 - 1234 in BCD
    EXPECT_EQ(results[6] | results[7] << 8, 50 * 51 / 2);
    EXPECT_EQ(results[8], 3);  // BRKs with B pushed
    EXPECT_EQ(results[9], 0 + 2 + 4 + 6);
    EXPECT_EQ(results[10], 0xC3);  // $0F, TSB $F0, TRB $3C
    EXPECT_EQ(results[11], 0x12);
    EXPECT_EQ(results[12], 0x00);

    std::vector<uint8_t> lfsr;
    for (uint8_t s = 0xA5; lfsr.size() < 64;) {
        s = static_cast<uint8_t>(s << 1 ^ (s & 0x80 ? 0x1D : 0));
        lfsr.push_back(s);
    }
    std::sort(lfsr.begin(), lfsr.end());
    EXPECT_TRUE(std::equal(lfsr.begin(), lfsr.end(), cpuMemory + 0x0400));

    unsigned a = 0, b = 1;
    for (int n = 0; n < 25; ++n) {
        EXPECT_EQ(cpuMemory[0x0440 + 2 * n] | cpuMemory[0x0441 + 2 * n] << 8, a) << "fib " << n;
        const unsigned next = a + b;
        a = b;
        b = next;
    }
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(cpuMemory[0x0480 + 0x10 * slot], 2 * slot);
}

}  // namespace
