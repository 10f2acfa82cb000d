// What the frame tool leaves on disk, run as its own process: links planted
// at the names it makes up, a full disk under every output and under
// standard output, and an output that is the reference it compares with.
#ifdef VOP_FRAMES_TOOL

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "tool_run.h"
#include "tools/files/output_file.h"
#include "tools/files/picture.h"
#include "tools/files/png_file.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<uint8_t> bytesOf(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// Every name under the working directory but the tool's own out.txt and
// err.txt: what a run left, temporaries included.
std::set<std::string> namesLeft() {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        names.insert(entry.path().lexically_relative(".").string());
    names.erase("out.txt");
    names.erase("err.txt");
    return names;
}

bool isLink(const char* name) {
    struct stat st {};
    return ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}

// A reference no frame matches: the colour is none of the palette's.
void writeReference(const char* name) {
    Picture plain;
    plain.width = 256;
    plain.height = 240;
    plain.rgb.assign(256 * 240, 0x123456);
    std::string error;
    ASSERT_TRUE(pngWritePicture(name, plain, error)) << error;
}

const std::string kTiles = quotedCartridge("video_tiles.nes");
const std::string kPass = quotedCartridge("status_pass.nes");
const std::vector<uint8_t> kVictim = bytesOf("the victim's own bytes\n");

class ToolOutputs : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

// A name the tool makes up is never written through a link: a link there is
// refused and the file behind it keeps its bytes; a dangling one creates
// nothing. A second (hard) name is replaced, not written through.
TEST_F(ToolOutputs, MadeUpNamesAreNeverWrittenThroughALink) {
    const struct {
        const char* name;
        const char* arguments;
        const char* planted;  // the name the tool will make up
        const char* to;       // what the planted link names
        bool hard;
        int status;
        const char* message;  // what standard error holds
        std::set<std::string> written;  // what the run still writes
    } cases[] = {
        {"a frame",
         " --frames 3",
         "frame-000003.png",
         "victim.txt",
         false,
         1,
         "cannot write 'frame-000003.png': a symbolic link (not followed)",
         {}},
        {"a frame of --every",
         " --frames 3 --every 2 --out e",
         "e-000002.png",
         "victim.txt",
         false,
         1,
         "cannot write 'e-000002.png': a symbolic link (not followed)",
         {}},
        // The difference is still the run's result.
        {"a difference picture",
         " --frames 3 --expect ref.png --out got",
         "got-000003-diff.png",
         "victim.txt",
         false,
         4,
         "cannot write 'got-000003-diff.png': a symbolic link (not followed)",
         {"got-000003.png"}},
        {"a dangling link",
         " --frames 3",
         "frame-000003.png",
         "made.txt",
         false,
         1,
         "cannot write 'frame-000003.png': a symbolic link (not followed)",
         {}},
        {"a second name", " --frames 3", "frame-000003.png", "victim.txt", true, 0, "wrote frame-000003.png", {}},
    };
    for (const auto& c : cases) {
        ScratchDirectory inner;
        writeReference("ref.png");
        writeFile("victim.txt", kVictim);
        if (c.hard) {
            ASSERT_EQ(::link(c.to, c.planted), 0) << c.name;
        } else {
            ASSERT_EQ(::symlink(c.to, c.planted), 0) << c.name;
        }
        std::set<std::string> after = namesLeft();
        after.insert(c.written.begin(), c.written.end());
        const FramesToolRun run = runFramesTool(kTiles + c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << c.name << ": " << run.err;
        EXPECT_EQ(readFile("victim.txt"), kVictim) << c.name;
        EXPECT_FALSE(fs::exists("made.txt")) << c.name;
        if (c.hard) {
            Picture frame;
            std::string error;
            EXPECT_TRUE(pngReadPicture(c.planted, frame, error)) << c.name << ": " << error;
        } else {
            EXPECT_TRUE(isLink(c.planted)) << c.name << ": the link was replaced";
            // Nothing else is left: no temporary, no picture after the refused one.
            EXPECT_EQ(namesLeft(), after) << c.name;
        }
    }
}

// A name given on the command line is a link the user may have put there:
// writing goes to what it names, as with a shell's redirection, beside that
// file, and the link stays.
TEST_F(ToolOutputs, GivenNamesAreWrittenWhereTheirLinksLead) {
    const struct {
        const char* option;
        const char* end;  // where the link chain ends, relative to the working folder
        size_t size;         // of the file written, or 0 for any
    } cases[] = {
        {"--gif", "sub/real.gif", 0},
        {"--trace", "sub/real.txt", 0},
        {"--dump-ram", "sub/real.bin", 0x800},
        {"--dump-memory", "sub/real.bin", 0x10000},
    };
    for (const auto& c : cases) {
        for (const bool existing : {false, true}) {
            ScratchDirectory inner;
            fs::create_directory("sub");
            if (existing) writeFile(c.end, kVictim);
            // given -> sub/hop -> real, each relative to the folder its link lies in.
            const std::string leaf = fs::path(c.end).filename().string();
            ASSERT_EQ(::symlink(leaf.c_str(), "sub/hop"), 0);
            ASSERT_EQ(::symlink("sub/hop", "given"), 0);
            const FramesToolRun run = runFramesTool(kTiles + " --frames 3 --no-png " + c.option + " given");
            const std::string what = std::string(c.option) + (existing ? " over a file" : " through a dangling link");
            EXPECT_EQ(run.status, 0) << what << ": " << run.err;
            EXPECT_TRUE(isLink("given") && isLink("sub/hop")) << what;
            ASSERT_TRUE(fs::is_regular_file(c.end)) << what;
            const std::vector<uint8_t> got = readFile(c.end);
            EXPECT_NE(got, kVictim) << what;
            EXPECT_GT(got.size(), 0u) << what;
            if (c.size) {
                EXPECT_EQ(got.size(), c.size) << what;
            }
            EXPECT_EQ(namesLeft(), (std::set<std::string>{"given", "sub", "sub/hop", c.end})) << what;
        }
    }
}

// A full disk under every output: the run fails with 1 and names the file,
// and the file is left as it was before the run (absent, or its old bytes),
// with no temporary beside it.
TEST_F(ToolOutputs, FullDiskLeavesNoPartialFile) {
    const std::string hammer = quotedCartridge("log_hammer.nes");
    const struct {
        const char* name;
        std::string arguments;
        const char* file;
        const char* message;
        bool whole;  // the file is all or nothing; the log is streamed as the program writes it
    } cases[] = {
        {"--trace", kTiles + " --frames 3 --no-png --trace t.txt", "t.txt",
         "cannot write --trace file 't.txt': File too large", true},
        {"--dump-ram", kTiles + " --frames 3 --no-png --dump-ram r.bin", "r.bin",
         "cannot write --dump-ram file 'r.bin': File too large", true},
        {"--dump-memory", kTiles + " --frames 3 --no-png --dump-memory m.bin", "m.bin",
         "cannot write --dump-memory file 'm.bin': File too large", true},
        {"a frame", kTiles + " --frames 3", "frame-000003.png", "cannot write 'frame-000003.png': File too large",
         true},
        {"--gif", kTiles + " --frames 3 --no-png --gif g.gif", "g.gif",
         "cannot write --gif file 'g.gif': File too large", true},
        {"--log", hammer + " --frames 3 --no-png --log", "Log.txt", "cannot write --log file 'Log.txt': File too large",
         false},
    };
    // Below every one of these files, above the tool's few lines on standard error.
    FramesToolPlace full;
    full.fileSizeLimit = 512;
    for (const auto& c : cases) {
        for (const bool existing : {false, true}) {
            ScratchDirectory inner;
            if (existing) writeFile(c.file, kVictim);
            const std::string what = std::string(c.name) + (existing ? " over an old file" : "");
            const FramesToolRun run = runFramesTool(c.arguments, full);
            EXPECT_EQ(run.status, 1) << what << ": " << run.err;
            EXPECT_TRUE(contains(run.err, std::string("vopframes: ") + c.message)) << what << ": " << run.err;
            if (!c.whole) continue;
            if (existing) {
                EXPECT_EQ(readFile(c.file), kVictim) << what;
                EXPECT_EQ(namesLeft(), std::set<std::string>{c.file}) << what;
            } else {
                EXPECT_EQ(namesLeft(), std::set<std::string>{}) << what;
            }
        }
    }
}

// Standard output on a full disk: what it should have held is lost, and the
// run says so with 1; a run that failed already keeps its own code. The
// tool's own lines (the names written, the hashes) go to standard error and
// lose nothing there.
TEST_F(ToolOutputs, LostStandardOutputIsAnError) {
    const struct {
        const char* name;
        std::string arguments;
        int status;
    } cases[] = {
        {"the frame's name", kTiles + " --frames 2", 0},
        {"--hash", kTiles + " --frames 2 --hash --no-png", 0},
        {"the result's text", kPass + " --until-status --no-png", 1},
        {"--print-port", quotedCartridge("port_exit.nes") + " --print-port 0x4018 --frames 2 --no-png", 1},
        {"--help", "--help", 1},
        {"a failed result", quotedCartridge("status_fail.nes") + " --until-status --no-png", 1},
        {"an exit port", quotedCartridge("port_exit.nes") + " --print-port 0x4018 --exit-port 0x4019 --no-png", 7},
    };
    FramesToolPlace full;
    full.out = "/dev/full";
    for (const auto& c : cases) {
        const FramesToolRun run = runFramesTool(c.arguments, full);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(contains(run.err, "vopframes: cannot write standard output: No space left on device"),
                  c.status != 0)
            << c.name << ": " << run.err;
    }
    // A run that prints nothing has nothing to lose.
    const FramesToolRun quiet = runFramesTool(kTiles + " --frames 2 --no-png --dump-ram r.bin", full);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// An output may not be the reference it is compared with: the run is
// refused with 2 and the reference keeps its bytes. Names known before the
// run are refused before it (nothing is written); the frame a stop
// condition ends on, and its difference picture, when they come.
TEST_F(ToolOutputs, NoOutputIsTheReference) {
    const struct {
        const char* name;
        std::string arguments;
        const char* reference;
        bool before;  // refused before the run: no file at all is written
        const char* message;
    } cases[] = {
        {"the frame", kTiles + " --frames 3 --out title --expect title-000003.png", "title-000003.png", true,
         "frame 3 'title-000003.png' is the --expect picture 'title-000003.png'"},
        {"an earlier frame", kTiles + " --frames 4 --every 2 --out title --expect title-000002.png", "title-000002.png",
         true, "frame 2 'title-000002.png' is the --expect picture"},
        {"a link to the frame", kTiles + " --frames 3 --out title --expect alias.png", "title-000003.png", true,
         "frame 3 'title-000003.png' is the --expect picture 'alias.png'"},
        {"a second name of the frame", kTiles + " --frames 3 --out title --expect hard.png", "title-000003.png", true,
         "frame 3 'title-000003.png' is the --expect picture 'hard.png'"},
        {"the difference picture", kTiles + " --frames 3 --out got --expect got-000003-diff.png", "got-000003-diff.png",
         true, "the difference picture 'got-000003-diff.png' is the --expect picture"},
        {"--gif", kTiles + " --frames 3 --no-png --expect ref.png --gif ref.png", "ref.png", true,
         "--gif 'ref.png' is the --expect picture 'ref.png'"},
        {"--trace", kTiles + " --frames 3 --no-png --expect ref.png --trace ./ref.png", "ref.png", true,
         "--trace './ref.png' is the --expect picture 'ref.png'"},
        {"--dump-ram", kTiles + " --frames 3 --no-png --expect ref.png --dump-ram ref.png", "ref.png", true,
         "--dump-ram 'ref.png' is the --expect picture"},
        {"--dump-memory", kTiles + " --frames 3 --no-png --expect ref.png --dump-memory alias.png", "ref.png", true,
         "--dump-memory 'alias.png' is the --expect picture 'ref.png'"},
        {"the frame a result ends on", kPass + " --until-status --out st --expect st-000020.png", "st-000020.png",
         false, "frame 20 'st-000020.png' is the --expect picture"},
        {"its difference picture", kPass + " --until-status --out st --no-png --expect st-000020-diff.png",
         "st-000020-diff.png", false, "the difference picture 'st-000020-diff.png' is the --expect picture"},
    };
    for (const auto& c : cases) {
        ScratchDirectory inner;
        writeReference(c.reference);
        ASSERT_EQ(::symlink(c.reference, "alias.png"), 0);
        ASSERT_EQ(::link(c.reference, "hard.png"), 0);
        const std::vector<uint8_t> reference = readFile(c.reference);
        const std::set<std::string> before = namesLeft();
        const FramesToolRun run = runFramesTool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, std::string("vopframes: ") + c.message)) << c.name << ": " << run.err;
        EXPECT_EQ(readFile(c.reference), reference) << c.name;
        if (c.before) {
            EXPECT_EQ(run.out, "") << c.name;
            EXPECT_EQ(namesLeft(), before) << c.name;
        }
        // The next run is no pass either.
        EXPECT_NE(runFramesTool(c.arguments).status, 0) << c.name;
    }
}

// No output may be an input of the same run either: the image, the debug
// file, the script and the modules it may require, --input, --load-state,
// and the reference --update writes. Also through a link, a second name or
// another spelling of the name; refused with 2 before anything is written.
TEST_F(ToolOutputs, NoOutputIsAnInput) {
    const std::string labels = quotedCartridge("labels.nes");
    ASSERT_EQ(runFramesTool(labels + " --frames 2 --no-png --save-state s.state").status, 0);
    const std::vector<uint8_t> state = readFile("s.state");
    const std::vector<uint8_t> image = readFile(cartridgePath("labels.nes"));
    const std::vector<uint8_t> debug = readFile(cartridgePath("labels.dbg"));
    const struct {
        const char* name;
        const char* arguments;
        const char* input;    // the file that keeps its bytes
        const char* message;  // after "vopframes: "
    } cases[] = {
        {"--junit, the script", "game.nes --script t.lua --junit t.lua", "t.lua",
         "--junit 't.lua' is the --script file 't.lua': it is not written over"},
        {"--junit, a module", "game.nes --script t.lua --junit ./mod.lua", "mod.lua",
         "--junit './mod.lua' is a module of the script './mod.lua'"},
        {"--coverage, the debug file", "game.nes --script t.lua --coverage game.dbg", "game.dbg",
         "--coverage 'game.dbg' is the debug file 'game.dbg'"},
        {"--dump-memory, the image", "game.nes --frames 1 --dump-memory game.nes", "game.nes",
         "--dump-memory 'game.nes' is the image 'game.nes'"},
        {"--trace, another spelling", "game.nes --frames 1 --trace ./game.nes", "game.nes",
         "--trace './game.nes' is the image 'game.nes'"},
        {"--gif, a link", "game.nes --frames 1 --gif alias", "game.nes", "--gif 'alias' is the image 'game.nes'"},
        {"--state, a second name", "game.nes --frames 1 --state hard.nes", "game.nes",
         "--state 'hard.nes' is the image 'game.nes'"},
        {"--dump-ram, --input", "game.nes --frames 1 --input in.txt --dump-ram in.txt", "in.txt",
         "--dump-ram 'in.txt' is the --input file 'in.txt'"},
        {"--save-state, --load-state", "game.nes --frames 1 --load-state s.state --save-state s.state", "s.state",
         "--save-state 's.state' is the --load-state file 's.state'"},
        {"--update, the image", "game.nes --frames 1 --expect game.nes --update", "game.nes",
         "--expect (with --update) 'game.nes' is the image 'game.nes'"},
        {"a frame, the image", "game.nes --frames 1 --out shot --gif g.gif", "game.nes",
         "frame 1 'shot-000001.png' is the image 'game.nes'"},
        {"--log, the image", "Log.txt --frames 1 --log", "Log.txt", "--log 'Log.txt' is the image 'Log.txt'"},
        {"vop.save_png, the image", "title.png --script save.lua", "title.png",
         "FAIL 1 s: save.lua:1: vop.save_png: './title.png' is the image 'title.png': it is not written over"},
    };
    for (const auto& c : cases) {
        ScratchDirectory inner;
        for (const char* name : {"game.nes", "Log.txt", "title.png"}) writeFile(name, image);
        writeFile("game.dbg", debug);
        writeFile("s.state", state);
        writeFile("t.lua", bytesOf("local m = require('mod')\ntest('x', function() vop.frames(1) end)\n"));
        writeFile("mod.lua", bytesOf("return {}\n"));
        writeFile("save.lua", bytesOf("test('s', function() vop.frames(1) vop.save_png('title') end)\n"));
        writeFile("in.txt", bytesOf("1 1:a\n"));
        ASSERT_EQ(::symlink("game.nes", "alias"), 0);
        ASSERT_EQ(::link("game.nes", "hard.nes"), 0);
        ASSERT_EQ(::link("game.nes", "shot-000001.png"), 0);
        const std::vector<uint8_t> input = readFile(c.input);
        const std::set<std::string> before = namesLeft();
        const FramesToolRun run = runFramesTool(c.arguments);
        EXPECT_EQ(run.status, 2) << c.name << ": " << run.err;
        EXPECT_TRUE(contains(run.err, std::string("vopframes: ") + c.message)) << c.name << ": " << run.err;
        EXPECT_EQ(readFile(c.input), input) << c.name;
        EXPECT_EQ(namesLeft(), before) << c.name;
    }
}

// A trace may stream into a pipe (or a device): written straight, as it
// goes, with the pipe left a pipe.
TEST_F(ToolOutputs, TraceStreamsIntoAPipe) {
    ASSERT_EQ(::mkfifo("trace.pipe", 0600), 0);
    // Opened both ways here first, so that the tool finds a reader and the
    // reader no end of the stream before the tool is done.
    const int reader = ::open("trace.pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int holder = ::open("trace.pipe", O_WRONLY);
    ASSERT_GE(holder, 0);
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    std::string got;
    std::thread drain([&] {
        char buffer[1 << 16];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    });
    const FramesToolRun run = runFramesTool(kPass + " --until-status --no-png --trace trace.pipe");
    ::close(holder);
    drain.join();
    ::close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(got.rfind("8000  78        SEI                             A:00 X:00 Y:00 P:22 SP:FF CYC:0\n", 0), 0u)
        << got.substr(0, 200);
    EXPECT_GT(std::count(got.begin(), got.end(), '\n'), 1000);
    struct stat st {};
    ASSERT_EQ(::lstat("trace.pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(namesLeft(), std::set<std::string>{"trace.pipe"});
}

// The tool on a long run, as its own process (not through a shell, so that
// the temporaries carry its process id): a hang-up, an interrupt or a
// termination request once a temporary is there removes it, the old file
// keeps its bytes, and the tool ends by that signal.
TEST_F(ToolOutputs, ASignalRemovesTheRunsTemporaries) {
    const struct {
        int signal;
        std::vector<std::string> arguments;
        std::vector<std::string> outputs;
    } cases[] = {
        {SIGINT, {"--trace", "run.txt"}, {"run.txt"}},
        {SIGTERM, {"--gif", "run.gif"}, {"run.gif"}},
        {SIGHUP, {"--trace", "run.txt", "--gif", "run.gif"}, {"run.txt", "run.gif"}},
        {SIGPIPE, {"--gif", "run.gif"}, {"run.gif"}},
    };
    for (const auto& c : cases) {
        const std::string name = strsignal(c.signal);
        ScratchDirectory inner;
        for (const std::string& output : c.outputs) writeFile(output.c_str(), kVictim);
        std::vector<std::string> words = {VOP_FRAMES_TOOL, cartridgePath("shell_counter.nes"), "--frames", "1000000",
                                          "--no-png"};
        words.insert(words.end(), c.arguments.begin(), c.arguments.end());
        const pid_t child = ::fork();
        if (child == 0) {
            // As a shell starts a command in the foreground: the signals at
            // their default actions, none held.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
            const int log = ::open("tool.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(log, 1);
            ::dup2(log, 2);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ASSERT_GT(child, 0);
        const std::string temporary = c.outputs.back() + "." + std::to_string(child) + ".tmp";
        // Bounded: a tool that never makes its temporary fails the case.
        int raw = 0;
        bool ended = false;
        for (int wait = 0; wait < 2000 && !fs::exists(temporary) && !ended; ++wait) {
            ended = ::waitpid(child, &raw, WNOHANG) == child;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const bool made = fs::exists(temporary);
        if (!ended) {
            ::kill(child, made ? c.signal : SIGKILL);
            while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {}
        }
        ASSERT_TRUE(made) << name << ": no " << temporary;
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == c.signal) << name << ": status " << raw;
        std::set<std::string> expected(c.outputs.begin(), c.outputs.end());
        expected.insert("tool.txt");
        EXPECT_EQ(namesLeft(), expected) << name;
        for (const std::string& output : c.outputs) EXPECT_EQ(readFile(output.c_str()), kVictim) << name << output;
    }
}

// ---- the output helper itself, in process

// Until the file is complete, its name holds the old bytes (or nothing):
// the new ones are in a temporary beside it.
TEST(ToolOutputFile, TheNameChangesOnlyWhenTheFileIsComplete) {
    ScratchDirectory dir;
    const std::vector<uint8_t> fresh = bytesOf("new bytes, all of them\n");
    for (const bool abandoned : {false, true}) {
        writeFile("out.bin", kVictim);
        ASSERT_EQ(::chmod("out.bin", 0640), 0);
        OutputFile out;
        std::string error;
        ASSERT_TRUE(outputOpen(out, "out.bin", kOutputMadeUp, error)) << error;
        ASSERT_TRUE(outputWrite(out, fresh.data(), fresh.size()));
        ASSERT_EQ(std::fflush(out.stream), 0);
        EXPECT_EQ(readFile("out.bin"), kVictim);
        EXPECT_EQ(namesLeft().size(), 2u) << "a temporary beside the file";
        if (abandoned) {
            outputAbandon(out);
            EXPECT_EQ(readFile("out.bin"), kVictim);
        } else {
            ASSERT_TRUE(outputClose(out, error)) << error;
            EXPECT_EQ(readFile("out.bin"), fresh);
            // The old file's permissions stay.
            struct stat st {};
            ASSERT_EQ(::stat("out.bin", &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
        EXPECT_EQ(namesLeft(), std::set<std::string>{"out.bin"}) << (abandoned ? "abandoned" : "closed");
    }
}

// What a signal leaves, in a process of its own: the temporaries open at
// that moment go (the one of each kind of name), a file completed before
// stays, and the process ends by the signal. A signal that was ignored
// (as nohup leaves a hang-up) stays ignored.
TEST(ToolOutputFile, ASignalRemovesTheTemporariesOpen) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) {
        for (const bool ignored : {false, true}) {
            ScratchDirectory dir;
            writeFile("given.bin", kVictim);
            const pid_t child = ::fork();
            if (child == 0) {
                ::signal(signal, ignored ? SIG_IGN : SIG_DFL);
                outputRemoveOnSignals();
                std::string error;
                const std::vector<uint8_t> fresh = bytesOf("new bytes\n");
                OutputFile made, given;
                if (!outputWriteWhole("done.bin", kOutputMadeUp, fresh.data(), fresh.size(), error) ||
                    !outputOpen(made, "made.bin", kOutputMadeUp, error) ||
                    !outputOpen(given, "given.bin", kOutputGiven, error) ||
                    !outputWrite(given, fresh.data(), fresh.size()) || namesLeft().size() != 4)
                    ::_exit(2);
                ::raise(signal);
                outputAbandon(made);
                outputAbandon(given);
                ::_exit(0);
            }
            ASSERT_GT(child, 0);
            int raw = 0;
            while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {}
            const std::string name = std::string(strsignal(signal)) + (ignored ? ", ignored" : "");
            if (ignored) {
                EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << name << ": status " << raw;
            } else {
                EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << name << ": status " << raw;
            }
            EXPECT_EQ(namesLeft(), (std::set<std::string>{"done.bin", "given.bin"})) << name;
            EXPECT_EQ(readFile("given.bin"), kVictim) << name;
        }
    }
}

}  // namespace

#endif
