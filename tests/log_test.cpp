// "Log.txt" as the frame sequence writes it: one line per scroll split, on
// disk by the end of each frame, and cut at a size no cartridge can push it
// past.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "test_support.h"

namespace {

constexpr uint64_t kCap = 64ull << 20;
const std::string kCutLine = "Log.txt cut at 67108864 bytes: nothing more is logged until the next start\n";

class SplitLog : public ::testing::Test {
protected:
    void TearDown() override {
        closeLog();
        headlessStop();
    }

    static void start(const char* cartridge) {
        ASSERT_TRUE(headlessLoad(cartridgePath(cartridge).c_str()));
        ASSERT_TRUE(headlessStart(32));
    }

    static std::string logText() {
        const std::vector<uint8_t> bytes = readFile(kLogFile);
        return std::string(bytes.begin(), bytes.end());
    }

    ScratchDirectory dir;
};

// What another program (a tail -f, a crash report) sees of the log while the
// game runs: every line of a frame once the frame is done, not whenever a
// buffer happens to fill.
TEST_F(SplitLog, LinesReachTheFileByTheEndOfTheirFrame) {
    openLog();
    ASSERT_NE(logFile, nullptr);
    start("ppu_split.nes");
    std::string seen;
    for (int frame = 0; frame < 4 && seen.empty(); ++frame) {
        emulateFrame();
        seen = logText();
    }
    ASSERT_FALSE(seen.empty()) << "the split's line is still held back after the frame";
    int row = -1, value = -1;
    EXPECT_EQ(std::sscanf(seen.c_str(), "%d %d", &row, &value), 2) << seen;
    EXPECT_EQ(value, 4);
    EXPECT_EQ(seen.back(), '\n');
}

// A cartridge that does nothing but split the screen fills the log at about
// 14 KB a frame. At 64 MiB it is cut: one last line says so, and nothing is
// added however long the game goes on.
TEST_F(SplitLog, HammeringTheScrollCutsTheLogAt64MiB) {
    openLog();
    ASSERT_NE(logFile, nullptr);
    start("log_hammer.nes");
    int frames = 0;
    for (; frames < 20000; ++frames) {
        emulateFrame();
        if (frames % 500 == 0 && std::filesystem::file_size(kLogFile) > kCap) break;
    }
    for (int i = 0; i < 300; ++i) emulateFrame();
    const auto size = std::filesystem::file_size(kLogFile);
    EXPECT_LE(size, kCap + kCutLine.size());
    EXPECT_GT(size, kCap - 16);
    for (int i = 0; i < 300; ++i) emulateFrame();
    EXPECT_EQ(std::filesystem::file_size(kLogFile), size) << "written past the cut";
    const std::string text = logText();
    ASSERT_GE(text.size(), kCutLine.size());
    EXPECT_EQ(text.substr(text.size() - kCutLine.size()), kCutLine);
    // Everything before it is whole "row value" lines.
    const size_t before = text.size() - kCutLine.size();
    EXPECT_EQ(text[before - 1], '\n');
    const size_t last = text.rfind('\n', before - 2);
    int row = -1, value = -1;
    EXPECT_EQ(std::sscanf(text.c_str() + last + 1, "%d %d", &row, &value), 2);

    // The next start begins a new log.
    closeLog();
    openLog();
    ASSERT_NE(logFile, nullptr);
    emulateFrame();
    closeLog();
    const std::string fresh = logText();
    EXPECT_GT(fresh.size(), 1000u);
    EXPECT_EQ(fresh.find("cut"), std::string::npos);
}

}  // namespace
