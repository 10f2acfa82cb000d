#include "tools/vopframes_options.h"

#include <iterator>

#include "tools/debug/debug_file.h"
#include "tools/files/message_text.h"
#include "tools/number_text.h"

namespace {

// Lines of --trace-last held in memory: about 200 bytes each.
constexpr uint32_t kTraceKeepLimit = 1000000;

bool wholeNumber(std::string_view name, std::string_view value, uint32_t min, uint32_t max, uint32_t& out,
                 std::string& error) {
    if (parseNumber(value, max, out) == kNumberOk && out >= min) return true;
    error = std::string(name) + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
            " (decimal, 0x or $ hexadecimal), not " + messageQuoted(value);
    return false;
}

// A number now, or a name left for the debug file: a label starts with a
// letter, '_', '@' (ca65's cheap labels) or ':' (a scope's name).
bool address(std::string_view name, std::string_view value, FramesAddress& out, std::string& error) {
    out.text = value;
    uint32_t number = 0;
    if (parseNumber(value, 0xFFFF, number) == kNumberOk) {
        out.value = int32_t(number);
        return true;
    }
    const char c = value.empty() ? '\0' : value[0];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@' || c == ':') return true;
    error = std::string(name) + " wants an address from 0 to 0xFFFF or a label, not " + messageQuoted(value);
    return false;
}

bool fileName(std::string_view name, std::string_view value, std::string& out, std::string& error) {
    if (value.empty()) {
        error = std::string(name) + " wants a file name";
        return false;
    }
    out = value;
    return true;
}

// ---- a read for each kind of field

bool readFlag(const FramesOptionRow& row, std::string_view, FrameOptions& o, std::string&) {
    o.*std::get<bool FrameOptions::*>(row.field) = true;
    return true;
}

bool readFileName(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    return fileName(row.name, value, o.*std::get<std::string FrameOptions::*>(row.field), error);
}

bool readWholeNumber(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    uint32_t number = 0;
    if (!wholeNumber(row.name, value, row.least, row.most, number, error)) return false;
    if (const auto wide = std::get_if<uint64_t FrameOptions::*>(&row.field))
        o.*(*wide) = number;
    else
        o.*std::get<uint32_t FrameOptions::*>(row.field) = number;
    return true;
}

bool readAddress(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    return address(row.name, value, o.*std::get<FramesAddress FrameOptions::*>(row.field), error);
}

// In the order of FramesField's kinds.
constexpr FramesOptionRead kReadOfKind[] = {nullptr,         readFlag,        readFileName,
                                            readWholeNumber, readWholeNumber, readAddress};
static_assert(std::size(kReadOfKind) == std::variant_size_v<FramesField>);

// ---- the values with a read of their own

bool readPress(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        error = std::string(row.name) + " wants FRAMES:KEYS, as in 10-40:right,a";
        return false;
    }
    InputRange press;
    const std::string_view frames = value.substr(0, colon);
    if (!inputParseFrames(frames, press.first, press.last)) {
        error = "bad frame range " + messageQuoted(frames) + " in " + row.name + " (frames count from 1)";
        return false;
    }
    std::string reason;
    if (!inputParseButtons(value.substr(colon + 1), press.buttons[0], reason)) {
        error = std::string(row.name) + " " + messageQuoted(value) + ": " + reason;
        return false;
    }
    o.presses.push_back(press);
    return true;
}

bool readUntilByte(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    const size_t eq = value.find('=');
    ByteCondition condition{};
    uint32_t byte = 0;
    if (eq == std::string_view::npos || !address(row.name, value.substr(0, eq), condition.address, error) ||
        parseNumber(value.substr(eq + 1), 0xFF, byte) != kNumberOk) {
        error = std::string(row.name) +
                " wants ADDR=VALUE, an address up to 0xFFFF (or a label) and a byte, as in 0x00F0=1, not " +
                messageQuoted(value);
        return false;
    }
    condition.value = uint8_t(byte);
    o.untilBytes.push_back(condition);
    return true;
}

bool readDepth(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    uint32_t depth = 0;
    if (parseNumber(value, 32, depth) != kNumberOk || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        error = std::string(row.name) + " wants 8, 16, 24 or 32, not " + messageQuoted(value);
        return false;
    }
    o.depth = uint16_t(depth);
    return true;
}

bool readMachine(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    const Machine* chosen = machineNamed(std::string(value).c_str());
    if (!chosen) {
        error = std::string(row.name) + " wants vop or nes, not " + messageQuoted(value);
        return false;
    }
    o.machine = chosen;
    return true;
}

bool readPrefix(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    if (value.empty()) {
        error = std::string(row.name) + " wants a non-empty prefix";
        return false;
    }
    o.*std::get<std::string FrameOptions::*>(row.field) = value;
    return true;
}

bool readFrameRange(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    if (inputParseFrames(value, o.traceFirst, o.traceLast)) return true;
    error = std::string(row.name) + " wants a frame N or FIRST-LAST (frames count from 1), not " + messageQuoted(value);
    return false;
}

bool readFilter(const FramesOptionRow& row, std::string_view value, FrameOptions& o, std::string& error) {
    if (value.empty()) {
        error = std::string(row.name) + " wants a text the tests' names hold";
        return false;
    }
    o.*std::get<std::string FrameOptions::*>(row.field) = value;
    return true;
}

// A script runs its own frames: what belongs to the frame loop does not go with it.
constexpr FramesConflict kNotWithScript = {"--script",
                                           " does not go with --script: a script runs its own frames and checks"};
constexpr FramesConflict kNotWithInput = {"--input", " and --input do not go together: put the presses in the script"};
constexpr const char* kStopCondition = "a stop condition";

}  // namespace

// Rows in the order --help shows them, the plain options first; the rules
// are asked in this order too.
const FramesOptionRow kFramesOptions[] = {
    {.name = "--frames",
     .value = "N",
     .field = &FrameOptions::frames,
     .given = &FrameOptions::framesGiven,
     .help = "frames to run (default 60; 18000 with --until-status,\n--until-byte or --exit-port)"},
    {.name = "--depth", .value = "D", .read = readDepth, .help = "frame surface depth: 8, 16, 24 or 32 (default 32)"},
    {.name = "--machine",
     .value = "M",
     .read = readMachine,
     .help = "the machine to run: vop, VopNES's own (the default), or\nnes, the console's (see \"The two machines\" "
             "below);\na --script runs every test on it"},
    {.name = "--every",
     .value = "N",
     .field = &FrameOptions::every,
     .conflicts = {kNotWithScript},
     .help = "write every N-th frame instead of only the last"},
    {.name = "--out",
     .value = "PREFIX",
     .field = &FrameOptions::prefix,
     .read = readPrefix,
     .given = &FrameOptions::prefixGiven,
     .help = "output names PREFIX-NNNNNN.png, NNNNNN the frame\nnumber counted from 1 (default \"frame\"); with\n"
             "--script the folder vop.save_png writes into (never\nover a picture vop.expect_picture read)"},
    {.name = "--press",
     .value = "FRAMES:KEYS",
     .read = readPress,
     .repeatable = true,
     .conflicts = {kNotWithInput, kNotWithScript},
     .help = "hold controller buttons during frames; FRAMES is\nN or FIRST-LAST, KEYS a comma list of a, b, select,\n"
             "start, up, down, left, right (may be repeated)"},
    {.name = "--hardware-fill",
     .field = &FrameOptions::hardwareFill,
     .help = "clear the backdrop through the display's colour fill"},
    {.name = "--log",
     .field = &FrameOptions::log,
     .help = "write the scroll-split log Log.txt in the current\ndirectory (not written otherwise)"},
    {.name = "--any-board",
     .field = &FrameOptions::anyBoard,
     .help = "run an image whose header asks for another board\n(bank switching, more memory) with a warning; a\n"
             "test run (any option under Testing, --no-png,\n--hash and --gif among them) refuses it "
             "otherwise\n(exit 5)"},
    {.name = "--dbg-any",
     .field = &FrameOptions::debugAny,
     .help = "take a debug file that does not fit the image in a\ntest run too (the warning stays)"},
    {.name = "--help", .field = &FrameOptions::help, .help = "show this text"},

    {.name = "--until-status",
     .field = &FrameOptions::untilStatus,
     .testing = true,
     .conflicts = {kNotWithScript},
     .said = kStopCondition,
     .help = "stop at the test result the image leaves at $6000:\n$80 running, $81 reset wanted, any other value "
             "the\nresult (0 passed), counted only while $6001-$6003\nhold DE B0 61; prints the text at $6004"},
    {.name = "--until-byte",
     .value = "ADDR=V",
     .read = readUntilByte,
     .testing = true,
     .repeatable = true,
     .conflicts = {kNotWithScript},
     .said = kStopCondition,
     .help = "stop when the byte at ADDR is V at a frame's end\n(may be repeated)"},
    {.name = "--print-port",
     .value = "ADDR",
     .field = &FrameOptions::printPort,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "bytes the image writes to ADDR go to standard output"},
    {.name = "--exit-port",
     .value = "ADDR",
     .field = &FrameOptions::exitPort,
     .testing = true,
     .conflicts = {kNotWithScript},
     .said = kStopCondition,
     .help = "a byte the image writes to ADDR ends the run, at the\nframe's end, with that byte as the exit code"},
    {.name = "--input",
     .value = "FILE",
     .field = &FrameOptions::inputScript,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "buttons of both controllers from a script, a line per\nframe range: '200-260 1:right,a 2:left', "
             "'# ...'"},
    {.name = "--expect",
     .value = "PNG",
     .field = &FrameOptions::expect,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "compare the last written frame with PNG; on a\ndifference write PREFIX-NNNNNN-diff.png (changes in\n"
             "magenta) and exit 4"},
    {.name = "--tolerance",
     .value = "N",
     .field = &FrameOptions::tolerance,
     .least = 0,
     .most = 256 * 240,
     .testing = true,
     .needs = "--expect",
     .help = "allow up to N differing pixels (with --expect)"},
    {.name = "--hash",
     .field = &FrameOptions::hash,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help =
         "print the CRC-32 (zlib's) of each written frame's RGB\nbytes: 'frame N crc32 XXXXXXXX'; on the nes machine\n"
         "at the end also the run's sound's, of the samples\n--wav writes: 'sound crc32 XXXXXXXX'"},
    {.name = "--no-png",
     .field = &FrameOptions::noPng,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "write no PNG frames (--hash, --gif, --expect still work)"},
    {.name = "--gif",
     .value = "FILE",
     .field = &FrameOptions::gif,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "write the frames (every frame, or every --every) as\nan animated GIF; a picture shows 2/100 s, or "
             "with\n--every N N/60 s rounded to hundredths"},
    // ---- the sound
    {.name = "--wav",
     .value = "FILE",
     .field = &FrameOptions::wav,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "write the run's sound as a WAV file: 16-bit mono PCM\nat 48 kHz (the nes machine only: the vop machine\n"
             "has no sound, and refuses it)"},
    {.name = "--dump-ram",
     .value = "FILE",
     .field = &FrameOptions::dumpRam,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "write $0000-$07FF at the end"},
    {.name = "--dump-memory",
     .value = "FILE",
     .field = &FrameOptions::dumpMemory,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "write all 64 KiB as reads would see them, at the end"},
    {.name = "--trace",
     .value = "FILE",
     .field = &FrameOptions::trace,
     .testing = true,
     .help = "write one line per instruction run (FILE may be a\npipe or a device, which gets the lines as they "
             "come;\n- is standard output); with --script, of every frame\nand call, but where vop.trace(false) "
             "turned it off"},
    {.name = "--trace-frames",
     .value = "A-B",
     .read = readFrameRange,
     .testing = true,
     .needs = "--trace",
     .conflicts = {kNotWithScript},
     .help = "trace only these frames (with --trace)"},
    {.name = "--trace-last",
     .value = "N",
     .field = &FrameOptions::traceKeep,
     .most = kTraceKeepLimit,
     .testing = true,
     .needs = "--trace",
     .help = "keep only the last N instructions' lines, written\nwhen the run ends (with --trace): what led to the "
             "end;\nthe instructions are kept as they ran and only the\nlast N formatted (a run costs about 3 times "
             "an\nuntraced one; --trace itself, 70 to 90 times)"},
    {.name = "--trace-compare",
     .value = "LOG",
     .field = &FrameOptions::traceCompare,
     .testing = true,
     .needs = "--trace",
     .conflicts = {{"--trace-last", " compares every line of the trace: leave out --trace-last"}},
     .help = "compare the trace line by line with LOG, an earlier\n--trace (the address, bytes, registers and the "
             "cycles\nsince the line before); at the first line that\ndiffers the run stops, says both lines and the "
             "ten\nbefore them, and fails (1); a LOG with lines the run\nnever reached fails too; costs what --trace "
             "does"},
    {.name = "--update",
     .field = &FrameOptions::update,
     .testing = true,
     .needs = "--expect",
     .help = "write the frame as the --expect picture when that is\nmissing or differs, say so, and pass"},
    {.name = "--dbg",
     .value = "FILE",
     .field = &FrameOptions::debugFile,
     .testing = true,
     .help = "ld65's debug file of the image (default: IMAGE's name\nwith .dbg, when there is one): its labels may "
             "stand\nfor any ADDR; one that does not fit the image (its\nsegments' places and sizes, its source lines' "
             "spans\nagainst the instructions there) is a warning naming\nthe first place, and a testing run refuses "
             "it (2)"},
    {.name = "--state",
     .value = "FILE",
     .field = &FrameOptions::outcome,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "write the run's end as JSON: the frame, the CPU, the\nPPU, the ports, the result and the files "
             "written,\non the nes machine the APU (FILE '-': standard\noutput)"},
    {.name = "--script",
     .value = "FILE",
     .field = &FrameOptions::script,
     .testing = true,
     .help = "run the tests of a Lua script instead of the frames,\neach from a fresh power-on, before any of the "
             "game's\nreset code has run (see the README's\n"
             "\"Test scripts\"); --frames bounds the whole run"},
    {.name = "--filter",
     .value = "TEXT",
     .field = &FrameOptions::filter,
     .read = readFilter,
     .testing = true,
     .needs = "--script",
     .help = "run only the script's tests whose names hold TEXT"},
    {.name = "--junit",
     .value = "FILE",
     .field = &FrameOptions::junit,
     .testing = true,
     .needs = "--script",
     .help = "write the script's results as a JUnit XML report"},
    {.name = "--tap",
     .field = &FrameOptions::tap,
     .testing = true,
     .needs = "--script",
     .help = "print the script's results as TAP on standard output"},
    {.name = "--test-frames",
     .value = "N",
     .field = &FrameOptions::testFrames,
     .testing = true,
     .needs = "--script",
     .help = "each test of a script runs at most N frames (in\ncycles, its frames and calls together); one that\n"
             "reaches them fails, and the tests after it still run\n(--frames stays the whole run's bound)"},
    {.name = "--seed",
     .value = "N",
     .field = &FrameOptions::seed,
     .least = 0,
     .given = &FrameOptions::seedGiven,
     .testing = true,
     .needs = "--script",
     .help = "the seed of every vop.check that names none (0 to\n4294967295): a failure says its seed, and "
             "--seed\nrepeats its cases"},
    {.name = "--timeout",
     .value = "SECONDS",
     .field = &FrameOptions::timeout,
     .most = kTimeoutMost,
     .testing = true,
     .needs = "--script",
     .help = "a script's run ends after SECONDS of the clock\n(default 600), as one that reached its limit"},
    {.name = "--coverage",
     .value = "FILE",
     .field = &FrameOptions::coverage,
     .testing = true,
     .help = "write LCOV line coverage of the game's sources: the\ninstructions run on each line of code (needs "
             "the\ndebug file, with source lines: ca65 -g); about twice\nan untraced run's time"},
    {.name = "--load-state",
     .value = "FILE",
     .field = &FrameOptions::loadState,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "start from the machine a --save-state file holds (of\nthis image, at this depth); the frames count "
             "from 1"},
    {.name = "--save-state",
     .value = "FILE",
     .field = &FrameOptions::saveState,
     .testing = true,
     .conflicts = {kNotWithScript},
     .help = "write the machine after the last frame, for\n--load-state"},
};
const size_t kFramesOptionCount = sizeof kFramesOptions / sizeof kFramesOptions[0];

const char* const kFramesSummary =
    "Runs the iNES image IMAGE for a number of frames without a window and\n"
    "writes frames as 256 x 240 RGB PNG files.\n";
const char* const kFramesTestingNote =
    "numbers are decimal, or hexadecimal after 0x or $; with a\n"
    "debug file an address may be a label, label+N or label-N";
const char* const kFramesMachineTable =
    "                        vop (the default)          nes (the console's)\n"
    "  CPU                   VopNES's: decimal mode,    the 2A03: binary ADC/SBC,\n"
    "                        65C02 extras, fixed costs  unofficial opcodes, its costs\n"
    "  stops at              an unknown opcode          a JAM opcode\n"
    "  JMP ($xxFF)           high byte from next page   high byte from $xx00\n"
    "  RAM                   $0000-$07FF, no mirrors    mirrored through $1FFF\n"
    "  $4018-$5FFF           memory                     open bus, also in bits 5-7\n"
    "                                                   of $4016/$4017\n"
    "  program ROM           written by writes          writes dropped\n"
    "  $2002 read            clears nothing in the      clears the flag and the\n"
    "                        vertical blank             write toggle\n"
    "  frame                 30360 cycles               341 x 262 dots, 3 a cycle\n"
    "  OAM DMA               free                       513 or 514 cycles\n"
    "  character RAM         refused for a test run     8 KiB when none declared\n"
    "  cycles counted        from the first reset       from power-on\n"
    "  picture               whole tiles and sprites    dot by dot, its NTSC\n"
    "                        at the frame's end         colours\n"
    "  sound                 none: $4000-$4017 latched  the APU: 2 pulses, triangle,\n"
    "                        and read back              noise, DMC, frame IRQ; 48 kHz\n"
    "                                                   samples (--wav, --hash)\n";
const char* const kFramesMachineNote =
    "State files and --state's JSON say their machine; a state file of one\n"
    "machine is refused by the other.\n";
const char* const kFramesOutputNote =
    "Output files are written whole or not at all: to a temporary beside each,\n"
    "renamed over it when complete. A link at a PREFIX name is refused, never\n"
    "followed; a name given to --gif, --trace or a dump may be a link, and the\n"
    "file it names is replaced. No output may be a file the run reads (the\n"
    "image, the debug file, the script or a module in its folder, --input,\n"
    "--load-state, --expect), also through a link or another name.\n";
const char* const kFramesSignalNote =
    "A hang-up, an interrupt, a termination request or a broken pipe removes\n"
    "the run's temporaries and ends the tool by that signal (a shell's status\n"
    "is 128 plus its number); a kill -9 may leave a temporary behind.\n";

const FramesExitRow kFramesExits[] = {
    {"0", "passed (result 0, or the --until-byte value), or the frames run"},
    {"1",
     "a failed result (the code is printed), a trace that differs from\n--trace-compare's log, a file not read or "
     "written, a file that is\nno iNES image (in every run), a link at a PREFIX name, or standard\noutput lost; "
     "a script's test that failed (one that reached its own\nlimit, --test-frames or its Lua steps, included)"},
    {"2",
     "bad arguments, a bad input script, an unknown label, a debug file\nthat does not fit the image in a test run "
     "(without --dbg-any),\n--coverage with a debug file without source lines, an output that\nis a file the run "
     "reads, a script error, a script run of no tests,\nor a script's picture refused"},
    {"3",
     "no result within the frames, or the CPU stuck on an unknown opcode\n(a JAM opcode on the nes machine);\n"
     "a script run that reached its limit (--frames, Lua's steps outside\nthe tests, --timeout); the tests "
     "it left unrun are reported skipped"},
    {"4", "the picture differs from --expect"},
    {"5",
     "a test run of an image whose header asks for another board than the\nsimplest (mapper 0, 16 or 32 KiB of "
     "program ROM, 8 KiB of character\nROM, or of RAM on the nes machine), or a file shorter than its header\n"
     "says"},
    {"N", "the byte written to the --exit-port"},
};
const size_t kFramesExitCount = sizeof kFramesExits / sizeof kFramesExits[0];

namespace {

// text, its lines after the first indented by column.
std::string indented(const char* text, size_t column) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        out += *c;
        if (*c == '\n') out += std::string(column, ' ');
    }
    return out;
}

}  // namespace

std::string framesUsage() {
    std::string text = std::string("usage: vopframes IMAGE [options]\n") + kFramesSummary + "\n";
    constexpr size_t kHelpColumn = 24;
    bool testing = false;
    for (const FramesOptionRow& row : kFramesOptions) {
        if (row.testing && !testing) {
            testing = true;
            text += std::string("\nTesting (") + kFramesTestingNote + "):\n";
        }
        std::string head = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
        head += head.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                               : "\n" + std::string(kHelpColumn, ' ');
        text += head + indented(row.help, kHelpColumn) + '\n';
    }
    text += std::string("\nThe two machines (--machine):\n") + kFramesMachineTable + kFramesMachineNote + "\n" +
            kFramesOutputNote + "\n" + kFramesSignalNote + "\nExit status:\n";
    for (const FramesExitRow& exit : kFramesExits)
        text += std::string("  ") + exit.code + "  " + indented(exit.text, 5) + '\n';
    return text;
}

namespace {

bool givenOption(const std::vector<bool>& seen, const char* name) {
    for (size_t i = 0; i < kFramesOptionCount; ++i)
        if (std::string_view(kFramesOptions[i].name) == name) return seen[i];
    return false;
}

// The needs and conflicts columns, asked row by row in the table's order.
bool keepsTheRules(const std::vector<bool>& seen, std::string& error) {
    for (size_t i = 0; i < kFramesOptionCount; ++i) {
        const FramesOptionRow& row = kFramesOptions[i];
        if (!seen[i]) continue;
        if (row.needs && !givenOption(seen, row.needs)) {
            error = std::string(row.name) + " goes with " + row.needs;
            return false;
        }
        for (const FramesConflict& conflict : row.conflicts) {
            if (!conflict.other || !givenOption(seen, conflict.other)) continue;
            error = std::string(row.said ? row.said : row.name) + conflict.words;
            return false;
        }
    }
    return true;
}

}  // namespace

bool framesParseArguments(int argc, char** argv, FrameOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        }
    }
    std::vector<bool> seen(kFramesOptionCount, false);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const FramesOptionRow* row = nullptr;
        for (const FramesOptionRow& r : kFramesOptions)
            if (arg == r.name) row = &r;
        if (!row) {
            if (arg.size() > 1 && arg[0] == '-') {
                error = "unknown option " + messageQuoted(arg);
                return false;
            }
            if (!options.image.empty()) {
                error = "only one image, please (" + messageQuoted(options.image) + " and " + messageQuoted(arg) + ")";
                return false;
            }
            options.image = arg;
            continue;
        }
        const size_t index = size_t(row - kFramesOptions);
        if (seen[index] && !row->repeatable) {
            error = std::string(row->name) + " is given more than once" + (row->value ? " (it takes one value)" : "");
            return false;
        }
        seen[index] = true;
        std::string_view value;
        if (row->value) {
            if (i + 1 >= argc) {
                error = std::string(row->name) + " needs a value (" + row->value + ")";
                return false;
            }
            value = argv[++i];
        }
        const FramesOptionRead read = row->read ? row->read : kReadOfKind[row->field.index()];
        if (!read(*row, value, options, error)) return false;
        if (row->given) options.*row->given = true;
        options.testing = options.testing || row->testing;
    }
    if (options.image.empty()) {
        error = "no image given";
        return false;
    }
    // Both would write standard output, mixed.
    if (options.tap && options.trace == "-") {
        error = "--trace - and --tap both write standard output: give the trace a file";
        return false;
    }
    if (!options.framesGiven && options.stops()) options.frames = kDefaultStopFrames;
    if (options.every > options.frames) {
        error = "--every " + std::to_string(options.every) + " writes no frame within " +
                std::to_string(options.frames) + " frames";
        return false;
    }
    if (!keepsTheRules(seen, error)) return false;
    // A silent file would read as a fault of the game's: VopNES's machine
    // has no sound by design, and says so.
    if (!options.wav.empty() && options.machine != &kConsoleMachine) {
        error = "--wav goes with --machine nes: VopNES's machine has no sound";
        return false;
    }
    if (!options.script.empty() && !options.framesGiven) options.frames = kDefaultStopFrames;
    if (options.printPort.given() && options.printPort.text == options.exitPort.text) {
        error = "--print-port and --exit-port name the same address";
        return false;
    }
    // Standard output is the image's (its print port, its status text), or
    // the one output given "-" that takes it whole.
    const struct {
        bool given;
        const char* what;
        const char* option;  // the output that takes it whole, or null
    } writers[] = {{options.outcome == "-", "--state -", "--state"},
                   {options.trace == "-", "--trace -", "--trace"},
                   {options.printPort.given(), "--print-port", nullptr},
                   {options.untilStatus, "--until-status", nullptr}};
    for (const auto& whole : writers) {
        if (!whole.given || !whole.option) continue;
        for (const auto& other : writers) {
            if (!other.given || &other == &whole) continue;
            error = std::string(whole.what) + " and " + other.what + " both write to standard output (give " +
                    whole.option + " a file)";
            return false;
        }
    }
    // Options that would do nothing are said, not ignored.
    if (options.noPng && options.prefixGiven && options.expect.empty())
        options.warnings.push_back("--out names nothing with --no-png and no --expect");
    const bool checks = options.stops() || options.hash || !options.expect.empty() || !options.gif.empty() ||
                        !options.dumpRam.empty() || !options.dumpMemory.empty() || !options.trace.empty() ||
                        options.printPort.given() || options.log || !options.outcome.empty() ||
                        !options.coverage.empty() || !options.saveState.empty() || !options.wav.empty();
    if (options.noPng && !checks)
        options.warnings.push_back("--no-png with nothing else to write or check: the run only runs the frames");
    return true;
}

bool framesResolveAddresses(FrameOptions& options, const DebugInfo* debug, std::string& error) {
    auto resolve = [&](const char* option, FramesAddress& a) {
        if (!a.given() || a.value >= 0) return true;
        if (!debug) {
            error = std::string(option) + ": " + messageQuoted(a.text) +
                    " is a label, and there is no debug file to look it up in (--dbg)";
            return false;
        }
        uint16_t value = 0;
        std::string reason;
        if (!debugLabelAddress(*debug, a.text, value, reason)) {
            error = std::string(option) + ": " + reason;
            return false;
        }
        a.value = value;
        return true;
    };
    for (ByteCondition& c : options.untilBytes)
        if (!resolve("--until-byte", c.address)) return false;
    if (!resolve("--print-port", options.printPort) || !resolve("--exit-port", options.exitPort)) return false;
    if (options.printPort.given() && options.printPort.value == options.exitPort.value) {
        error = "--print-port and --exit-port name the same address";
        return false;
    }
    return true;
}
