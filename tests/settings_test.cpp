#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "driver/driver.h"
#include "driver/settings.h"
#include "test_support.h"

namespace {

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override { settings = Settings{}; }
    ScratchDirectory dir;
};

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    return bytes;
}

TEST_F(SettingsFile, MissingFileLeavesAllZero) {
    loadSettings();
    const Settings zero{};
    EXPECT_EQ(std::memcmp(&settings, &zero, sizeof settings), 0);
}

TEST_F(SettingsFile, ShortFileFillsOnlyItsBytes) {
    writeFile("vop.ini", pattern(10));
    loadSettings();
    const auto* raw = reinterpret_cast<const uint8_t*>(&settings);
    for (size_t i = 0; i < 60; ++i) EXPECT_EQ(raw[i], i < 10 ? 0xA0 + i : 0) << i;
}

TEST_F(SettingsFile, FieldsAreLittleEndianWordsInOrder) {
    std::vector<uint8_t> bytes(60, 0);
    bytes[0] = 1;                                          // pad1Device
    bytes[4] = 2;                                          // pad2Device
    bytes[8] = 1;                                          // flipping
    bytes[12] = 1;                                         // hardwareFill
    bytes[16] = 3;                                         // videoMode
    bytes[20] = 1;                                         // noVsync
    bytes[24] = bytes[25] = bytes[26] = bytes[27] = 0xFF;  // windowScale -1
    bytes[59] = 0x5C;
    writeFile("vop.ini", bytes);
    loadSettings();
    EXPECT_EQ(settings.pad1Device, 1u);
    EXPECT_EQ(settings.pad2Device, 2u);
    EXPECT_EQ(settings.flipping, 1u);
    EXPECT_EQ(settings.hardwareFill, 1u);
    EXPECT_EQ(settings.videoMode, 3u);
    EXPECT_EQ(settings.noVsync, 1u);
    EXPECT_EQ(settings.windowScale, -1);
    EXPECT_EQ(settings.reserved[31], 0x5C);
}

TEST_F(SettingsFile, RoundTripsByteForByte) {
    const auto bytes = pattern(60);
    writeFile("vop.ini", bytes);
    loadSettings();
    saveSettings();
    EXPECT_EQ(readFile("vop.ini"), bytes);
    EXPECT_FALSE(std::filesystem::exists("vop.ini.tmp"));
}

TEST_F(SettingsFile, LongerFileIsReadAsItsFirst60Bytes) {
    writeFile("vop.ini", pattern(100));
    loadSettings();
    saveSettings();
    EXPECT_EQ(readFile("vop.ini"), pattern(60));
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
    const auto old = pattern(60);
    writeFile("vop.ini", old);
    std::filesystem::create_directory("vop.ini.tmp");  // the temporary cannot be made
    settings.videoMode = 3;
    saveSettings();
    EXPECT_EQ(readFile("vop.ini"), old);
}

TEST(DriverStartup, PrepareMachineZeroesMemoryAndFillsStartContext) {
    std::memset(cpuMemory, 0xAB, sizeof cpuMemory);
    startContext.a = 5;
    prepareMachine();
    for (size_t i = 0; i < sizeof cpuMemory; ++i) ASSERT_EQ(cpuMemory[i], 0) << i;
    EXPECT_EQ(startContext.memory, cpuMemory);
    EXPECT_EQ(startContext.readMap, cpuReadMap);
    EXPECT_EQ(startContext.writeMap, cpuWriteMap);
    EXPECT_EQ(
        startContext.a | startContext.p | startContext.x | startContext.y | startContext.s | startContext.irqPending,
        0);
    EXPECT_EQ(startContext.pc, 0);
}

TEST(DriverStartup, LogIsEmptiedAndItsAbsenceIsNoError) {
    ScratchDirectory dir;
    writeFile("Log.txt", {'o', 'l', 'd'});
    openLog();
    ASSERT_NE(logFile, nullptr);
    closeLog();
    EXPECT_TRUE(readFile("Log.txt").empty());

    std::filesystem::remove("Log.txt");
    std::filesystem::create_directory("Log.txt");  // cannot be opened as a file
    openLog();
    EXPECT_EQ(logFile, nullptr);
    closeLog();
}

}  // namespace
