// The frame tool as a test runner, run as its own process as a CI job runs
// it: results through the status convention, hangs, output ports, input
// scripts, reference pictures and hashes, the GIF, dumps and the trace.
#ifdef VOP_FRAMES_TOOL

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "png_forms.h"
#include "test_support.h"
#include "tool_run.h"
#include "tools/files/picture.h"
#include "tools/files/png_file.h"

namespace {

class ToolTesting : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct RunCase {
    const char* name;
    const char* cartridge;
    const char* arguments;
    int status;
    const char* out;               // all of standard output
    std::vector<const char*> err;  // parts of standard error
};

// The results a run ends with, for each way of ending it.
TEST_F(ToolTesting, RunsEndWithTheRightCodeAndText) {
    const RunCase cases[] = {
        {"a pass", "status_pass.nes", "--until-status", 0, "all 3 checks passed\n", {"result 0 (passed) in frame 20"}},
        // The 0 it leaves for ten frames before the signature is no result.
        {"a failure",
         "status_fail.nes",
         "--until-status",
         1,
         "check 2 failed: sprite 0 hit came too early\n",
         {"result 2 (failed) in frame 15"}},
        {"a reset asked for",
         "status_reset.nes",
         "--until-status",
         0,
         "passed after a reset\n",
         {"reset after frame 7, as the image asked", "result 0 (passed) in frame 8"}},
        // A second on the unknown opcode ends it at once, far from the limit.
        {"a hang",
         "status_hang.nes",
         "--until-status --frames 100000",
         3,
         "checking the timer\n",
         {"no result: the CPU stopped at the unknown opcode $02 at $8000 in frame 3 and stayed there 60 frames"}},
        {"the limit before the result",
         "status_pass.nes",
         "--until-status --frames 10",
         3,
         "",
         {"no result within 10 frames (status $80, still running)"}},
        {"no signature", "shell_counter.nes", "--until-status --frames 5", 3, "", {"no signature DE B0 61 at $6001"}},
        // Any stop condition ends a run stuck for a second, as --until-status does.
        {"a hang under --until-byte",
         "status_hang.nes",
         "--until-byte 0x10=200 --frames 100",
         3,
         "",
         {"no result: the CPU stopped at the unknown opcode $02 at $8000 in frame 3 and stayed there 60 frames"}},
        {"a hang under --exit-port",
         "status_hang.nes",
         "--exit-port 0x4019",
         3,
         "",
         {"no result: the CPU stopped at the unknown opcode $02 at $8000 in frame 3 and stayed there 60 frames"}},
        {"a hang before the limit",
         "status_hang.nes",
         "--until-byte 0x10=200 --frames 30",
         3,
         "",
         {"no result within 30 frames", "unknown opcode $02 at $8000 in frame 3 and stayed there 28 frames"}},
        {"a byte", "shell_counter.nes", "--until-byte 0x10=5", 0, "", {"$0010 holds $05 in frame 5"}},
        {"the first of two bytes",
         "shell_counter.nes",
         "--until-byte '$10=9' --until-byte 16=4",
         0,
         "",
         {"$0010 holds $04 in frame 4"}},
        {"the ports",
         "port_exit.nes",
         "--print-port 0x4018 --exit-port '$4019'",
         7,
         "hello from the port\n",
         {"exit port $4019 written with 7 in frame 1"}},
        {"an exit port never written",
         "port_exit.nes",
         "--exit-port 0x4020 --frames 50",
         3,
         "",
         {"no result within 50 frames"}},
        {"no ports asked for",
         "port_exit.nes",
         "--frames 2",
         0,
         "",
         {"warning: --no-png with nothing else to write or check"}},
    };
    for (const RunCase& c : cases) {
        const FramesToolRun run = runFramesTool(quotedCartridge(c.cartridge) + " " + c.arguments + " --no-png");
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        for (const char* part : c.err) EXPECT_TRUE(contains(run.err, part)) << c.name << ": " << run.err;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << c.name;
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".png") << "--no-png wrote " << entry.path();
}

TEST_F(ToolTesting, TheFrameARunStopsAtIsWritten) {
    FramesToolRun run = runFramesTool(quotedCartridge("status_pass.nes") + " --until-status --out shot");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "all 3 checks passed\n");
    EXPECT_TRUE(contains(run.err, "vopframes: wrote shot-000020.png\n")) << run.err;
    EXPECT_FALSE(std::filesystem::exists("shot-018000.png"));

    run = runFramesTool(quotedCartridge("status_pass.nes") + " --until-status --every 8 --out every");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "all 3 checks passed\n");
    EXPECT_EQ(run.err,
              "vopframes: wrote every-000008.png\nvopframes: wrote every-000016.png\n"
              "vopframes: result 0 (passed) in frame 20\nvopframes: wrote every-000020.png\n");
}

// The port rows only add output: each byte still reaches where the
// program's own map takes it.
TEST_F(ToolTesting, PortWritesStillReachTheMachine) {
    const FramesToolRun run = runFramesTool(quotedCartridge("port_exit.nes") +
                                            " --print-port 0x4018 --exit-port 0x4019 --no-png --dump-memory all.bin");
    ASSERT_EQ(run.status, 7) << run.err;
    const std::vector<uint8_t> memory = readFile("all.bin");
    ASSERT_EQ(memory.size(), 65536u);
    EXPECT_EQ(memory[0x4018], '\n');
    EXPECT_EQ(memory[0x4019], 7);
    const std::vector<uint8_t> rom = readFile(cartridgePath("port_exit.nes"));
    ASSERT_GE(rom.size(), 16u + 32768u);
    EXPECT_TRUE(std::equal(memory.begin() + 0x8000, memory.end(), rom.begin() + 16)) << "ROM as reads see it";
}

constexpr uint8_t kA = 0x80, kB = 0x40, kSelect = 0x20, kStart = 0x10, kUp = 0x08, kDown = 0x04, kLeft = 0x02,
                  kRight = 0x01;

// input_echo.nes keeps each frame's buttons of port 1 at $0300 + frame and
// of port 2 at $0400 + frame.
TEST_F(ToolTesting, InputScriptDrivesBothPorts) {
    const std::string script =
        "# both controllers\n"
        "3 1:a\n"
        "5-6 1:right,a 2:left\n"
        "\n"
        "8 2:start,select   # the second player pauses\n"
        "10-11 1:up,down\n"
        "11-12 2:b\n";
    writeFile("moves.txt", std::vector<uint8_t>(script.begin(), script.end()));
    const FramesToolRun run =
        runFramesTool(quotedCartridge("input_echo.nes") + " --input moves.txt --frames 13 --no-png --dump-ram ram.bin");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> ram = readFile("ram.bin");
    ASSERT_EQ(ram.size(), 0x800u);
    EXPECT_EQ(ram[0x10], 13) << "a frame's read each frame";
    const uint8_t port1[14] = {0, 0, 0, kA, 0, kRight | kA, kRight | kA, 0, 0, 0, kUp | kDown, kUp | kDown, 0, 0};
    const uint8_t port2[14] = {0, 0, 0, 0, 0, kLeft, kLeft, 0, kStart | kSelect, 0, 0, kB, kB, 0};
    for (int frame = 1; frame <= 13; ++frame) {
        EXPECT_EQ(ram[0x300 + frame], port1[frame]) << "port 1, frame " << frame;
        EXPECT_EQ(ram[0x400 + frame], port2[frame]) << "port 2, frame " << frame;
    }
}

// --press is the keyboard, which both ports read in the program as well.
TEST_F(ToolTesting, PressHoldsTheKeyboardForBothPorts) {
    const FramesToolRun run =
        runFramesTool(quotedCartridge("input_echo.nes") + " --press 2:b --press 4:start --frames 5 --dump-ram ram.bin");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> ram = readFile("ram.bin");
    ASSERT_EQ(ram.size(), 0x800u);
    for (int port : {0x300, 0x400}) {
        EXPECT_EQ(ram[port + 2], kB);
        EXPECT_EQ(ram[port + 3], 0);
        EXPECT_EQ(ram[port + 4], kStart);
    }
}

// Buttons for frames the run never reaches are said, not silently dropped;
// standard output holds exactly what the image prints, also when frames
// are written.
TEST_F(ToolTesting, ScriptsPastTheEndAreSaidAndStandardOutputIsTheImages) {
    writeFile("late.txt", {'2', ' ', '1', ':', 'a', '\n', '9', '-', '9', '9', ' ', '2', ':', 'b', '\n', '7', ' ',
                           '1', ':', 'a', '\n'});
    FramesToolRun run = runFramesTool(quotedCartridge("input_echo.nes") + " --input late.txt --frames 5 --no-png --hash");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: warning: --input: 2 ranges begin past the last frame (5)\n")) << run.err;
    run = runFramesTool(quotedCartridge("input_echo.nes") + " --press 6:a --frames 5");
    EXPECT_TRUE(contains(run.err, "vopframes: warning: --press: 1 range begins past the last frame (5)\n")) << run.err;

    run = runFramesTool(quotedCartridge("port_exit.nes") + " --print-port 0x4018 --frames 2 --hash");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "hello from the port\n");
    EXPECT_TRUE(contains(run.err, "vopframes: wrote frame-000002.png\nvopframes: frame 2 crc32 ")) << run.err;
}

// The table's refusals are tested in process (tool_options_test.cpp); the
// tool itself says them on standard error, escaped, with exit 2 and
// nothing run.
TEST_F(ToolTesting, BadArgumentsEndTheToolWithTwo) {
    const FramesToolRun run =
        runFramesTool(quotedCartridge("status_pass.nes") + " --depth \"$(printf '\\033]0;owned\\007')\"");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vopframes: --depth wants 8, 16, 24 or 32, not '\\x1b]0;owned\\x07'\nTry 'vopframes --help'.\n");
    EXPECT_FALSE(std::filesystem::exists("frame-000060.png"));
}

// An image made for another board runs as the simplest one would run it,
// which a test must not trust: a testing run refuses it with 5 before a
// frame runs, a plain run (or --any-board) says so and goes on.
TEST_F(ToolTesting, ImagesForAnotherBoardAreRefusedInTestRuns) {
    const std::vector<uint8_t> pass = readFile(cartridgePath("status_pass.nes"));
    auto changed = [&](size_t at, uint8_t value, size_t size = 0) {
        std::vector<uint8_t> bytes = pass;
        bytes[at] = value;
        if (size) bytes.resize(size);
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"mapper 1", changed(6, 0x10), "declares mapper 1;"},
        {"mapper 4 in byte 7", changed(7, 0x00 | 0x40), "declares mapper 64;"},
        {"256 KiB of program ROM", changed(4, 16),
         "declares 256 KiB of program ROM; it is 40976 bytes, shorter than the 270352 its header declares;"},
        {"16 KiB of character memory", changed(5, 2),
         "declares 16 KiB of character memory; it is 40976 bytes, shorter than the 49168 its header declares;"},
        {"a trainer", changed(6, 0x04), "declares a trainer;"},
        // Character RAM has no bytes in the file: 16 + 32 KiB is the whole image.
        {"character RAM", changed(5, 0, 16 + 32768), "uses character RAM, which VopNES's machine does not have;"},
        {"character RAM, truncated", changed(5, 0, 20000),
         "uses character RAM, which VopNES's machine does not have; it is 20000 bytes, shorter than the 32784 its "
         "header declares;"},
        {"truncated", std::vector<uint8_t>(pass.begin(), pass.begin() + 20000),
         "is 20000 bytes, shorter than the 40976 its header declares"},
        {"100 bytes", std::vector<uint8_t>(pass.begin(), pass.begin() + 100),
         "is 100 bytes, shorter than the 40976 its header declares"},
    };
    for (const auto& c : cases) {
        writeFile("other.nes", c.bytes);
        FramesToolRun run = runFramesTool("other.nes --until-status --no-png");
        EXPECT_EQ(run.status, 5) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, std::string("vopframes: image 'other.nes' ") + c.says)) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "refused for a test run (--any-board runs it anyway)")) << c.name;
        EXPECT_EQ(contains(run.err, "shorter than"), contains(c.says, "shorter than")) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;

        run = runFramesTool("other.nes --frames 2");
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, std::string("vopframes: warning: image 'other.nes' ") + c.says)) << c.name;
        EXPECT_TRUE(std::filesystem::exists("frame-000002.png")) << c.name;
        std::filesystem::remove("frame-000002.png");

        run = runFramesTool("other.nes --until-byte 0=0 --any-board --no-png");
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "vopframes: warning: image 'other.nes' ")) << c.name;
    }
    // The simplest board, with 16 or 32 KiB, is not remarked on.
    const FramesToolRun run = runFramesTool(quotedCartridge("status_pass.nes") + " --until-status --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "warning")) << run.err;
}

// A file that is no iNES image is refused in every run, --any-board too,
// with the words the web pages use, before anything is written.
TEST_F(ToolTesting, FilesThatAreNoImageAreRefusedInEveryRun) {
    std::vector<uint8_t> noSignature = readFile(cartridgePath("status_pass.nes"));
    noSignature[3] = 0x1B;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"empty", {}, "is empty"},
        {"5 bytes of a header", {'N', 'E', 'S', 0x1A, 2}, "has no iNES header (5 bytes)"},
        {"no signature", noSignature, "is not an iNES cartridge image"},
        {"a page", std::vector<uint8_t>(std::begin("<html>a page</html>\n"), std::end("<html>a page</html>\n") - 1),
         "is not an iNES cartridge image"},
    };
    for (const auto& c : cases) {
        writeFile("other.nes", c.bytes);
        for (const char* options : {" --frames 2", " --until-status --no-png", " --until-byte 0=0 --any-board"}) {
            const FramesToolRun run = runFramesTool(std::string("other.nes") + options);
            EXPECT_EQ(run.status, 1) << c.name << options << ": " << run.err;
            EXPECT_EQ(run.err, std::string("vopframes: image 'other.nes' ") + c.says + "\n") << c.name << options;
            EXPECT_EQ(run.out, "") << c.name << options;
            EXPECT_FALSE(std::filesystem::exists("frame-000002.png")) << c.name << options;
        }
    }
}

// A CPU stopped at an unknown opcode is said in every run, also a plain one.
TEST_F(ToolTesting, AStuckCpuIsSaidInAPlainRun) {
    const FramesToolRun run = runFramesTool(quotedCartridge("status_hang.nes") + " --frames 10");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: the CPU stopped at the unknown opcode $02 at $8000 in frame 3 and "
                                  "stayed there 8 frames\n"))
        << run.err;
}

// A run that reaches its limit without a result names where the CPU spent
// the last frame.
TEST_F(ToolTesting, ARunWithoutAResultSaysWhereItLoops) {
    const FramesToolRun run = runFramesTool(quotedCartridge("shell_counter.nes") + " --until-status --frames 5");
    EXPECT_EQ(run.status, 3) << run.err;
    // Its main loop is INC $11, JMP back; the NMI handler runs once a frame.
    EXPECT_TRUE(contains(run.err, " instructions were spent most at $8010 INC $11 (50 %), $8012 JMP $8010 (50 %), "
                                  "$8015 INC $10"))
        << run.err;
}

TEST_F(ToolTesting, FileFaultsNameTheFile) {
    const std::string pass = quotedCartridge("status_pass.nes");
    writeFile("bad.txt", {'3', ' ', '1', ':', 'a', '\n', '4', ' ', '3', ':', 'b', '\n'});
    FramesToolRun run = runFramesTool(pass + " --input bad.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "vopframes: bad.txt:2: '3:b' is not PORT:BUTTONS")) << run.err;

    std::filesystem::create_directory("folder");
    const struct {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"--input missing.txt", 1, "cannot read input script 'missing.txt': No such file or directory"},
        {"--expect missing.png", 1, "no --expect picture 'missing.png' (No such file or directory); frame 60 is in"},
        {"--expect bad.txt", 1, "cannot read --expect picture 'bad.txt': not a PNG picture"},
        {"--gif folder", 1, "cannot write --gif file 'folder': not a regular file"},
        {"--trace no-such-dir/t.txt", 1, "cannot write --trace file 'no-such-dir/t.txt': No such file or directory"},
        {"--dump-ram folder --until-status --no-png", 1, "cannot write --dump-ram file 'folder': not a regular file"},
        {"--dump-memory no-such-dir/m --until-status --no-png", 1, "cannot write --dump-memory file 'no-such-dir/m'"},
        // A failed test keeps its own code.
        {"--dump-ram folder --frames 5 --until-status --no-png", 3, "cannot write --dump-ram file 'folder'"},
    };
    for (const auto& c : cases) {
        run = runFramesTool(pass + " " + c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << ": " << run.err;
        EXPECT_TRUE(contains(run.err, std::string("vopframes: ") + c.message)) << c.arguments << ": " << run.err;
    }
}

const std::string kTiles = quotedCartridge("video_tiles.nes");

TEST_F(ToolTesting, ExpectComparesWithTheReference) {
    ASSERT_EQ(runFramesTool(kTiles + " --frames 3 --out ref").status, 0);
    Picture reference;
    std::string error;
    ASSERT_TRUE(pngReadPicture("ref-000003.png", reference, error)) << error;

    FramesToolRun run = runFramesTool(kTiles + " --frames 3 --expect ref-000003.png --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    // A held A turns the backdrop green: every pixel but the tiles' and the sprite's.
    run = runFramesTool(kTiles + " --frames 3 --press 1-3:a --expect ref-000003.png --out got");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(contains(run.err,
                         "frame 3 and 'ref-000003.png' differ in 61248 pixels (tolerance 0); marked in "
                         "'got-000003-diff.png'"))
        << run.err;
    Picture got, marked;
    ASSERT_TRUE(pngReadPicture("got-000003.png", got, error)) << error;
    ASSERT_TRUE(pngReadPicture("got-000003-diff.png", marked, error)) << error;
    Picture expectedMarks;
    EXPECT_EQ(pictureCompare(got, reference, &expectedMarks), 61248u);
    EXPECT_EQ(marked.rgb, expectedMarks.rgb);
    EXPECT_EQ(marked.rgb[0], kPictureMark);
    EXPECT_NE(marked.rgb[80 * 256 + 80], kPictureMark) << "the tile is the same in both";

    run = runFramesTool(kTiles + " --frames 3 --press 1-3:a --expect ref-000003.png --tolerance 61248 --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "differ in 61248 pixels, within the tolerance of 61248")) << run.err;
    run = runFramesTool(kTiles + " --frames 3 --press 1-3:a --expect ref-000003.png --tolerance 61247 --no-png");
    EXPECT_EQ(run.status, 4) << run.err;

    Picture small;
    small.width = 4;
    small.height = 4;
    small.rgb.assign(16, 0);
    ASSERT_TRUE(pngWritePicture("small.png", small, error));
    run = runFramesTool(kTiles + " --frames 3 --expect small.png --no-png");
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_TRUE(contains(run.err, "differ in size: 4 x 4 against 256 x 240")) << run.err;

    // A test that failed keeps its own code; the picture is compared all the same.
    run = runFramesTool(quotedCartridge("status_fail.nes") + " --until-status --expect ref-000003.png --no-png");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "frame 15 and 'ref-000003.png' differ")) << run.err;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A reference of another size differs in size, told by its header and not
// decoded: a bomb of 68 bytes that declares 37837 x 37837 pixels (4 GiB as
// RGB) is not allocated for, which a run in 1 GiB of address space shows
// (AddressSanitizer reserves far more than that for itself, so its builds
// run without the limit).
TEST_F(ToolTesting, ReferenceOfAnotherSizeDiffersUndecoded) {
    FramesToolPlace place;
    if (!kAddressSanitizer) place.addressSpaceLimit = rlim_t(1) << 30;
    std::string error;
    ASSERT_TRUE(pngWritePicture("wider.png", Picture{300, 240, std::vector<uint32_t>(300 * 240, 0x123456)}, error));
    ASSERT_TRUE(pngWritePicture("taller.png", Picture{256, 241, std::vector<uint32_t>(256 * 241, 0x123456)}, error));
    writeFile("bomb.png", pngDeclaring(37837, 37837));
    writeFile("largest.png", pngDeclaring(0x7FFFFFFF, 0x7FFFFFFF));
    const struct {
        const char* name;
        const char* size;
    } cases[] = {
        {"bomb.png", "37837 x 37837"},
        {"largest.png", "2147483647 x 2147483647"},
        {"wider.png", "300 x 240"},
        {"taller.png", "256 x 241"},
    };
    for (const auto& c : cases) {
        const FramesToolRun run = runFramesTool(kTiles + " --frames 3 --no-png --expect " + c.name, place);
        EXPECT_EQ(run.status, 4) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, std::string("vopframes: frame 3 and '") + c.name + "' differ in size: " + c.size +
                               " against 256 x 240\n");
    }
}

// A reference saved with an alpha channel compares by its colours: the
// alpha is stripped, not blended with anything.
TEST_F(ToolTesting, ReferenceWithAlphaComparesItsColours) {
    ASSERT_EQ(runFramesTool(kTiles + " --frames 3 --out ref").status, 0);
    Picture frame;
    std::string error;
    ASSERT_TRUE(pngReadPicture("ref-000003.png", frame, error)) << error;
    std::vector<uint8_t> rgba;
    for (const uint32_t p : frame.rgb) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 128});
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 256;
    image.height = 240;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, "half.png", 0, rgba.data(), 0, nullptr)) << image.message;

    const FramesToolRun run = runFramesTool(kTiles + " --frames 3 --expect half.png --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST_F(ToolTesting, HashIsTheCrcOfTheWrittenPicture) {
    const FramesToolRun run = runFramesTool(kTiles + " --frames 4 --every 2 --hash --press 4:a");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (int frame : {2, 4}) {
        Picture p;
        std::string error;
        const std::string name = "frame-00000" + std::to_string(frame) + ".png";
        ASSERT_TRUE(pngReadPicture(name, p, error)) << error;
        char line[64];
        std::snprintf(line, sizeof line, "vopframes: frame %d crc32 %08x\n", frame, pictureCrc32(p));
        expected += "vopframes: wrote " + name + "\n" + line;
    }
    // The tool's own lines, on standard error: standard output is the image's.
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.out, "");
    // The hash is of the picture, whatever surface it was drawn on.
    for (const char* depth : {"8", "24"}) {
        const FramesToolRun other = runFramesTool(kTiles + " --frames 4 --every 2 --hash --press 4:a --depth " + depth);
        EXPECT_EQ(other.err, expected) << depth;
    }
}

TEST_F(ToolTesting, GifHoldsTheFramesAtTheConsolePace) {
    const FramesToolRun run = runFramesTool(kTiles + " --frames 4 --press 2-3:a --gif all.gif --every 1 --out f");
    ASSERT_EQ(run.status, 0) << run.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName("all.gif", &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 4);
    EXPECT_EQ(gif->SWidth, 256);
    EXPECT_EQ(gif->SHeight, 240);
    std::vector<uint32_t> canvas(256 * 240, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                const GifColorType c = gif->SColorMap->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
                canvas[size_t(image.ImageDesc.Top + y) * 256 + image.ImageDesc.Left + x] =
                    uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
            }
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 2) << i;
        Picture png;
        std::string why;
        ASSERT_TRUE(pngReadPicture("f-00000" + std::to_string(i + 1) + ".png", png, why)) << why;
        EXPECT_EQ(canvas, png.rgb) << "picture " << i;
    }
    DGifCloseFile(gif, &error);

    ASSERT_EQ(runFramesTool(kTiles + " --frames 6 --every 2 --gif some.gif --no-png").status, 0);
    gif = DGifOpenFileName("some.gif", &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 3);
    const int delays[3] = {4, 3, 3};
    for (int i = 0; i < 3; ++i) {
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        EXPECT_EQ(control.DelayTime, delays[i]) << i;
    }
    DGifCloseFile(gif, &error);
}

std::vector<std::string> lines(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> out;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST_F(ToolTesting, TraceShowsEveryInstructionFromTheReset) {
    const FramesToolRun run =
        runFramesTool(quotedCartridge("status_pass.nes") + " --until-status --no-png --trace trace.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> trace = lines(readFile("trace.txt"));
    ASSERT_GT(trace.size(), 1000u);
    const std::vector<std::string> start = {
        "8000  78        SEI                             A:00 X:00 Y:00 P:22 SP:FF CYC:0",
        "8001  D8        CLD                             A:00 X:00 Y:00 P:26 SP:FF CYC:2",
        "8002  A2 FF     LDX #$FF                        A:00 X:00 Y:00 P:26 SP:FF CYC:4",
        "8004  9A        TXS                             A:00 X:FF Y:00 P:A4 SP:FF CYC:6",
        "8005  A9 00     LDA #$00                        A:00 X:FF Y:00 P:A4 SP:FF CYC:8",
        "8007  85 10     STA $10 = 00                    A:00 X:FF Y:00 P:26 SP:FF CYC:10",
    };
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + 6), start);
    // The cycle count runs on over the frames: 20 frames of 30360 cycles.
    const std::string& last = trace.back();
    const unsigned long long cycle = std::stoull(last.substr(last.find("CYC:") + 4));
    EXPECT_GT(cycle, 19ull * 30360);
    EXPECT_LT(cycle, 20ull * 30360);
    for (size_t i = 1; i < trace.size(); ++i)
        ASSERT_LT(std::stoull(trace[i - 1].substr(trace[i - 1].find("CYC:") + 4)),
                  std::stoull(trace[i].substr(trace[i].find("CYC:") + 4)))
            << "line " << i;
}

// A trace cut to frames, or to the last lines, is made of the same lines as
// the whole trace; a stdout trace is the file's; the instruction the CPU
// stopped on gets its line.
TEST_F(ToolTesting, TracesCutToWhatMatters) {
    const std::string pass = quotedCartridge("status_pass.nes") + " --frames 4 --no-png";
    ASSERT_EQ(runFramesTool(pass + " --trace whole.txt").status, 0);
    const std::vector<std::string> whole = lines(readFile("whole.txt"));
    auto cycleOf = [](const std::string& line) { return std::stoull(line.substr(line.find("CYC:") + 4)); };
    std::vector<std::string> frames23;
    for (const std::string& line : whole)
        if (cycleOf(line) >= 30360 && cycleOf(line) < 3 * 30360) frames23.push_back(line);
    ASSERT_FALSE(frames23.empty());

    FramesToolRun run = runFramesTool(pass + " --trace part.txt --trace-frames 2-3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(readFile("part.txt")), frames23);

    run = runFramesTool(pass + " --trace last.txt --trace-last 5");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(readFile("last.txt")), std::vector<std::string>(whole.end() - 5, whole.end()));

    run = runFramesTool(pass + " --trace -");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> file = readFile("whole.txt");
    EXPECT_EQ(run.out, std::string(file.begin(), file.end()));

    // status_hang.nes stops at $02 in $8000 in frame 3; NMIs still run.
    run = runFramesTool(quotedCartridge("status_hang.nes") + " --frames 3 --no-png --trace hang.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> hang = lines(readFile("hang.txt"));
    ASSERT_FALSE(hang.empty());
    EXPECT_EQ(hang.back().substr(0, 16), "8000  02        ") << hang.back();
    EXPECT_TRUE(contains(hang.back(), "CYC:91080")) << hang.back();
}

// labels.nes is linked with its debug file beside it: its labels stand for
// addresses in every address option, and its labels and source lines name
// addresses in the reports and the trace. Nothing of it changes a frame.
TEST_F(ToolTesting, TheGamesOwnNames) {
    const std::string labels = quotedCartridge("labels.nes");
    const std::string found = "vopframes: labels and source lines from '" + cartridgePath("labels.dbg") + "'\n";
    FramesToolRun run = runFramesTool(labels + " --until-byte lives=0 --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind(found, 0), 0u) << run.err;
    // A life a frame from 3; lives is the zero page's first byte.
    EXPECT_TRUE(contains(run.err, "vopframes: $0000 (lives, ")) << run.err;
    EXPECT_TRUE(contains(run.err, ") holds $00 in frame 3")) << run.err;

    run = runFramesTool(labels + " --print-port score --exit-port 'score+1' --frames 4 --no-png");
    EXPECT_EQ(run.status, 3) << run.err;  // score+1 is only written past 255
    EXPECT_EQ(run.out, std::string("\x0a\x14\x1e"));

    // With no life left it stays in main@over.
    run = runFramesTool(labels + " --until-byte lives=9 --frames 10 --no-png");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(contains(run.err, "spent most at $8029 (main@over, ")) << run.err;
    EXPECT_TRUE(contains(run.err, "labels.s:64) JMP $8029 (100 %)")) << run.err;

    run = runFramesTool(labels + " --until-byte livs=0 --no-png");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: --until-byte: unknown label 'livs' (did you mean lives?)")) << run.err;

    // The trace's lines as always, then the label and the source line.
    run = runFramesTool(labels + " --frames 1 --no-png --trace t.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> trace = lines(readFile("t.txt"));
    ASSERT_GT(trace.size(), 2u);
    EXPECT_EQ(trace[0].rfind("800E  78        SEI                             A:00 X:00 Y:00 P:22 SP:FF CYC:0  reset  ", 0),
              0u)
        << trace[0];
    EXPECT_TRUE(contains(trace[0], "labels.s:47")) << trace[0];
    EXPECT_TRUE(contains(trace[1], "CYC:2  ")) << trace[1];
    EXPECT_TRUE(contains(trace[1], "labels.s:48")) << trace[1];

    // The same image without its debug file runs the same frames.
    std::filesystem::copy_file(cartridgePath("labels.nes"), "bare.nes");
    const FramesToolRun named = runFramesTool(labels + " --frames 6 --every 1 --hash --no-png --trace t.txt");
    const FramesToolRun bare = runFramesTool("bare.nes --frames 6 --every 1 --hash --no-png");
    ASSERT_EQ(named.status, 0) << named.err;
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(named.err, found + bare.err);

    // A debug file of another build: the header of this one puts its
    // program ROM elsewhere (16 KiB, not 32) than the segments were linked.
    std::vector<uint8_t> changed = readFile(cartridgePath("labels.nes"));
    changed[4] = 1;
    writeFile("changed.nes", changed);
    run = runFramesTool("changed.nes --dbg " + quotedCartridge("labels.dbg") + " --frames 1 --no-png --until-byte 0=0");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: warning: ")) << run.err;
    EXPECT_TRUE(contains(run.err, "VECTORS")) << run.err;
    run = runFramesTool("changed.nes --dbg " + quotedCartridge("labels.dbg") +
                        " --dbg-any --frames 1 --no-png --until-byte 0=0");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "VECTORS")) << run.err;
}

// dbg_moved_other.dbg is the debug file of a build of dbg_moved.s whose code
// starts a byte later, in segments of the same places and sizes: only its
// lines' spans, set against the instructions the image holds there, tell
// that it is not dbg_moved.nes's. dbg_no_lines.dbg comes from ca65 without
// -g.
TEST_F(ToolTesting, DebugFilesThatDoNotServeTheImage) {
    const std::string moved = quotedCartridge("dbg_moved.nes");
    const std::string other = " --dbg " + quotedCartridge("dbg_moved_other.dbg");
    const char* const first = "dbg_moved.s:15 has 5 bytes of code at $8001, but the image's instruction at $8005 "
                              "(opcode $AD) takes 3 and runs past it";
    const char* const refused = "does not fit the image; give --dbg-any to use it anyway";
    FramesToolRun run = runFramesTool(moved + other + " --exit-port 0x4019 --no-png");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, first)) << run.err;
    EXPECT_TRUE(contains(run.err, refused)) << run.err;
    EXPECT_FALSE(contains(run.err, "exit port")) << run.err;

    run = runFramesTool(moved + other + " --dbg-any --exit-port 0x4019 --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, first)) << run.err;
    EXPECT_FALSE(contains(run.err, refused)) << run.err;

    // Found beside the image in a run that tests nothing: said, and taken.
    std::filesystem::copy_file(cartridgePath("dbg_moved.nes"), "game.nes");
    std::filesystem::copy_file(cartridgePath("dbg_moved_other.dbg"), "game.dbg");
    run = runFramesTool("game.nes --frames 1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, first)) << run.err;

    // Its own image: no warning, and the exit port names the line that wrote it.
    run = runFramesTool(quotedCartridge("dbg_moved_other.nes") + " --exit-port 0x4019 --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "warning")) << run.err;
    EXPECT_TRUE(contains(run.err, "exit port $4019 written with 0 by $8010 (")) << run.err;
    EXPECT_TRUE(contains(run.err, "dbg_moved.s:22) in frame 1")) << run.err;

    // Without source lines coverage has nothing to count: refused, no file.
    run = runFramesTool(quotedCartridge("dbg_no_lines.nes") + " --frames 2 --no-png --coverage run.info");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "--coverage: the debug file '" + cartridgePath("dbg_no_lines.dbg") +
                                      "' has no source lines: assemble with ca65 -g"))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists("run.info"));
    // It fits its image all the same: a testing run takes it.
    run = runFramesTool(quotedCartridge("dbg_no_lines.nes") + " --frames 2 --no-png --hash");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "warning")) << run.err;
}

// --trace-compare holds the run's trace against an earlier one: the same
// run matches; a changed line stops the run there, with both lines and the
// ten before them; a log the run does not reach the end of fails too.
TEST_F(ToolTesting, TraceCompareFindsTheFirstLineThatDiffers) {
    const std::string labels = quotedCartridge("labels.nes") + " --no-png";
    ASSERT_EQ(runFramesTool(labels + " --frames 4 --trace whole.txt").status, 0);
    const std::vector<uint8_t> wholeBytes = readFile("whole.txt");
    const std::vector<std::string> whole = lines(wholeBytes);
    ASSERT_GT(whole.size(), 400u);

    FramesToolRun run = runFramesTool(labels + " --frames 4 --trace again.txt --trace-compare whole.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "differs")) << run.err;

    // Line 300 with another A.
    std::vector<std::string> changed = whole;
    const size_t a = changed[299].find("A:");
    ASSERT_NE(a, std::string::npos);
    changed[299].replace(a, 4, changed[299].compare(a, 4, "A:EE") ? "A:EE" : "A:ED");
    std::string text;
    for (const std::string& line : changed) text += line + "\n";
    writeFile("changed.txt", std::vector<uint8_t>(text.begin(), text.end()));
    run = runFramesTool(labels + " --frames 4 --trace again.txt --trace-compare changed.txt --state state.json");
    EXPECT_EQ(run.status, 1) << run.err;
    std::string expected = "vopframes: the trace differs from 'changed.txt' line 300\n"
                           "vopframes:   the 10 lines before, alike in both:\n";
    for (size_t i = 289; i < 299; ++i) expected += "vopframes:     " + whole[i] + "\n";
    expected += "vopframes:   log: " + changed[299] + "\nvopframes:   run: " + whole[299] + "\n";
    EXPECT_TRUE(contains(run.err, expected)) << run.err;
    // The run stopped in the frame of that line.
    EXPECT_LT(lines(readFile("again.txt")).size(), whole.size());
    const std::vector<uint8_t> state = readFile("state.json");
    EXPECT_TRUE(contains(std::string(state.begin(), state.end()), "\"trace\"")) << run.err;

    // The cycles count from where they like; the steps between them count.
    run = runFramesTool(labels + " --frames 2 --trace again.txt --trace-compare whole.txt");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "the trace ends before 'whole.txt' does, at its line ")) << run.err;

    run = runFramesTool(labels + " --frames 5 --trace again.txt --trace-compare whole.txt");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "the trace matched all " + std::to_string(whole.size()) +
                                      " lines of 'whole.txt'; the run went on past its end"))
        << run.err;

    run = runFramesTool(labels + " --frames 4 --trace-compare whole.txt");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, "--trace-compare goes with --trace")) << run.err;
    run = runFramesTool(labels + " --frames 4 --trace again.txt --trace-last 5 --trace-compare whole.txt");
    EXPECT_EQ(run.status, 2) << run.err;
    run = runFramesTool(labels + " --frames 4 --trace again.txt --trace-compare missing.txt");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "cannot read --trace-compare log 'missing.txt': ")) << run.err;

    // --trace-last keeps what the whole trace ends with, its names too.
    run = runFramesTool(labels + " --frames 4 --trace last.txt --trace-last 1000");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines(readFile("last.txt")), std::vector<std::string>(whole.end() - 1000, whole.end()));
    // The line of the unknown opcode the CPU stopped at is kept too, named.
    run = runFramesTool(quotedCartridge("coverage.nes") + " --frames 2 --no-png --trace stop.txt --trace-last 1");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> stop = lines(readFile("stop.txt"));
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].rfind("8040  02        ", 0), 0u) << stop[0];
    EXPECT_TRUE(contains(stop[0], "CYC:30360  stop  ")) << stop[0];
    EXPECT_TRUE(contains(stop[0], "coverage.s:61")) << stop[0];
}

// macro_locals.nes's macros declare .local labels, which ld65 names with
// names no source can write: its debug file is read all the same, its own
// labels stand for addresses, and the made-up names name addresses in the
// reports and the trace but are no labels to give.
TEST_F(ToolTesting, TheNamesOfAMacrosLocalLabels) {
    const std::string image = quotedCartridge("macro_locals.nes");
    FramesToolRun run = runFramesTool(image + " --until-byte frames=2 --no-png --coverage run.info");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "vopframes: $0003 (frames, ")) << run.err;
    const std::vector<uint8_t> coverage = readFile("run.info");
    EXPECT_TRUE(contains(std::string(coverage.begin(), coverage.end()), "/macro_locals.s\n")) << run.err;

    // The wait loop's cheap label follows the macro's last label.
    run = runFramesTool(image + " --until-byte frames=9 --frames 3 --no-png");
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(contains(run.err, "spent most at $803E (LOCAL-MACRO_SYMBOL-0006@wait, ")) << run.err;

    for (const char* made : {"LOCAL-MACRO_SYMBOL-0000", "inner"}) {
        run = runFramesTool(image + " --until-byte '" + made + "=1' --no-png");
        EXPECT_EQ(run.status, 2) << made << ": " << run.err;
        EXPECT_FALSE(contains(run.err, "did you mean LOCAL")) << run.err;
    }

    run = runFramesTool(image + " --frames 1 --no-png --trace t.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> trace = lines(readFile("t.txt"));
    const auto labelled = [&](const std::string& label) {
        return std::count_if(trace.begin(), trace.end(),
                             [&](const std::string& line) { return contains(line, "  " + label + "  "); });
    };
    // counted_three shares its address with the first count_to's last label.
    EXPECT_GT(labelled("counted_three"), 0);
    EXPECT_GT(labelled("LOCAL-MACRO_SYMBOL-0001"), 0);
    EXPECT_EQ(labelled("LOCAL-MACRO_SYMBOL-0000"), 0);
}

// --update makes the frame the reference when there is none or it differs,
// and passes; without it a missing reference fails, the frame written all
// the same to be looked at.
TEST_F(ToolTesting, UpdateMakesTheReference) {
    FramesToolRun run = runFramesTool(kTiles + " --frames 3 --expect ref.png --no-png");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "no --expect picture 'ref.png' (No such file or directory); frame 3 is in "
                                  "'frame-000003.png', and --update makes it the reference"))
        << run.err;
    EXPECT_TRUE(std::filesystem::exists("frame-000003.png"));
    EXPECT_FALSE(std::filesystem::exists("ref.png"));

    run = runFramesTool(kTiles + " --frames 3 --expect ref.png --update --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "frame 3 is now the --expect picture 'ref.png' (No such file or directory)"))
        << run.err;
    Picture made, frame;
    std::string error;
    ASSERT_TRUE(pngReadPicture("ref.png", made, error)) << error;
    ASSERT_TRUE(pngReadPicture("frame-000003.png", frame, error)) << error;
    EXPECT_EQ(made.rgb, frame.rgb);

    // A held A turns the backdrop green: the reference differs, and is updated.
    run = runFramesTool(kTiles + " --frames 3 --press 1-3:a --expect ref.png --update --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "is now the --expect picture 'ref.png' (61248 pixels differed)")) << run.err;
    run = runFramesTool(kTiles + " --frames 3 --press 1-3:a --expect ref.png --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The same picture is left as it is.
    const auto before = std::filesystem::last_write_time("ref.png");
    run = runFramesTool(kTiles + " --frames 3 --press 1-3:a --expect ref.png --update --no-png");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(std::filesystem::last_write_time("ref.png"), before);
}

// The traced loop runs what the plain one runs: a cartridge whose picture
// hangs on the cycle its split lands at draws the same frames.
TEST_F(ToolTesting, TracingChangesNoFrame) {
    for (const char* cartridge : {"ppu_split.nes", "ppu_sprites.nes", "vopdemo.nes"}) {
        const std::string args =
            quotedCartridge(cartridge) + " --frames 12 --every 1 --hash --no-png --press 5-9:right";
        const FramesToolRun plain = runFramesTool(args);
        const FramesToolRun traced = runFramesTool(args + " --trace t.txt");
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(traced.status, 0) << traced.err;
        EXPECT_EQ(plain.err.size(), 12u * std::string("vopframes: frame 12 crc32 01234567\n").size() - 9)
            << plain.err;
        EXPECT_EQ(traced.err, plain.err) << cartridge;
        EXPECT_GT(std::filesystem::file_size("t.txt"), 0u);
    }
}

}  // namespace

#endif
