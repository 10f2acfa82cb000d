// The demo cartridge played through the real frame sequence: the still
// status bar over the scrolling city, the figure on the d-pad, pause, the
// colour themes, the same picture at every depth, and a long session.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/log.h"
#include "input/input.h"
#include "ppu/ppu.h"
#include "test_support.h"
#include "video/memory_display.h"

#if defined(__SANITIZE_ADDRESS__)
#define VOP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOP_TEST_ASAN 1
#endif
#endif
#ifdef VOP_TEST_ASAN
// Under AddressSanitizer the heap is its own; its runtime counts the bytes.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 240;
constexpr int kBarLines = 32;  // tile rows 0-3
// The figure's colours, found nowhere else on the screen.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xF83800;
// The bar's fill, letters and shadow.
constexpr uint32_t kBarFill = 0x0000BF;
constexpr uint32_t kBarText = 0xF8F8F8;
constexpr uint32_t kBarShadow = 0x000000;
// Frames the cartridge needs to draw its name tables and start playing.
constexpr int kWarmUp = 20;

using Screen = std::vector<uint32_t>;

struct Box {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
};

// The part of the bar that changes on its own: the frame counter's digits
// (row 1, columns 26-30) and the pause word (row 2, columns 25-30).
bool liveBarCell(int x, int y) {
    return (y >= 8 && y < 16 && x >= 208 && x < 248) || (y >= 16 && y < 24 && x >= 200 && x < 248);
}

size_t allocatedBytes() {
#ifdef VOP_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class DemoCartridge : public testing::Test {
protected:
    void TearDown() override {
        stop();
        closeLog();
    }

    // A session as the program starts one, run until the game plays.
    static void start(uint16_t depth = 32) {
        ASSERT_TRUE(headlessLoad(cartridgePath("vopdemo.nes").c_str()));
        ASSERT_TRUE(headlessStart(depth));
        frames(kWarmUp);
    }

    static void stop() {
        headlessStop();
        std::memset(keyState, 0, sizeof keyState);
    }

    // n frames with these keys held, then all keys up.
    static void frames(int n, std::initializer_list<uint8_t> keys = {}) {
        for (uint8_t key : keys) keyState[key] = 0x80;
        for (int i = 0; i < n; ++i) emulateFrame();
        std::memset(keyState, 0, sizeof keyState);
    }

    // A button pressed for one frame and the frame that shows it.
    static void press(uint8_t key) {
        frames(1, {key});
        frames(1);
    }

    static Screen capture() { return memoryDisplayPresentedRgb(); }

    static Box player(const Screen& s) {
        Box b;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = s[y * kWidth + x];
                if (c != kWhite && c != kRed) continue;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        return b;
    }

    // Pixels of the field (below the bar, right of the left-most column,
    // whose tiles come and go with the scroll) where b differs from a
    // moved left by shift.
    static int fieldDifferences(const Screen& a, const Screen& b, int shift) {
        int differences = 0;
        for (int y = kBarLines; y < kHeight; ++y)
            for (int x = 8; x + shift < kWidth; ++x) differences += b[y * kWidth + x] != a[y * kWidth + x + shift];
        return differences;
    }

    static bool barEqual(const Screen& a, const Screen& b) {
        for (int y = 0; y < kBarLines; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!liveBarCell(x, y) && a[y * kWidth + x] != b[y * kWidth + x]) return false;
        return true;
    }

    // Tile rows 1-3 hold the bar, drawn at the split (row 0 never is: the
    // split start cannot go below line 8).
    static bool barDrawn(const Screen& s) {
        int fill = 0, text = 0;
        for (int y = 8; y < kBarLines; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = s[y * kWidth + x];
                if (c != kBarFill && c != kBarText && c != kBarShadow) return false;
                fill += c == kBarFill;
                text += c == kBarText;
            }
        return fill > kWidth * 16 && text > 500;
    }

    static bool liveCellsEqual(const Screen& a, const Screen& b) {
        for (int y = 0; y < kBarLines; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (liveBarCell(x, y) && a[y * kWidth + x] != b[y * kWidth + x]) return false;
        return true;
    }
};

// At most the pixels of the seven sprites, in both pictures: everything else
// of the field must match.
constexpr int kSpritePixels = 2 * (8 * 16 + 6 * 8 * 8);

TEST_F(DemoCartridge, BarStaysStillWhileTheCityScrollsAndWraps) {
    start();
    EXPECT_TRUE(ppu.ppuRegs[0] & kControlTallSprites) << "8 x 16 sprites";
    const Screen a = capture();
    frames(30);
    const Screen b = capture();
    // half a pixel a frame: 15 pixels to the left, the bar unmoved
    EXPECT_TRUE(barDrawn(a));
    EXPECT_TRUE(barDrawn(b));
    EXPECT_TRUE(barEqual(a, b));
    EXPECT_FALSE(liveCellsEqual(a, b)) << "the frame counter counts";
    EXPECT_LT(fieldDifferences(a, b, 15), kSpritePixels);
    EXPECT_GT(fieldDifferences(a, b, 0), 4 * kSpritePixels) << "the city moved";
    // 512 frames after a the other name table is in view, and 1024 frames
    // after a the plane of 512 pixels has gone round once
    frames(512 - 30);
    EXPECT_GT(fieldDifferences(a, capture(), 0), 4 * kSpritePixels);
    frames(512);
    const Screen c = capture();
    EXPECT_TRUE(barEqual(a, c));
    EXPECT_LT(fieldDifferences(a, c, 0), kSpritePixels);
    EXPECT_GT(fieldDifferences(b, c, 0), 4 * kSpritePixels);
}

TEST_F(DemoCartridge, DirectionPadMovesThePlayerInsideTheField) {
    start();
    EXPECT_EQ(ppu.oam[0], 159);
    EXPECT_EQ(ppu.oam[3], 124);
    Box b = player(capture());
    EXPECT_EQ(b.left, 124);
    EXPECT_EQ(b.top, 160);
    EXPECT_EQ(b.right - b.left, 7);
    EXPECT_EQ(b.bottom - b.top, 13);  // both halves of the pair; the shoes are black

    // a sprite is drawn from the sprite memory of the frame before
    struct Move {
        uint8_t key;
        int frames;
        int left, top;
    };
    const Move moves[] = {
        {DIK_RIGHT, 40, 164, 160},                            // one pixel a frame
        {DIK_RIGHT, 200, 248, 160},                           // to the right edge of the screen
        {DIK_UP, 200, 248, 32},                               // to the bar's lower edge
        {DIK_LEFT, 300, 0, 32},     {DIK_DOWN, 300, 0, 224},  // the figure's last line is 239
        {DIK_UP, 7, 0, 217},
    };
    for (const Move& m : moves) {
        frames(m.frames, {m.key});
        frames(1);
        b = player(capture());
        EXPECT_EQ(b.left, m.left) << "key " << int(m.key) << " for " << m.frames;
        EXPECT_EQ(b.top, m.top) << "key " << int(m.key) << " for " << m.frames;
    }
}

TEST_F(DemoCartridge, StartPausesAndResumes) {
    start();
    const Screen before = capture();
    press(DIK_RETURN);
    frames(1);
    const Screen paused = capture();
    EXPECT_FALSE(liveCellsEqual(before, paused)) << "the bar says so";
    frames(30, {DIK_RIGHT});
    EXPECT_EQ(capture(), paused) << "nothing moves, the counter stands";

    press(DIK_RETURN);
    frames(10, {DIK_RIGHT});
    frames(1);
    const Screen resumed = capture();
    EXPECT_EQ(player(resumed).left, player(paused).left + 10);
    EXPECT_GT(fieldDifferences(paused, resumed, 0), 4 * kSpritePixels);
}

TEST_F(DemoCartridge, AAndBCycleTheCityColours) {
    start();
    auto palette = [] { return std::vector<uint8_t>(ppu.ppuMemory + 0x3F00, ppu.ppuMemory + 0x3F20); };
    const std::vector<uint8_t> first = palette();
    const uint32_t road = capture()[238 * kWidth + 128];

    press(DIK_S);  // A
    const std::vector<uint8_t> second = palette();
    EXPECT_NE(second, first);
    for (int i : {1, 2, 3, 17, 18, 19}) EXPECT_EQ(second[i], first[i]) << "bar and figure keep theirs, entry " << i;
    EXPECT_NE(capture()[238 * kWidth + 128], road);

    press(DIK_A);  // B: back
    EXPECT_EQ(palette(), first);
    for (int i = 0; i < 4; ++i) press(DIK_S);  // four themes round
    EXPECT_EQ(palette(), first);
    EXPECT_EQ(capture()[238 * kWidth + 128], road);
}

// The same play at every depth gives the same picture (at 16 bits, as far as
// its five and six bits per colour go).
TEST_F(DemoCartridge, SamePictureAtEveryDepth) {
    auto play = [](uint16_t depth) {
        start(depth);
        frames(30, {DIK_RIGHT, DIK_UP});
        press(DIK_S);
        frames(10);
        Screen s = capture();
        stop();
        return s;
    };
    const Screen at32 = play(32);
    EXPECT_EQ(play(8), at32);
    auto to565 = [](uint32_t c) { return (c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F); };
    const Screen at16 = play(16);
    int differences = 0;
    for (size_t i = 0; i < at32.size(); ++i) differences += to565(at16[i]) != to565(at32[i]);
    EXPECT_EQ(differences, 0);
}

// Thousands of frames with two splits each: one in the vertical blank that
// brings the split start back to line 8, one at line 200 under the bar.
TEST_F(DemoCartridge, LongSessionKeepsMemoryFlatAndLogsOnlyItsSplits) {
    ScratchDirectory scratch;
    openLog();
    ASSERT_NE(logFile, nullptr);
    start();
    frames(100, {DIK_RIGHT, DIK_S});
    logFlush();
    const std::vector<uint8_t> warm = readFile(kLogFile);
    const size_t allocated = allocatedBytes();

    constexpr int kFrames = 5000;
    constexpr uint8_t kWalk[] = {DIK_RIGHT, DIK_DOWN, DIK_LEFT, DIK_UP};
    for (int i = 0; i < kFrames; ++i) {
        std::memset(keyState, 0, sizeof keyState);
        keyState[kWalk[i / 50 % 4]] = 0x80;
        if (i % 500 == 0) keyState[DIK_S] = 0x80;
        emulateFrame();
    }
    EXPECT_EQ(allocatedBytes(), allocated);

    logFlush();
    const std::vector<uint8_t> log = readFile(kLogFile);
    ASSERT_GT(log.size(), warm.size());
    const std::string run(log.begin() + warm.size(), log.end());
    int blank = 0, picture = 0, other = 0;
    for (size_t at = 0; at < run.size();) {
        const size_t end = run.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the log ends with a whole line";
        const std::string line = run.substr(at, end - at);
        int row = -1, value = -1;
        char rest = 0;
        const int fields = std::sscanf(line.c_str(), "%d %d%c", &row, &value, &rest);
        if (fields == 2 && row == 0 && value == 0)
            ++blank;
        else if (fields == 2 && row == 25 && value >= 0 && value < 256)
            ++picture;
        else
            ++other;
        at = end + 1;
    }
    EXPECT_EQ(blank, kFrames);
    EXPECT_EQ(picture, kFrames);
    EXPECT_EQ(other, 0);
    closeLog();  // before the directory goes
}

}  // namespace
