/*
 * Drives the two controller ports through their strobe writes and serial reads, with keys held by
 * setting bytes of the global key table. Both ports answer from the same keys here, so the tests
 * read them side by side and expect equal answers except at the marker read. Port counters and
 * keys are globals that outlive a test, so the fixture clears them first, and a strobe must come
 * before a read sequence means anything.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "input/input.h"

namespace {

class InputPorts : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(controllerPorts, 0, sizeof controllerPorts);
        std::memset(keyState, 0, sizeof keyState);
    }
    // One write pair at either address restarts both ports, so tests strobe once and then read
    // both.
    void strobe(uint16_t address = 0x4016) {
        writeStrobe(address, 1);
        writeStrobe(address, 0);
    }
};

TEST_F(InputPorts, ReadsBeforeAnyStrobeAreZeroAndDoNotCount) {
    keyState[DIK_S] = 0x80;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(readPort1(0x4016), 0);
        EXPECT_EQ(readPort2(0x4017), 0);
    }
    strobe();
    EXPECT_EQ(readPort1(0x4016), kButtonDown);  // the first read after a strobe is A
}

// Every button held: reads 1-8 answer 0x41, then the marker read, then the cycle again.
TEST_F(InputPorts, SequenceAfterStrobe) {
    for (uint8_t key : {DIK_S, DIK_A, DIK_LSHIFT, DIK_RETURN, DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT})
        keyState[key] = 0x80;
    strobe();
    for (int read = 1; read <= 300; ++read) {
        // Maps reads onto a cycle of 256: read 256 stays 256 and read 257 becomes 1. Running to
        // 300 takes in the second cycle's markers, at reads 275 and 276.
        const int inCycle = (read - 1) % 256 + 1;
        const uint8_t want1 = inCycle <= 8 ? kButtonDown : inCycle == 20 ? 1 : 0;
        const uint8_t want2 = inCycle <= 8 ? kButtonDown : inCycle == 19 ? 1 : 0;
        EXPECT_EQ(readPort1(0x4016), want1) << "read " << read;
        EXPECT_EQ(readPort2(0x4017), want2) << "read " << read;
    }
}

TEST_F(InputPorts, EachReadNamesItsOwnButton) {
    const uint8_t keys[8] = {DIK_S, DIK_A, DIK_LSHIFT, DIK_RETURN, DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT};
    for (int held = 0; held < 8; ++held) {
        std::memset(keyState, 0, sizeof keyState);
        keyState[keys[held]] = 0x80;
        strobe();
        for (int read = 0; read < 8; ++read) {
            EXPECT_EQ(readPort1(0x4016), read == held ? kButtonDown : 0) << held << " " << read;
            EXPECT_EQ(readPort2(0x4017), read == held ? kButtonDown : 0) << held << " " << read;
        }
    }
}

TEST_F(InputPorts, StrobeRules) {
    keyState[DIK_S] = 0x80;  // only A held: read 1 says whether the counter restarted
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint8_t>> writes;
        bool restarts;
    };
    const Case cases[] = {
        {"1 then 0 at $4017 strobes both", {{0x4017, 1}, {0x4017, 0}}, true},
        {"a stray 2 between changes nothing", {{0x4016, 1}, {0x4016, 2}, {0x4016, 0}}, true},
        {"0 without a 1 before it", {{0x4016, 0}}, false},
        {"3 is not a 1", {{0x4016, 3}, {0x4016, 0}}, false},
        {"1 alone holds nothing", {{0x4016, 1}}, false},
    };
    for (const Case& c : cases) {
        // The framework runs this once per test, not per case; without it a 1 left unanswered by
        // one case could complete a strobe in the next.
        SetUp();
        keyState[DIK_S] = 0x80;
        strobe();
        readPort1(0x4016);
        readPort2(0x4017);  // both counters now past A
        for (auto [address, value] : c.writes) writeStrobe(address, value);
        // Without a restart the next read is the second button, which is not held, hence 0.
        const uint8_t want = c.restarts ? kButtonDown : 0;
        EXPECT_EQ(readPort1(0x4016), want) << c.name;
        EXPECT_EQ(readPort2(0x4017), want) << c.name;
    }
}

TEST_F(InputPorts, ReleasedButtonReadsUp) {
    keyState[DIK_S] = 0x80;
    strobe();
    EXPECT_EQ(readPort1(0x4016), kButtonDown);
    keyState[DIK_S] = 0;
    // Returns the counter to A; otherwise the read below would answer for another button and prove
    // nothing.
    strobe();
    EXPECT_EQ(readPort1(0x4016), 0);
}

}  // namespace
