/*
 * Checks that sound registers whose addresses end in the same hexadecimal digit share one stored
 * byte, starting from cleared storage.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sound/latch.h"

namespace {

TEST(SoundLatch, SlotsShareByLowNibble) {
    std::memset(soundRegs, 0, sizeof soundRegs);
    for (uint16_t a = 0x4000; a <= 0x4015; ++a) EXPECT_EQ(soundRegRead(a), 0) << std::hex << a;

    struct Step {
        uint16_t write;
        uint8_t value;
        uint16_t read;
        uint8_t expected;
    };
    const Step steps[] = {
        {0x4000, 0x3F, 0x4000, 0x3F}, {0x4010, 0x12, 0x4000, 0x12}, {0x4010, 0x12, 0x4010, 0x12},
        {0x4015, 0x0F, 0x4015, 0x0F}, {0x4005, 0x80, 0x4015, 0x80}, {0x4013, 0x77, 0x4003, 0x77},
    };
    // Order matters, since nothing is cleared between steps: the 0x12 written to $4010 replaces
    // the 0x3F left through $4000.
    for (const Step& s : steps) {
        soundRegWrite(s.write, s.value);
        EXPECT_EQ(soundRegRead(s.read), s.expected) << std::hex << s.write << " -> " << s.read;
    }
}

}  // namespace
