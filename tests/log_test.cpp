// "Log.txt" as the frame sequence writes it: one line per scroll split,
// handed to the file a few times a second and at the close, and cut at a
// size no cartridge can push it past.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/log.h"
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
// game runs: the lines of the frames since the last write, once a frame ends
// kLogWriteIntervalMs or more after it; everything at the close; and
// everything at once on logFlush, which the program's rescue calls when it
// ends without the close.
TEST_F(SplitLog, LinesWaitForTheIntervalAndNoneIsLostAtTheClose) {
    openLog();
    ASSERT_NE(logFile, nullptr);
    struct Step {
        const char* what;
        int32_t row;  // -1: no line
        uint64_t frameEndMs;
        const char* file;
    };
    const Step steps[] = {
        {"the first frame's end writes at once", 1, 1000, "1 2\n"},
        {"a frame later", 3, 1016, "1 2\n"},
        {"just short of the interval", -1, 1000 + kLogWriteIntervalMs - 1, "1 2\n"},
        {"the interval since the last write", -1, 1000 + kLogWriteIntervalMs, "1 2\n3 2\n"},
        {"nothing held, nothing written", -1, 5000, "1 2\n3 2\n"},
        {"a line after a long pause", 5, 5001, "1 2\n3 2\n5 2\n"},
        {"within the interval again", 7, 5002, "1 2\n3 2\n5 2\n"},
    };
    for (const Step& step : steps) {
        if (step.row >= 0) logSplit(step.row, 2);
        logFrameEndAt(step.frameEndMs);
        EXPECT_EQ(logText(), step.file) << step.what;
    }
    logFlush();
    EXPECT_EQ(logText(), "1 2\n3 2\n5 2\n7 2\n") << "the flush";
    logSplit(9, 2);
    logFrameEndAt(5003);
    closeLog();
    EXPECT_EQ(logText(), "1 2\n3 2\n5 2\n7 2\n9 2\n") << "the close";
    EXPECT_EQ(logLostWrite(), 0);
}

// A game that splits the screen all the time fills the buffer between two
// intervals: a full buffer goes to the file without waiting, whole lines.
TEST_F(SplitLog, FullBufferIsWrittenWithoutWaiting) {
    openLog();
    ASSERT_NE(logFile, nullptr);
    logSplit(0, 0);
    logFrameEndAt(1000);  // the first write, so that the interval runs
    std::string lines = "0 0\n";
    while (lines.size() < 600 * 1024) {
        const int32_t row = static_cast<int32_t>(lines.size() % 30), value = static_cast<int32_t>(lines.size() % 256);
        logSplit(row, value);
        lines += std::to_string(row) + " " + std::to_string(value) + "\n";
    }
    const std::string seen = logText();
    EXPECT_GT(seen.size(), 200u * 1024) << "held past the buffer's size";
    EXPECT_LT(seen.size(), lines.size());
    EXPECT_EQ(seen, lines.substr(0, seen.size()));
    EXPECT_EQ(seen.back(), '\n');
    closeLog();
    EXPECT_EQ(logText(), lines);
}

// The frame's own end on the real clock: a split's line is in the file
// within the interval.
TEST_F(SplitLog, LinesOfRealFramesReachTheFile) {
    openLog();
    ASSERT_NE(logFile, nullptr);
    start("ppu_split.nes");
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20 * kLogWriteIntervalMs);
    while (seen.empty() && std::chrono::steady_clock::now() < until) {
        emulateFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = logText();
    }
    ASSERT_FALSE(seen.empty()) << "the split's line is still held back";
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
