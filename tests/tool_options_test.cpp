// vopframes' command line through its table, in process: what is refused
// and why, numbers in every form, the options that would do nothing, and
// which options make a testing run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/vopframes_options.h"

namespace {

// What one command line came to. The options are worth comparing only once ok is known to be true,
// so the tests check it first and print error when it is false.
struct Parsed {
    bool ok;
    FrameOptions options;
    std::string error;
};

// Runs a command line through the two steps that can refuse it: reading the arguments, then
// resolving addresses. The null handed to the second step means no debug file, so numeric
// addresses pass while a label such as 'done' is refused.
Parsed parse(const std::vector<const char*>& arguments) {
    // The program name takes the place of argv[0], so the tables below start at the first real
    // argument and an empty list means a bare command.
    std::vector<std::string> words{"vopframes"};
    for (const char* a : arguments) words.emplace_back(a);
    // These pointers reach into the strings of words, so words has to be complete before the first
    // one is taken. Growing the vector afterwards could move the strings and leave the pointers
    // dangling.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    Parsed p{false, {}, {}};
    // The && keeps the second step from running after a failed first one, so the error left in p
    // belongs to the step that refused.
    p.ok = framesParseArguments(int(argv.size()), argv.data(), p.options, p.error) &&
           framesResolveAddresses(p.options, nullptr, p.error);
    return p;
}

// Matching a part lets a table row quote only the words that matter, such as "--frames wants a
// whole number" without the range that follows.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(FramesOptions, BadArgumentsAreRefusedNamingTheOption) {
    // Rows need not be independent of number reading: 0x4018 and 16408 are the same address in two
    // forms, so that row holds only if the ports are compared as numbers and not as text. Likewise
    // 99999999999 consists of digits alone and fails because it is above 4294967295.
    const struct {
        std::vector<const char*> arguments;
        // A part of the expected error, not necessarily the whole of it.
        const char* message;
    } cases[] = {
        {{}, "no image given"},
        {{"g.nes", "second.nes"}, "only one image, please ('g.nes' and 'second.nes')"},
        {{"g.nes", "--bogus"}, "unknown option '--bogus'"},
        {{"g.nes", "--frames"}, "--frames needs a value (N)"},
        {{"g.nes", "--frames", "0"}, "--frames wants a whole number from 1 to 4294967295"},
        {{"g.nes", "--frames", "12x"}, "--frames wants a whole number"},
        {{"g.nes", "--frames", "99999999999"}, "--frames wants a whole number"},
        {{"g.nes", "--frames", "0x"}, "--frames wants a whole number"},
        {{"g.nes", "--frames", "5", "--frames", "6"}, "--frames is given more than once (it takes one value)"},
        {{"g.nes", "--hash", "--hash"}, "--hash is given more than once"},
        {{"g.nes", "--depth", "15"}, "--depth wants 8, 16, 24 or 32, not '15'"},
        {{"g.nes", "--every", "0"}, "--every wants a whole number from 1"},
        {{"g.nes", "--every", "10", "--frames", "5"}, "--every 10 writes no frame within 5 frames"},
        {{"g.nes", "--press", "5"}, "--press wants FRAMES:KEYS"},
        {{"g.nes", "--press", "3-2:a"}, "bad frame range '3-2' in --press"},
        {{"g.nes", "--press", "0:a"}, "bad frame range '0' in --press"},
        {{"g.nes", "--press", "1:kick"}, "--press '1:kick': unknown button 'kick'"},
        {{"g.nes", "--press", "1:a,"}, "--press '1:a,': unknown button ''"},
        {{"g.nes", "--out", ""}, "--out wants a non-empty prefix"},
        {{"g.nes", "--until-byte", "0x10"}, "--until-byte wants ADDR=VALUE"},
        {{"g.nes", "--until-byte", "0x10000=1"}, "--until-byte wants ADDR=VALUE"},
        {{"g.nes", "--until-byte", "0x10=256"}, "--until-byte wants ADDR=VALUE"},
        {{"g.nes", "--until-byte", "=1"}, "--until-byte wants ADDR=VALUE"},
        {{"g.nes", "--print-port", "0x10000"}, "--print-port wants an address from 0 to 0xFFFF or a label"},
        {{"g.nes", "--print-port", "-5"}, "--print-port wants an address"},
        {{"g.nes", "--exit-port"}, "--exit-port needs a value (ADDR)"},
        {{"g.nes", "--print-port", "0x4018", "--exit-port", "16408"},
         "--print-port and --exit-port name the same address"},
        {{"g.nes", "--tolerance", "3"}, "--tolerance goes with --expect"},
        {{"g.nes", "--expect", "a.png", "--tolerance", "-1"}, "--tolerance wants a whole number from 0 to 61440"},
        {{"g.nes", "--input", "s.txt", "--press", "1:a"}, "--press and --input do not go together"},
        {{"g.nes", "--gif", ""}, "--gif wants a file name"},
        {{"g.nes", "--trace"}, "--trace needs a value (FILE)"},
        {{"g.nes", "--dump-ram", ""}, "--dump-ram wants a file name"},
        {{"g.nes", "--dbg", ""}, "--dbg wants a file name"},
        {{"g.nes", "--trace", "-", "--print-port", "0x4018"}, "--trace - and --print-port both write to standard output"},
        {{"g.nes", "--until-status", "--trace", "-"}, "--trace - and --until-status both write to standard output"},
        // A label needs the debug file to be looked up in.
        {{"g.nes", "--exit-port", "done"}, "--exit-port: 'done' is a label, and there is no debug file"},
        {{"g.nes", "--until-byte", "lives=0"}, "--until-byte: 'lives' is a label, and there is no debug file"},
        // Bad text is shown with its control bytes escaped and cut short,
        // so that it cannot retitle or clear the terminal.
        {{"g.nes", "--depth", "\x1b]0;owned\x07"}, "--depth wants 8, 16, 24 or 32, not '\\x1b]0;owned\\x07'"},
        {{"g.nes", "--until-byte", "\x1b[2J=1"}, "not '\\x1b[2J=1'"},
        {{"g.nes", "--press", "1:\x1b" "c"}, "--press '1:\\x1bc': unknown button '\\x1bc'"},
        {{"g.nes", "--\x1b" "c"}, "unknown option '--\\x1bc'"},
        {{"g.nes", "two\x1b" "c"}, "only one image, please ('g.nes' and 'two\\x1bc')"},
        {{"g.nes", "--frames", "0000000000000000000000000000000000000000000000000000000000000000000007x"},
         "not '000000000000000000000000000000000000000000000000000000000000...'"},
    };
    // The checks are EXPECTs, so a failing row is reported and the remaining rows still run. The
    // message is streamed each time because it is what tells the rows apart.
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        EXPECT_FALSE(p.ok) << c.message;
        EXPECT_TRUE(contains(p.error, c.message)) << c.message << "\n got: " << p.error;
        // The match above looks at one part of the error only. This searches all of it, so a raw
        // escape byte elsewhere in the text fails the row too.
        EXPECT_EQ(p.error.find('\x1b'), std::string::npos) << c.message;
    }
}

// The rules between options, each on a line that breaks it alone, and lines
// that keep them all.
TEST(FramesOptions, RulesBetweenOptionsAreSaidWithTheirWords) {
    // Some rules are tried with the options in either order: --exit-port comes after --script in
    // one row and --until-byte before it in another, and both get the same message. A rule must
    // therefore be judged on the whole line.
    const struct {
        std::vector<const char*> arguments;
        const char* message;
    } refused[] = {
        {{"g.nes", "--trace-frames", "2-3"}, "--trace-frames goes with --trace"},
        {{"g.nes", "--trace-last", "5"}, "--trace-last goes with --trace"},
        {{"g.nes", "--update"}, "--update goes with --expect"},
        {{"g.nes", "--filter", "jump"}, "--filter goes with --script"},
        {{"g.nes", "--tap"}, "--tap goes with --script"},
        {{"g.nes", "--press", "1:a", "--input", "s.txt"},
         "--press and --input do not go together: put the presses in the script"},
        {{"g.nes", "--script", "t.lua", "--press", "1:a"},
         "--press does not go with --script: a script runs its own frames and checks"},
        {{"g.nes", "--script", "t.lua", "--exit-port", "0x4019"}, "a stop condition does not go with --script"},
        {{"g.nes", "--until-byte", "1=2", "--script", "t.lua"}, "a stop condition does not go with --script"},
        {{"g.nes", "--gif", "a.gif", "--script", "t.lua"}, "--gif does not go with --script"},
        {{"g.nes", "--script", "t.lua", "--every", "2"}, "--every does not go with --script"},
        {{"g.nes", "--script", "t.lua", "--save-state", "s.state"}, "--save-state does not go with --script"},
    };
    for (const auto& c : refused) {
        const Parsed p = parse(c.arguments);
        EXPECT_FALSE(p.ok) << c.message;
        EXPECT_TRUE(contains(p.error, c.message)) << c.message << "\n got: " << p.error;
    }
    // The accepted counterpart of the table above. --filter and --tap pass once --script is there,
    // --tolerance and --update once --expect is, and the two trace limits pass together with
    // --trace.
    const std::vector<const char*> kept[] = {
        {"g.nes", "--script", "t.lua", "--filter", "a", "--tap", "--junit", "r.xml", "--timeout", "5", "--out",
         "pictures", "--dbg", "g.dbg", "--coverage", "c.info", "--machine", "nes"},
        {"g.nes", "--expect", "r.png", "--tolerance", "3", "--update", "--trace", "t.txt", "--trace-frames", "1-2",
         "--trace-last", "4"},
    };
    for (const auto& arguments : kept) {
        const Parsed p = parse(arguments);
        EXPECT_TRUE(p.ok) << p.error;
    }
}

// Decimal, 0x or $ hexadecimal, wherever a number is read.
TEST(FramesOptions, NumbersAreReadOneWayEverywhere) {
    // The line has to keep the other rules as well: --expect is there because --tolerance needs
    // it, the two ports differ, and writing every 4th frame fits within 16 frames. 16409 is 0x4019
    // in decimal, and a depth of 0x10 is the permitted 16.
    const Parsed p = parse({"g.nes", "--frames", "0x10", "--every", "$4", "--depth", "0x10", "--until-byte",
                            "$6000=0x80", "--exit-port", "16409", "--print-port", "$4018", "--expect", "r.png",
                            "--tolerance", "0x20"});
    // Stops here on a refusal, since the fields compared below would then mean nothing.
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.frames, 16u);
    EXPECT_EQ(p.options.every, 4u);
    EXPECT_EQ(p.options.depth, 16u);
    // An ASSERT, because the next lines index the first element and must not run on an empty list.
    ASSERT_EQ(p.options.untilBytes.size(), 1u);
    EXPECT_EQ(p.options.untilBytes[0].address.value, 0x6000);
    EXPECT_EQ(p.options.untilBytes[0].value, 0x80);
    EXPECT_EQ(p.options.exitPort.value, 0x4019);
    EXPECT_EQ(p.options.printPort.value, 0x4018);
    EXPECT_EQ(p.options.tolerance, 32u);
}

// --help anywhere prints the help, whatever else the line holds.
TEST(FramesOptions, HelpWinsOverEverythingElse) {
    // Apart from the first, each line holds something refused elsewhere in these tests: a zero
    // frame count, an unknown option, a second image. In the last three the help option comes
    // after the mistake, so a parser that gave up at the first error would fail here.
    const std::vector<const char*> lines[] = {
        {"--help"}, {"g.nes", "--frames", "0", "--help"}, {"--bogus", "-h"}, {"a.nes", "b.nes", "--help"}};
    for (const auto& arguments : lines) {
        const Parsed p = parse(arguments);
        EXPECT_TRUE(p.ok) << p.error;
        // Success alone would not show that help was asked for, so the flag is checked as well.
        EXPECT_TRUE(p.options.help);
    }
}

// These lines are accepted, and the complaint arrives in options.warnings instead of error. With
// --no-png, --hash or --until-status is enough to give the run a purpose, yet --out still draws a
// warning beside --hash and none beside --expect.
TEST(FramesOptions, OptionsThatWouldDoNothingAreSaid) {
    const struct {
        std::vector<const char*> arguments;
        const char* warning;  // null: none
    } cases[] = {
        {{"g.nes", "--no-png"}, "--no-png with nothing else to write or check"},
        {{"g.nes", "--no-png", "--out", "shot", "--hash"}, "--out names nothing with --no-png"},
        {{"g.nes", "--no-png", "--hash"}, nullptr},
        {{"g.nes", "--no-png", "--until-status"}, nullptr},
        {{"g.nes", "--no-png", "--out", "shot", "--expect", "r.png"}, nullptr},
        {{"g.nes", "--out", "shot"}, nullptr},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        ASSERT_TRUE(p.ok) << p.error;
        if (!c.warning) {
            // The streamed text is evaluated only when the check fails, which is when the list has
            // an element, so front() is not called on an empty list.
            EXPECT_TRUE(p.options.warnings.empty()) << p.options.warnings.front();
            // A null warning must not reach the contains call below, which would build a
            // std::string from it.
            continue;
        }
        // Exactly one, so that a line cannot bring a second warning along unnoticed; it also
        // guards the index that follows.
        ASSERT_EQ(p.options.warnings.size(), 1u) << c.warning;
        EXPECT_TRUE(contains(p.options.warnings[0], c.warning)) << p.options.warnings[0];
    }
}

// A plain run behaves as the tool always did; any testing option makes a
// testing run (the board is checked, progress is shown), and a stop
// condition raises the default limit.
TEST(FramesOptions, TestingOptionsMakeATestingRun) {
    // A limit given on the line beats the raised default: --exit-port with --frames 7 stays at 7,
    // while --until-status alone gets kDefaultStopFrames. --print-port makes a testing run but is
    // no stop condition, so it keeps the plain 60.
    const struct {
        std::vector<const char*> arguments;
        bool testing;
        uint32_t frames;
    } cases[] = {
        {{"g.nes"}, false, 60},
        {{"g.nes", "--frames", "10", "--depth", "8", "--every", "5", "--out", "s", "--press", "1:a", "--log",
          "--hardware-fill", "--any-board"},
         false,
         10},
        {{"g.nes", "--hash"}, true, 60},
        {{"g.nes", "--trace", "t.txt"}, true, 60},
        {{"g.nes", "--dbg", "g.dbg"}, true, 60},
        {{"g.nes", "--until-status"}, true, kDefaultStopFrames},
        {{"g.nes", "--until-byte", "1=2"}, true, kDefaultStopFrames},
        {{"g.nes", "--exit-port", "0x4019", "--frames", "7"}, true, 7},
        {{"g.nes", "--print-port", "0x4018"}, true, 60},
    };
    // Rows are named by their last word, which relies on every list holding at least the image;
    // the --exit-port row shows up as "7".
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.testing, c.testing) << c.arguments.back();
        EXPECT_EQ(p.options.frames, c.frames) << c.arguments.back();
    }
}

}  // namespace
