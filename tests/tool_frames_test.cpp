// The frame tool, run as its own process as a user would run it.
#ifdef VOP_FRAMES_TOOL

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "tool_run.h"

namespace {

// A decoded picture, three bytes to a pixel, rows from the top with no padding between them. Width
// and height stay 0 when readPng fails.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    // Packs a pixel as 0xRRGGBB, the form of the colour constants below. In a picture 256 wide,
    // (80, 80) begins at byte (80 * 256 + 80) * 3 = 61680. Nothing checks x and y, so callers
    // assert the size first.
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Fails by returning an empty Picture: the fields are filled only after both libpng calls succeed,
// so a file cut short never passes for a whole one.
Picture readPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed rows, which is what Picture::at counts on.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = std::move(rgb);
    return picture;
}

// The start of a command line; each test appends its options, so these need their leading blank.
const std::string kTiles = quotedCartridge("video_tiles.nes");

constexpr uint32_t kBlue = 0x3FBFFF;   // backdrop, colour $21
constexpr uint32_t kGreen = 0x00AB00;  // backdrop while A is held, $1A
constexpr uint32_t kRed = 0xF83800;    // tile 1, $16
constexpr uint32_t kWhite = 0xFFFFFF;  // tile 2, $30
constexpr uint32_t kGrey = 0x787878;   // the sprite, $2D

class ToolFrames : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

TEST_F(ToolFrames, WritesTheLastFrame) {
    const FramesToolRun run = runFramesTool(kTiles + " --frames 3 --depth 32 --out shot");
    ASSERT_EQ(run.status, 0) << run.err;
    // The image prints nothing: standard output is its alone.
    EXPECT_EQ(run.out, "");
    // The whole text is compared, so a warning or a second picture written would fail here too.
    EXPECT_EQ(run.err, "vopframes: wrote shot-000003.png\n");
    // Without --every only the last frame is written, and without --log no log appears.
    EXPECT_FALSE(std::filesystem::exists("shot-000002.png"));
    EXPECT_FALSE(std::filesystem::exists("Log.txt"));
    const Picture p = readPng("shot-000003.png");
    ASSERT_EQ(p.width, 256u);
    ASSERT_EQ(p.height, 240u);
    // Most points come in pairs across an edge, so a shift of one pixel shows: x 79 is backdrop
    // and 80 red, 87 red and 88 white, 95 white and 96 backdrop. For the sprite, y 99 and 108 lie
    // just outside its rows 100 to 107.
    const struct {
        int x, y;
        uint32_t rgb;
    } spots[] = {
        {0, 0, kBlue},    {255, 239, kBlue}, {79, 80, kBlue},  {80, 80, kRed},   {87, 87, kRed},
        {88, 80, kWhite}, {95, 87, kWhite},  {96, 80, kBlue},  {80, 88, kBlue},  {40, 99, kBlue},
        {40, 100, kGrey}, {47, 107, kGrey},  {48, 100, kBlue}, {40, 108, kBlue},
    };
    for (const auto& s : spots) EXPECT_EQ(p.at(s.x, s.y), s.rgb) << s.x << "," << s.y;
}

TEST_F(ToolFrames, EveryDepthShowsTheSamePicture) {
    ASSERT_EQ(runFramesTool(kTiles + " --frames 3 --out d32").status, 0);
    const Picture reference = readPng("d32-000003.png");
    // Without this check an unreadable reference would be empty, and an equally empty picture from
    // a later run would match it.
    ASSERT_EQ(reference.width, 256u);
    for (const char* depth : {"8", "16", "24"}) {
        for (const char* fill : {"", " --hardware-fill"}) {
            const FramesToolRun run = runFramesTool(kTiles + " --frames 3 --out other --depth " + depth + fill);
            ASSERT_EQ(run.status, 0) << run.err;
            const Picture p = readPng("other-000003.png");
            // Equal sizes keep the byte loop below within both pictures.
            ASSERT_EQ(p.rgb.size(), reference.rgb.size()) << depth << fill;
            // 16 bits keep only the top five or six bits of each colour.
            const int tolerance = std::string(depth) == "16" ? 7 : 0;
            // The tolerance holds for each colour byte. Five kept bits lose the low three, worth
            // at most 7: 0xBF can come back as 0xB8.
            for (size_t i = 0; i < p.rgb.size(); ++i)
                ASSERT_LE(std::abs(int(p.rgb[i]) - int(reference.rgb[i])), tolerance)
                    << "depth " << depth << fill << " byte " << i;
        }
    }
}

TEST_F(ToolFrames, PressedButtonReachesTheGame) {
    // The game reads the pad during the vertical blank and sets the backdrop
    // that the next frame is drawn on.
    const FramesToolRun run = runFramesTool(kTiles + " --frames 5 --every 1 --press 2-3:a --press 5:b,start --log");
    ASSERT_EQ(run.status, 0) << run.err;
    // For frames 2 to 5, each showing the pad of the frame before. A is held in 2 and 3, so 3 and
    // 4 are green; 5 is blue again because 4 had no A. The buttons pressed in frame 5 could show
    // only in a sixth.
    const uint32_t expected[] = {kBlue, kGreen, kGreen, kBlue};
    // Frame 1 has no frame before it to take a button from, so only its file is checked, further
    // down. The name built here has six digits only while the frame number has one.
    for (int frame = 2; frame <= 5; ++frame) {
        const Picture p = readPng("frame-00000" + std::to_string(frame) + ".png");
        ASSERT_EQ(p.width, 256u) << frame;
        EXPECT_EQ(p.at(200, 200), expected[frame - 2]) << "frame " << frame;
    }
    EXPECT_TRUE(std::filesystem::exists("frame-000001.png"));
    EXPECT_TRUE(std::filesystem::exists("Log.txt"));
}

TEST_F(ToolFrames, UnreadableImageOrOutput) {
    FramesToolRun run = runFramesTool("missing.nes");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("missing.nes"), std::string::npos) << run.err;

    std::filesystem::create_directory("folder.nes");
    run = runFramesTool("folder.nes");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("folder.nes"), std::string::npos) << run.err;

    run = runFramesTool(kTiles + " --frames 1 --out no-such-dir/shot");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no-such-dir/shot-000001.png"), std::string::npos) << run.err;
}

// Folders and pipes are named for what they are, and a pipe is never waited
// on, neither as the image nor as a picture to write or the log.
TEST_F(ToolFrames, OnlyRegularFilesAreReadOrWritten) {
    // Nobody opens the other end of these pipes, so a plain blocking open in the tool would never
    // return.
    ASSERT_EQ(::mkfifo("pipe.nes", 0644), 0);
    std::filesystem::create_directory("folder.nes");
    for (const char* name : {"pipe.nes", "folder.nes"}) {
        const FramesToolRun run = runFramesTool(name);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.err.find(std::string("'") + name + "': not a regular file"), std::string::npos) << run.err;
    }
    FramesToolRun run = runFramesTool("missing.nes");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'missing.nes': No such file or directory"), std::string::npos) << run.err;

    // The pipe takes the very name that the run will give its first picture.
    ASSERT_EQ(::mkfifo("shot-000001.png", 0644), 0);
    run = runFramesTool(kTiles + " --frames 1 --out shot");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("'shot-000001.png': not a regular file"), std::string::npos) << run.err;
    // lstat looks at the name itself without following a link, so a link put in the pipe's place
    // would be noticed.
    struct stat st {};
    ASSERT_EQ(::lstat("shot-000001.png", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left in place, not replaced

    // A log that cannot be written is only a warning: the run still ends with 0 and writes its
    // picture, while a pipe in the picture's place makes it fail.
    ASSERT_EQ(::mkfifo("Log.txt", 0644), 0);
    run = runFramesTool(kTiles + " --frames 1 --out logged --log");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("vopframes: warning: --log: 'Log.txt' is a link, a file with a second name or not "
                           "a regular file, and is left alone: nothing is logged"), std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::exists("logged-000001.png"));
}

TEST_F(ToolFrames, HelpShowsUsage) {
    const FramesToolRun run = runFramesTool("--help");
    EXPECT_EQ(run.status, 0);
    // rfind from position 0 finds the text only at the very start, so nothing may be printed
    // before the usage line.
    EXPECT_EQ(run.out.rfind("usage: vopframes IMAGE", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("--press"), std::string::npos);
}

}  // namespace

#endif
