// The frame tool's pieces on their own: the input-script parser, picture
// comparison and PNG files, the GIF writer and the trace line.
#ifdef VOP_FRAMES_TOOL

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/headless_start.h"
#include "memory/memory_map.h"
#include "ppu/ppu.h"
#include "png_forms.h"
#include "test_support.h"
#include "tools/files/gif_file.h"
#include "tools/input_script.h"
#include "tools/number_text.h"
#include "tools/files/message_text.h"
#include "tools/files/picture.h"
#include "tools/files/png_file.h"
#include "tools/debug/trace.h"
#include "video/colour.h"
#include "video/memory_display.h"

namespace {

// ---- input scripts

constexpr uint8_t kA = 0x01, kB = 0x02, kSelect = 0x04, kStart = 0x08, kUp = 0x10, kDown = 0x20, kLeft = 0x40,
                  kRight = 0x80;

// One accepted line and what it must parse to. The range and the two button masks are looked at
// only where hasRange is true, so the zeros beside blank and comment lines say nothing about what
// the parser leaves in the range.
struct GoodLine {
    const char* line;
    bool hasRange;
    uint32_t first, last;
    uint8_t port1, port2;
};

// Beyond the plain forms the cases fix the lenient ones: a single number is a range of one frame,
// the ports may come in either order, a button named twice in one list counts once, and tabs and a
// trailing carriage return are white space. So "2:up,down  1:a,a" gives 0x01 for port 1 and 0x30
// for port 2.
TEST(InputScript, GoodLines) {
    const GoodLine cases[] = {
        {"", false, 0, 0, 0, 0},
        {"   \t ", false, 0, 0, 0, 0},
        {"# a comment", false, 0, 0, 0, 0},
        {"  # indented comment 1:a", false, 0, 0, 0, 0},
        {"120-121 1:start", true, 120, 121, kStart, 0},
        {"200-260 1:right,a 2:left", true, 200, 260, kRight | kA, kLeft},
        {"7 2:b", true, 7, 7, 0, kB},
        {"5-5 1:select # the menu", true, 5, 5, kSelect, 0},
        {"\t3-4\t2:up,down  1:a,a\r", true, 3, 4, kA, kUp | kDown},
        {"1 1:a,b,select,start,up,down,left,right", true, 1, 1, 0xFF, 0},
    };
    for (const GoodLine& c : cases) {
        InputRange range;
        // Set to the opposite of what a blank line must report: a parser that accepts the line but
        // leaves the flag alone fails the first four cases.
        bool hasRange = true;
        std::string error;
        ASSERT_TRUE(inputScriptParseLine(c.line, range, hasRange, error)) << "'" << c.line << "': " << error;
        EXPECT_EQ(hasRange, c.hasRange) << c.line;
        if (!c.hasRange) continue;
        EXPECT_EQ(range.first, c.first) << c.line;
        EXPECT_EQ(range.last, c.last) << c.line;
        EXPECT_EQ(range.buttons[0], c.port1) << c.line;
        EXPECT_EQ(range.buttons[1], c.port2) << c.line;
    }
}

// A refused line returns false and puts the reason in the error. Frames count from 1 and a range
// may not run backwards, button names are lower case, a comma needs a name after it, and a port
// gets one list per line, although a button may repeat inside that list.
TEST(InputScript, BadLinesSayWhy) {
    const struct {
        const char* line;
        const char* reason;  // a part of the message
    } cases[] = {
        {"0 1:a", "bad frame range '0'"},
        {"9-3 1:a", "bad frame range '9-3'"},
        {"x 1:a", "bad frame range 'x'"},
        {"1-2-3 1:a", "bad frame range '1-2-3'"},
        {"99999999999 1:a", "bad frame range"},
        {"12", "without any PORT:BUTTONS"},
        {"12 # only a comment", "without any PORT:BUTTONS"},
        {"12 3:a", "'3:a' is not PORT:BUTTONS"},
        {"12 1a", "'1a' is not PORT:BUTTONS"},
        {"12 start", "'start' is not PORT:BUTTONS"},
        {"12 1:", "no buttons after '1:'"},
        {"12 1:jump", "unknown button 'jump'"},
        {"12 1:a,", "unknown button ''"},
        {"12 1:A", "unknown button 'A'"},
        {"12 1:a 1:b", "port 1 given twice"},
    };
    for (const auto& c : cases) {
        InputRange range;
        bool hasRange = true;
        std::string error;
        EXPECT_FALSE(inputScriptParseLine(c.line, range, hasRange, error)) << c.line;
        // Only a part of the message is looked for, so the wording around it can change without
        // breaking a case.
        EXPECT_NE(error.find(c.reason), std::string::npos) << "'" << c.line << "': " << error;
    }
}

TEST(InputScript, FileErrorsNameTheLineAndRangesAddUp) {
    ScratchDirectory dir;
    const std::string good = "# walk right, jump\n10-20 1:right\n15 1:a 2:start\n\n18-30 2:start,left\n";
    writeFile("good.txt", std::vector<uint8_t>(good.begin(), good.end()));
    InputScript script;
    std::string error;
    bool unreadable = true;
    ASSERT_TRUE(inputScriptLoad("good.txt", script, error, unreadable)) << error;
    EXPECT_FALSE(unreadable);
    // The text has five lines but gives three entries: the comment and the blank line leave
    // nothing in the script.
    ASSERT_EQ(script.size(), 3u);
    // Both ends of a range are included and overlapping ranges are ORed together. Frame 15 lies in
    // the first two ranges, so port 1 holds right and a (0x81) and port 2 holds start; frame 20 is
    // the last with right held and 21 the first without it.
    const struct {
        uint32_t frame;
        uint8_t port1, port2;
    } frames[] = {{9, 0, 0},
                  {10, kRight, 0},
                  {15, kRight | kA, kStart},
                  {18, kRight, kStart | kLeft},
                  {20, kRight, kStart | kLeft},
                  {21, 0, kStart | kLeft},
                  {30, 0, kStart | kLeft},
                  {31, 0, 0}};
    for (const auto& f : frames) {
        EXPECT_EQ(inputScriptButtons(script, 0, f.frame), f.port1) << f.frame;
        EXPECT_EQ(inputScriptButtons(script, 1, f.frame), f.port2) << f.frame;
    }

    const std::string bad = "10 1:a\n\n# fine so far\n11 1:kick\n";
    writeFile("bad.txt", std::vector<uint8_t>(bad.begin(), bad.end()));
    EXPECT_FALSE(inputScriptLoad("bad.txt", script, error, unreadable));
    EXPECT_FALSE(unreadable);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the error begins with the file name and line.
    EXPECT_EQ(error.rfind("bad.txt:4: unknown button 'kick'", 0), 0u) << error;

    // The second line begins with a zero byte. The loader has to refuse it by its number, which it
    // could not do if it took the zero for the end of the text.
    const std::vector<uint8_t> binary = {'1', ' ', '1', ':', 'a', '\n', 0, 1, 2, '\n'};
    writeFile("binary.txt", binary);
    EXPECT_FALSE(inputScriptLoad("binary.txt", script, error, unreadable));
    EXPECT_EQ(error.rfind("binary.txt:2:", 0), 0u) << error;

    // The flag separates a file that cannot be read at all from one that was read and refused:
    // true for a missing name or a folder, false for the bad line above.
    EXPECT_FALSE(inputScriptLoad("missing.txt", script, error, unreadable));
    EXPECT_TRUE(unreadable);
    EXPECT_NE(error.find("'missing.txt': No such file or directory"), std::string::npos) << error;
    std::filesystem::create_directory("folder.txt");
    EXPECT_FALSE(inputScriptLoad("folder.txt", script, error, unreadable));
    EXPECT_TRUE(unreadable);
    EXPECT_NE(error.find("'folder.txt': not a regular file"), std::string::npos) << error;
}

// The limit is 60 characters as shown, not bytes of the input, and the quotes and the three dots
// come on top of it. An escaped byte takes four characters and a backslash two; one that does not
// fit whole is dropped and the dots follow. After 59 letters an escape would end at 63, so only
// the letters are shown.
TEST(MessageText, OutsideTextIsQuotedEscapedAndCut) {
    const std::string a58(58, 'a'), a59(59, 'a'), x60(60, 'x');
    // Some literals are split after \x9b because a hex escape in C++ takes in each hex digit that
    // follows it: written in one piece, the 2 would become part of the escape.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"jump", "'jump'"},
        {"", "''"},
        {"it's 1:a", "'it's 1:a'"},
        {"\x1b]0;owned\x07", "'\\x1b]0;owned\\x07'"},        // a new title
        {"\x1b[2J\x1b[H", "'\\x1b[2J\\x1b[H'"},                // the screen cleared
        {"\x9b" "2J \r\t\n\x7f", "'\\x9b2J \\x0d\\x09\\x0a\\x7f'"},  // 8-bit CSI and the rest
        {"caf\xc3\xa9", "'caf\\xc3\\xa9'"},
        {"a\\x1b", "'a\\\\x1b'"},  // a backslash of its own stays told apart
        {std::string(1, '\0') + "z", "'\\x00z'"},
        {a59 + "b", "'" + a59 + "b'"},      // 60 fit
        {a59 + "bc", "'" + a59 + "b...'"},  // 61 do not
        {std::string(15'000'000, 'x'), "'" + x60 + "...'"},
        {a59 + "\x1b", "'" + a59 + "...'"},  // an escape is not cut in two
        {a58 + "\\\\", "'" + a58 + "\\\\...'"},
    };
    for (const auto& c : cases) EXPECT_EQ(messageQuoted(c.text), c.shown) << c.shown;
}

// One reading of numbers for the options and the debug file: "$" only where
// allowed, a number past the limit told apart from one that is not a number.
TEST(NumberText, DecimalOr0xOrDollar) {
    // The limit belongs to the caller: 256 is refused here only because max is 0xFF. Digits beyond
    // what 32 bits hold must still come back as too large and not wrap round to a small number
    // that passes. Signs, spaces and a prefix with no digits are not numbers.
    const struct {
        const char* text;
        uint32_t max;
        bool dollar;
        NumberResult result;
        uint32_t value;
    } cases[] = {
        {"0", 0xFF, true, kNumberOk, 0},
        {"255", 0xFF, true, kNumberOk, 255},
        {"256", 0xFF, true, kNumberTooLarge, 7},
        {"0x1F", 0xFF, true, kNumberOk, 0x1F},
        {"0Xff", 0xFF, true, kNumberOk, 0xFF},
        {"$c000", 0xFFFF, true, kNumberOk, 0xC000},
        {"$c000", 0xFFFF, false, kNumberBad, 7},
        {"0xFFFFFFFF", 0xFFFFFFFF, false, kNumberOk, 0xFFFFFFFF},
        {"0x100000000", 0xFFFFFFFF, false, kNumberTooLarge, 7},
        {"99999999999999999999999", 0xFFFFFFFF, false, kNumberTooLarge, 7},
        {"", 0xFF, true, kNumberBad, 7},
        {"0x", 0xFF, true, kNumberBad, 7},
        {"$", 0xFF, true, kNumberBad, 7},
        {"-1", 0xFF, true, kNumberBad, 7},
        {"+1", 0xFF, true, kNumberBad, 7},
        {" 1", 0xFF, true, kNumberBad, 7},
        {"1 ", 0xFF, true, kNumberBad, 7},
        {"0x0x1", 0xFF, true, kNumberBad, 7},
        {"12a", 0xFF, true, kNumberBad, 7},
        {"$-1", 0xFF, true, kNumberBad, 7},
    };
    for (const auto& c : cases) {
        uint32_t value = 7;  // kept where the text is refused
        EXPECT_EQ(parseNumber(c.text, c.max, value, c.dollar), c.result) << "'" << c.text << "'";
        // None of the accepted cases is worth 7, so finding 7 here proves that a refused text left
        // the caller's variable untouched.
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
}

// A script from somewhere else may hold terminal controls or one endless
// word; its error line shows neither as it is.
TEST(InputScript, BadTextIsShownEscapedAndCut) {
    ScratchDirectory dir;
    const std::string x60(60, 'x');
    std::string escapes15;  // as many escapes as fit in 60 characters
    // This is the escape as it is shown, four characters each, and not the byte itself: 15 of them
    // make exactly 60. The line under test holds 100 such bytes, so the cut falls after the
    // fifteenth.
    for (int i = 0; i < 15; ++i) escapes15 += "\\x1b";
    const struct {
        std::string line;
        std::string error;  // all of it, after "s.txt:1: "
    } cases[] = {
        {"10 1:\x1b]0;owned\x07", "unknown button '\\x1b]0;owned\\x07' (a, b, select, start, up, down, left, right)"},
        {"\x1b[2J\x1b[H 1:a", "bad frame range '\\x1b[2J\\x1b[H' (N or FIRST-LAST, frames count from 1)"},
        {"10 1\x9b" "2J", "'1\\x9b2J' is not PORT:BUTTONS with PORT 1 or 2, as in 1:right,a"},
        {"10 1:jump", "unknown button 'jump' (a, b, select, start, up, down, left, right)"},
        {"10 1:" + std::string(15'000'000, 'x'), "unknown button '" + x60 + "...' (a, b, select, start, up, down, left, right)"},
        {"10 1:" + std::string(100, '\x1b'), "unknown button '" + escapes15 + "...' (a, b, select, start, up, down, left, right)"},
        // A long range that still reads as frame 7.
        {std::string(1'000'000, '0') + "7", "frame 7 without any PORT:BUTTONS"},
    };
    for (const auto& c : cases) {
        writeFile("s.txt", std::vector<uint8_t>(c.line.begin(), c.line.end()));
        InputScript script;
        std::string error;
        bool unreadable = true;
        EXPECT_FALSE(inputScriptLoad("s.txt", script, error, unreadable)) << c.error;
        // If the cut ever stopped working, the comparison below would print megabytes of text or
        // raw terminal controls. The length is reported instead and the case is left.
        if (error.size() > 1000) {
            ADD_FAILURE() << "an error of " << error.size() << " bytes for " << c.error;
            continue;
        }
        EXPECT_EQ(error, "s.txt:1: " + c.error);
    }
}

// ---- pictures and PNG files

Picture smallPicture(int width, int height, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    // The product wraps at 32 bits, which is well defined for unsigned numbers, and the low 24
    // bits are kept. As the multiplier is odd, no two pixels of a picture share a colour below
    // 2^24 pixels, so a swapped or shifted pixel shows up in a comparison. Two seeds that differ
    // in their low 24 bits give pictures that differ at every pixel.
    for (int i = 0; i < width * height; ++i) p.rgb.push_back((uint32_t(i) * 2654435761u + seed) & 0xFFFFFF);
    return p;
}

// pictureCompare returns the number of differing pixels and, when given a third picture, fills it
// with a view of the first one. The changed indices are the first pixel, one in the middle and the
// last of 5 x 3, so a loop that starts late or ends early miscounts.
TEST(PictureCompare, CountsAndMarksTheDifferingPixels) {
    const Picture expected = smallPicture(5, 3, 1);
    Picture got = expected;
    Picture marked;
    EXPECT_EQ(pictureCompare(got, expected, &marked), 0u);
    got.rgb[0] ^= 0x000001;  // the least difference counts
    got.rgb[7] = 0x123456;
    got.rgb[14] ^= 0xFF0000;
    EXPECT_EQ(pictureCompare(got, expected, &marked), 3u);
    ASSERT_EQ(marked.width, 5);
    ASSERT_EQ(marked.height, 3);
    for (size_t i = 0; i < marked.rgb.size(); ++i) {
        if (i == 0 || i == 7 || i == 14) {
            EXPECT_EQ(marked.rgb[i], kPictureMark) << i;
            continue;
        }
        // A matching pixel becomes a grey at a third of its mean brightness: the three channels
        // are added and divided by 9, so white gives 765 / 9 = 85, the brightest grey there can
        // be.
        const uint32_t m = marked.rgb[i], p = got.rgb[i];
        EXPECT_EQ(m >> 16, m & 0xFF) << i;  // grey
        EXPECT_EQ(m >> 8 & 0xFF, m & 0xFF) << i;
        EXPECT_EQ(m & 0xFF, ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 9) << i;
    }
    // A picture of another size differs everywhere.
    EXPECT_EQ(pictureCompare(smallPicture(5, 4, 1), expected, nullptr), 20u);
    // With the same seed, 3 x 5 and 5 x 3 hold the same 15 values in the same order, so only a
    // check of width and height can find the difference. The 5 x 4 picture above counts 20, which
    // is its own number of pixels and not that of the expected one.
    EXPECT_EQ(pictureCompare(smallPicture(3, 5, 1), expected, nullptr), 15u);
}

TEST(PictureCompare, Crc32IsOfTheRgbBytes) {
    Picture p;
    p.width = 3;
    p.height = 1;
    p.rgb = {0x313233, 0x343536, 0x373839};   // the bytes "123456789"
    EXPECT_EQ(pictureCrc32(p), 0xCBF43926u);  // CRC-32's check value
    // Only the last byte changes, from 0x39 to 0x38, so the blue channel of the last pixel must
    // take part in the sum.
    p.rgb[2] = 0x373838;
    EXPECT_NE(pictureCrc32(p), 0xCBF43926u);
}

TEST(PngFile, SmallPictureRoundTripsAndBadFilesAreNamed) {
    ScratchDirectory dir;
    const Picture p = smallPicture(7, 2, 99);
    std::string error;
    ASSERT_TRUE(pngWritePicture("small.png", p, error)) << error;
    Picture back;
    // The last two arguments are the size the caller wants decoded. They have to match the header
    // for the pixels to be filled in.
    ASSERT_TRUE(pngReadPicture("small.png", back, error, 7, 2)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgb, p.rgb);

    writeFile("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'});
    EXPECT_FALSE(pngReadPicture("text.png", back, error));
    EXPECT_NE(error.find("not a PNG picture"), std::string::npos) << error;
    std::vector<uint8_t> cut = readFile("small.png");
    cut.resize(cut.size() / 2);
    writeFile("cut.png", cut);
    // The true size is asked for, so the reader has to go on to the pixel data, which ends too
    // soon. Asked for another size it could answer from the header alone and succeed.
    EXPECT_FALSE(pngReadPicture("cut.png", back, error, 7, 2));
    EXPECT_FALSE(pngReadPicture("missing.png", back, error));
    EXPECT_EQ(error, "No such file or directory");
    std::filesystem::create_directory("folder.png");
    EXPECT_FALSE(pngReadPicture("folder.png", back, error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(pngWritePicture("no-such-dir/x.png", p, error));
    // A picture without pixels is refused by the writer, so no caller can leave an empty PNG
    // behind by mistake.
    EXPECT_FALSE(pngWritePicture("empty.png", Picture{}, error));
}

// Every colour type and depth reads as the RGB it holds: alpha and a
// palette's transparency are stripped, not blended with the background the
// file names, and the stored values are taken without the gamma it declares.
TEST(PngFile, EveryFormReadsAsItsRgbWithAlphaStripped) {
    ScratchDirectory dir;
    for (const PngForm& form : kPngForms) {
        std::vector<uint32_t> rgb;
        // pngFormFile builds the file and fills rgb with what each pixel must read as. A width of
        // 9 leaves the last byte of a row partly used at depths under 8 bits: at 1 bit a row takes
        // two bytes and the second holds a single pixel.
        writeFile("form.png", pngFormFile(form, 9, 5, rgb));
        Picture back;
        std::string error;
        ASSERT_TRUE(pngReadPicture("form.png", back, error, 9, 5)) << form.name << ": " << error;
        EXPECT_EQ(back.width, 9) << form.name;
        EXPECT_EQ(back.height, 5) << form.name;
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the length of one.
        ASSERT_EQ(back.rgb.size(), rgb.size()) << form.name;
        // Mismatches are counted rather than checked one by one, so a form that is read wrongly
        // gives one failure line and not 45.
        size_t differing = 0;
        for (size_t i = 0; i < rgb.size(); ++i) differing += back.rgb[i] != rgb[i];
        EXPECT_EQ(differing, 0u) << form.name << ": first pixel " << std::hex << back.rgb[0] << " for " << rgb[0];
    }
}

// A picture is decoded only when its header declares the size asked for;
// any other is told by its size, with no pixels, whatever it declares (the
// tool's run under a bomb's header is in tool_testing_test.cpp).
TEST(PngFile, AnotherSizeIsToldWithoutDecoding) {
    ScratchDirectory dir;
    std::string error;
    // Each differs from 256 x 240 in one direction only, so both width and height have to be
    // compared with the size asked for.
    const Picture wider = smallPicture(300, 240, 5), taller = smallPicture(256, 241, 6);
    ASSERT_TRUE(pngWritePicture("wider.png", wider, error)) << error;
    ASSERT_TRUE(pngWritePicture("taller.png", taller, error)) << error;
    writeFile("narrow.png", pngDeclaring(1, 240));
    writeFile("long.png", pngDeclaring(1'000'001, 1));  // past libpng's own limit
    // 2^31 - 1 is the largest width or height PNG allows. Multiplying the two overflows 32 bits,
    // so the size must be reported without being used to reserve memory.
    writeFile("largest.png", pngDeclaring(0x7FFFFFFF, 0x7FFFFFFF));
    const struct {
        const char* name;
        int width, height;
    } cases[] = {
        {"wider.png", 300, 240}, {"taller.png", 256, 241},       {"narrow.png", 1, 240},
        {"long.png", 1'000'001, 1}, {"largest.png", 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        Picture back;
        // Another size is not an error: the call returns true with width and height set and no
        // pixels. A caller must therefore compare the size before it touches rgb.
        ASSERT_TRUE(pngReadPicture(c.name, back, error, 256, 240)) << c.name << ": " << error;
        EXPECT_EQ(back.width, c.width) << c.name;
        EXPECT_EQ(back.height, c.height) << c.name;
        EXPECT_TRUE(back.rgb.empty()) << c.name << ": " << back.rgb.size() << " pixels decoded";
    }
    // The same file at the size it declares is read whole.
    Picture back;
    ASSERT_TRUE(pngReadPicture("wider.png", back, error, 300, 240)) << error;
    EXPECT_EQ(back.rgb, wider.rgb);
}

// ---- GIF files

struct GifPlayed {
    // The sizes stay 0 and the frame list empty when the file cannot be opened or decoded, so a
    // test that checks them fails without a separate error flag.
    int width = 0, height = 0;
    std::vector<std::vector<uint32_t>> frames;  // each as shown, composed
    std::vector<int> delays;
    bool loops = false;
};

// Plays the file as a viewer would, with giflib's own decoder, so the writer is not checked
// against itself. The pictures are laid one over another on a canvas, and a copy of the canvas is
// kept after each.
GifPlayed playGif(const std::string& path) {
    GifPlayed played;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return played;
    if (DGifSlurp(gif) != GIF_OK || !gif->SColorMap) {
        DGifCloseFile(gif, &error);
        return played;
    }
    played.width = gif->SWidth;
    played.height = gif->SHeight;
    // The loop extension comes before the first picture, and giflib keeps it with it.
    if (gif->ImageCount > 0)
        for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
            const ExtensionBlock& e = gif->SavedImages[0].ExtensionBlocks[i];
            // The eleven bytes are the application's name and code and carry no terminating zero,
            // hence the length check and memcmp instead of a string comparison.
            if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
                std::memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0)
                played.loops = true;
        }
    // The canvas is not cleared between pictures: one that covers only a part of the screen keeps
    // what earlier ones drew around it.
    std::vector<uint32_t> canvas(size_t(played.width) * played.height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // A picture's own colour table takes precedence over the file's shared one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
                // The picture's offset is added to reach the canvas. On a canvas 4 wide, pixel (1,
                // 0) of a picture placed at left 1, top 1 lands at 1 * 4 + 1 + 1 = 6.
                canvas[size_t(image.ImageDesc.Top + y) * played.width + image.ImageDesc.Left + x] =
                    uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
            }
        played.frames.push_back(canvas);
        // Zeroed first, so a picture without a control block reads as delay 0 with no disposal
        // named, which the check below turns into -1.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        played.delays.push_back(control.DelayTime);
        // Composing is right only if each picture is left in place when the next one comes. Any
        // other disposal is recorded as a delay of -1, which no test expects.
        if (control.DisposalMode != DISPOSE_DO_NOT) played.delays.back() = -1;
    }
    DGifCloseFile(gif, &error);
    return played;
}

TEST(GifFile, SmallFramesPlayBackAsWritten) {
    ScratchDirectory dir;
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    std::vector<uint32_t> a = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF0000,
                               0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00};
    std::vector<uint32_t> b = a;
    // Indices 5 and 10 are the pixels (1, 1) and (2, 2) of the 4 x 3 frame, so the change lies
    // inside it and touches no edge on the left or at the top. A writer that stores only the
    // changed area must give its offset correctly to play back as b.
    b[5] = 0xFFFFFF;
    b[10] = 0x0000FF;
    std::vector<uint32_t> nearly = b;
    nearly[0] = 0xFE0101;  // not in the palette: its nearest entry, red
    GifFile gif;
    std::string error;
    ASSERT_TRUE(gifFileOpen(gif, "small.gif", 4, 3, palette, error)) << error;
    ASSERT_TRUE(gifFileAdd(gif, a.data(), 2, error)) << error;
    ASSERT_TRUE(gifFileAdd(gif, b.data(), 3, error)) << error;
    // An unchanged frame still has to become a picture with its own delay. If it were dropped,
    // three frames would come back and the 4 hundredths would be lost.
    ASSERT_TRUE(gifFileAdd(gif, b.data(), 4, error)) << error;  // nothing changed
    ASSERT_TRUE(gifFileAdd(gif, nearly.data(), 5, error)) << error;
    ASSERT_TRUE(gifFileClose(gif, error)) << error;

    const GifPlayed played = playGif("small.gif");
    EXPECT_EQ(played.width, 4);
    EXPECT_EQ(played.height, 3);
    EXPECT_TRUE(played.loops);
    ASSERT_EQ(played.frames.size(), 4u);
    EXPECT_EQ(played.frames[0], a);
    EXPECT_EQ(played.frames[1], b);
    EXPECT_EQ(played.frames[2], b);
    // The fourth frame comes back as b itself: 0xFE0101 was stored as the red entry that b has at
    // that pixel.
    EXPECT_EQ(played.frames[3], b);
    EXPECT_EQ(played.delays, (std::vector<int>{2, 3, 4, 5}));
}

TEST(GifFile, OnlyRegularFilesAndNamedFaults) {
    ScratchDirectory dir;
    GifFile gif;
    std::string error;
    std::filesystem::create_directory("folder.gif");
    EXPECT_FALSE(gifFileOpen(gif, "folder.gif", 4, 3, {0}, error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(gifFileOpen(gif, "no-such-dir/a.gif", 4, 3, {0}, error));
    EXPECT_FALSE(gifFileOpen(gif, "a.gif", 4, 3, {}, error));
    // A GIF colour table holds at most 256 entries, so 257 are refused, as is the empty table
    // above.
    EXPECT_FALSE(gifFileOpen(gif, "a.gif", 4, 3, std::vector<uint32_t>(257, 0), error));
}

TEST(GifFile, DelaysKeepTheConsolePace) {
    // Every frame: 2 hundredths each (what players show as written).
    for (uint32_t frame = 1; frame < 10; ++frame) EXPECT_EQ(gifDelay(frame, 1), 2) << frame;
    // Every N frames: N / 60 s, rounded so that the sum stays with the console.
    const struct {
        uint32_t step;
        std::vector<int> delays;
    } cases[] = {
        {2, {4, 3, 3, 4, 3, 3}},  // 10 hundredths for every three pictures
        {3, {5, 5, 5, 5}},
        {4, {6, 7, 7, 6, 7, 7}},
        {6, {10, 10, 10}},
    };
    for (const auto& c : cases) {
        uint64_t total = 0;
        for (size_t k = 0; k < c.delays.size(); ++k) {
            // Picture k is taken at a multiple of the step, counted from frame 1: with a step of 2
            // the pictures are frames 2, 4, 6 and so on.
            const uint32_t frame = c.step * uint32_t(k + 1);
            // A delay runs from its picture to the next one. With a step of 2, frames 2, 4, 6 and
            // 8 fall at 3.33, 6.67, 10 and 13.33 hundredths, rounded to 3, 7, 10 and 13, and the
            // differences are 4, 3 and 3.
            EXPECT_EQ(gifDelay(frame, c.step), c.delays[k]) << "step " << c.step << " picture " << k;
            total += gifDelay(frame, c.step);
            // Both ends of the span are rounded to the nearest hundredth.
            const double console = frame * 100.0 / 60.0;
            // The sum of the delays depends only on the first and the last rounded time, each off
            // by at most half a hundredth. The error therefore stays within 1 however many
            // pictures are added, where rounding each delay by itself would drift.
            EXPECT_LE(std::abs(double(total) - console), 1.0) << "step " << c.step << " picture " << k;
        }
    }
}

// The GIF's one colour table: the display's pixel of each palette byte. Every
// pixel of a frame must be one of them, at every depth.
class GifPalette : public testing::TestWithParam<uint16_t> {
protected:
    // Runs even when an ASSERT leaves the test early, so the next depth does not start on a
    // display that is still running.
    void TearDown() override { headlessStop(); }
};

TEST_P(GifPalette, EveryPresentedPixelIsInTheTable) {
    ASSERT_TRUE(headlessLoad(cartridgePath("vopdemo.nes").c_str()));
    ASSERT_TRUE(headlessStart(GetParam()));
    // Filled after headlessStart, because the colours depend on the depth the display was started
    // with. Entries 0 to 63 are the palette and entry 64 is the black of every higher byte.
    std::vector<uint32_t> table;
    for (int b = 0; b <= 64; ++b) table.push_back(memoryDisplayColourOf(uint8_t(b)));
    EXPECT_EQ(table[64], 0u) << "bytes of 64 and more show black";
    for (int b = 0; b < 64; ++b) {
        const uint32_t master =
            uint32_t(masterPalette[b][0]) << 16 | uint32_t(masterPalette[b][1]) << 8 | masterPalette[b][2];
        // At 16 bits a channel keeps as few as five bits. Losing the low three moves it by at most
        // 7, as when 0x57 becomes 0x50, so this depth gets a tolerance and the others must match
        // the master palette exactly.
        if (GetParam() == 16) {
            // Five or six bits of each, widened again.
            for (int shift : {16, 8, 0})
                EXPECT_LE(std::abs(int(table[size_t(b)] >> shift & 0xFF) - int(master >> shift & 0xFF)), 7) << b;
        } else {
            EXPECT_EQ(table[size_t(b)], master) << b;
        }
    }
    for (int i = 0; i < 30; ++i) emulateFrame();
    const std::vector<uint32_t> frame = memoryDisplayPresentedRgb();
    ASSERT_EQ(frame.size(), 256u * 240u);
    // A stray colour would not fail in the GIF writer, which quietly takes the nearest entry, so
    // it has to be caught here. The loop ends at the first one instead of reporting up to 61440
    // pixels.
    for (size_t i = 0; i < frame.size(); ++i)
        ASSERT_NE(std::find(table.begin(), table.end(), frame[i]), table.end()) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Depths, GifPalette, testing::Values(8, 16, 24, 32), depthName);

// ---- the trace line

struct TraceLines {
    std::vector<std::string> lines;
};

// The callback cpuExecTraced makes for a step; user is the TraceLines handed to it in run. The
// step is turned into text at once, with 7 added to its cycle count, which is why the expected
// lines begin at CYC:7.
void collectLine(const CpuTraceStep& step, void* user) {
    static_cast<TraceLines*>(user)->lines.push_back(traceLine(step, step.cycles + 7));
}

class TraceFormat : public testing::Test {
protected:
    // The machine and the PPU are shared globals, so they are reset before each test. A test that
    // needs PPU state has to set it after this, in its own body.
    void SetUp() override {
        prepareMachine();
        ppu = PpuState{};
        inFrame = 0;
    }
    // Copies the program straight into memory and runs it from pc with known registers, the P:24
    // and SP:FD of the first line. The caller must place an opcode $02 where the program ends: it
    // stops the run and adds no line to the trace.
    void run(uint16_t pc, const std::vector<uint8_t>& program) {
        std::memcpy(cpuMemory + pc, program.data(), program.size());
        CpuContext c = startContext;
        c.pc = pc;
        c.s = 0xFD;
        c.p = 0x24;
        cpuSetContext(&c);
        cpuExecTraced(1000, collectLine, &trace);
    }
    TraceLines trace;
};

TEST_F(TraceFormat, KnownProgramGivesKnownLines) {
    cpuMemory[0x0011] = 0x44;
    cpuMemory[0x0010] = 0x33;
    cpuMemory[0x0030] = 0x20;
    cpuMemory[0x0031] = 0x02;
    cpuMemory[0x0220] = 0xEA;  // NOP, then $02 (zeroed memory is BRK: put the stop in)
    cpuMemory[0x0221] = 0x02;
    // The first store puts $10 at $20, and $21 is still zero, so both indirect loads go through
    // the pointer $0010: plus Y = 1 that is $0011, which holds 44, while $1E plus X = 2 finds the
    // pointer itself and reads 33. The jump then takes $0220 from $0030.
    run(0x0200, {0xA9, 0x10, 0x85, 0x20, 0xA2, 0x02, 0xB5, 0x1E, 0x9D, 0x00, 0x03,
                 0xA0, 0x01, 0xB1, 0x20, 0xA1, 0x1E, 0x0A, 0x6C, 0x30, 0x00});
    // Each line shows the state before its instruction runs: the store to $20 shows the old 00,
    // and the loaded $10 appears in A only on the next line.
    const std::vector<std::string> expected = {
        "0200  A9 10     LDA #$10                        A:00 X:00 Y:00 P:24 SP:FD CYC:7",
        "0202  85 20     STA $20 = 00                    A:10 X:00 Y:00 P:24 SP:FD CYC:9",
        "0204  A2 02     LDX #$02                        A:10 X:00 Y:00 P:24 SP:FD CYC:12",
        "0206  B5 1E     LDA $1E,X @ 20 = 10             A:10 X:02 Y:00 P:24 SP:FD CYC:14",
        "0208  9D 00 03  STA $0300,X @ 0302 = 00         A:10 X:02 Y:00 P:24 SP:FD CYC:18",
        "020B  A0 01     LDY #$01                        A:10 X:02 Y:00 P:24 SP:FD CYC:23",
        "020D  B1 20     LDA ($20),Y = 0010 @ 0011 = 44  A:10 X:02 Y:01 P:24 SP:FD CYC:25",
        "020F  A1 1E     LDA ($1E,X) @ 20 = 0010 = 33    A:44 X:02 Y:01 P:24 SP:FD CYC:30",
        "0211  0A        ASL A                           A:33 X:02 Y:01 P:24 SP:FD CYC:36",
        "0212  6C 30 00  JMP ($0030) = 0220              A:66 X:02 Y:01 P:24 SP:FD CYC:38",
        "0220  EA        NOP                             A:66 X:02 Y:01 P:24 SP:FD CYC:43",
    };
    EXPECT_EQ(trace.lines, expected);
}

// The operand is read with the peek: a trace that read $2007 for real would
// move the PPU's address and its buffer before the instruction reads.
TEST_F(TraceFormat, OperandsAreReadWithoutSideEffects) {
    // Reading $2007 returns the buffer, refills it from video memory and moves the address on.
    // With one read the program gets 5A, the buffer becomes 11 and the address 2001; if the trace
    // had read for real too, the program would get 11 and the address would be 2002.
    ppu.vramAddress = 0x2000;
    ppu.readBuffer = 0x5A;
    ppu.ppuMemory[0x2000] = 0x11;
    cpuMemory[0x0203] = 0x02;
    run(0x0200, {0xAD, 0x07, 0x20});
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0], "0200  AD 07 20  LDA $2007 = 5A                  A:00 X:00 Y:00 P:24 SP:FD CYC:7");
    CpuContext c;
    cpuGetContext(&c);
    EXPECT_EQ(c.a, 0x5A) << "the instruction read the buffer the trace showed";
    EXPECT_EQ(ppu.vramAddress, 0x2001) << "one read moved the address, not two";
    EXPECT_EQ(ppu.readBuffer, 0x11);
}

}  // namespace

#endif
