// vopframes' command line: one table of options, from which the parser, the
// help text and the choice between a plain and a testing run all come.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver/machine.h"
#include "tools/input_script.h"

struct DebugInfo;

// The exit codes, as --help and the README list them.
constexpr int kExitDone = 0;      // passed, or the frames run
constexpr int kExitFailed = 1;    // a failed result; also a file not read or written
constexpr int kExitUsage = 2;     // bad arguments or a bad input script
constexpr int kExitNoResult = 3;  // no result within the frames, or stuck on an unknown opcode
constexpr int kExitDiffers = 4;   // the picture differs from --expect
constexpr int kExitBoard = 5;     // the image needs a board other than the simplest
constexpr uint32_t kDefaultFrames = 60;
// With a stop condition and no --frames: five minutes of the console's time,
// a few seconds of ours. A test that has not ended by then has hung.
constexpr uint32_t kDefaultStopFrames = 18000;
// A script's run, in seconds of the wall clock: what its frames and steps
// cannot bound (work inside Lua's own functions) this does.
constexpr uint32_t kDefaultTimeout = 600;
constexpr uint32_t kTimeoutMost = 1000000;

// An address as given: a number at once, or a label of the debug file,
// which is known only once the image is (see framesResolveAddresses).
struct FramesAddress {
    std::string text;  // empty: not given
    int32_t value = -1;
    bool given() const { return !text.empty(); }
};

struct ByteCondition {
    FramesAddress address;
    uint8_t value;
};

struct FrameOptions {
    std::string image;
    uint32_t frames = kDefaultFrames;
    bool framesGiven = false;
    uint16_t depth = 32;
    const Machine* machine = &kVopMachine;  // --machine
    uint32_t every = 0;                     // 0: only the last frame
    std::string prefix = "frame";
    bool prefixGiven = false;
    InputScript presses;  // --press, port 1's mask (both ports read the keyboard)
    bool hardwareFill = false;
    bool log = false;
    bool help = false;

    bool untilStatus = false;
    std::vector<ByteCondition> untilBytes;
    FramesAddress printPort;
    FramesAddress exitPort;
    std::string inputScript;
    std::string expect;
    uint64_t tolerance = 0;
    bool hash = false;
    bool noPng = false;
    std::string gif;
    std::string dumpRam;
    std::string dumpMemory;
    std::string trace;         // "-": standard output
    uint32_t traceFirst = 0;   // --trace-frames; 0: from the start
    uint32_t traceLast = 0;    // 0: to the end
    uint32_t traceKeep = 0;    // --trace-last; 0: every line as it comes
    std::string traceCompare;  // --trace-compare: the log the trace must match
    bool update = false;
    std::string debugFile;               // --dbg
    bool debugAny = false;               // --dbg-any: a testing run takes a debug file that does not fit the image
    std::string outcome;                 // --state: how the run ended, as JSON; "-" standard output
    std::string coverage;                // --coverage: LCOV of the source lines run
    std::string loadState;               // --load-state: the machine to start from
    std::string saveState;               // --save-state: the machine after the last frame
    std::string script;                  // --script: Lua tests instead of the frame loop
    std::string filter;                  // --filter: only the tests whose names hold it
    std::string junit;                   // --junit: the tests' report as JUnit XML
    bool tap = false;                    // --tap: TAP on standard output instead of the plain lines
    uint32_t timeout = kDefaultTimeout;  // --timeout: a script's run, in seconds
    uint32_t testFrames = 0;             // --test-frames: each test's frames; 0 for none but --frames
    uint32_t seed = 0;                   // --seed: vop.check's, where a check names none
    bool seedGiven = false;
    bool anyBoard = false;
    std::string wav;  // --wav: the run's sound (the console machine's)

    // Any of the options the table marks as testing: without one the tool
    // behaves as it always did.
    bool testing = false;
    // Said on standard error before the run: options that would do nothing.
    std::vector<std::string> warnings;

    bool stops() const { return untilStatus || !untilBytes.empty() || exitPort.given(); }
};

// A rule against another option, said as the row's name (or its `said`)
// followed by words, as in "--press and --input do not go together: ...".
struct FramesConflict {
    const char* other;
    const char* words;
};

// Where a row's value goes. A flag is set; a file name, a whole number or an
// address is read into its field; the other values have a read of their own.
using FramesField = std::variant<std::monostate, bool FrameOptions::*, std::string FrameOptions::*,
                                 uint32_t FrameOptions::*, uint64_t FrameOptions::*, FramesAddress FrameOptions::*>;

struct FramesOptionRow;
using FramesOptionRead = bool (*)(const FramesOptionRow& row, std::string_view value, FrameOptions& options,
                                  std::string& error);

// A row of the table: the option, how its value is read, the rules it keeps
// with the other options, and its help.
struct FramesOptionRow {
    const char* name;
    const char* value = nullptr;  // its name in the help text, or null for a flag
    FramesField field = {};
    FramesOptionRead read = nullptr;  // null: the field's own kind of value
    uint32_t least = 1;               // a whole number's range
    uint32_t most = 0xFFFFFFFF;
    bool FrameOptions::*given = nullptr;  // set when the option is on the line
    bool testing = false;                 // makes a testing run
    bool repeatable = false;              // may be given more than once
    const char* needs = nullptr;          // refused without it: "NAME goes with NEEDS"
    FramesConflict conflicts[2] = {};     // refused with them
    const char* said = nullptr;           // how a conflict names it, when not by its name
    const char* help = "";                // lines after the first are indented under it
};
extern const FramesOptionRow kFramesOptions[];
extern const size_t kFramesOptionCount;

// The help text, from the table and the words below, which the man page
// shares.
std::string framesUsage();
extern const char* const kFramesSummary;       // what the tool does
extern const char* const kFramesTestingNote;   // numbers and labels of the testing options
extern const char* const kFramesMachineTable;  // the two machines side by side, as columns
extern const char* const kFramesMachineNote;
extern const char* const kFramesOutputNote;  // how output files are written
extern const char* const kFramesSignalNote;
// An exit status; the text's lines after the first are indented under it.
struct FramesExitRow {
    const char* code;
    const char* text;
};
extern const FramesExitRow kFramesExits[];
extern const size_t kFramesExitCount;
// False with the reason (naming the option) in error. --help anywhere wins
// over everything else on the line.
bool framesParseArguments(int argc, char** argv, FrameOptions& options, std::string& error);
// Gives every address given as a label its value from the debug file (null
// when there is none). False with the reason in error (an unknown label,
// with the nearest names).
bool framesResolveAddresses(FrameOptions& options, const DebugInfo* debug, std::string& error);
