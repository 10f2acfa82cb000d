#include "tools/vopframes_options.h"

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

bool readPress(std::string_view value, FrameOptions& o, std::string& error) {
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos) {
        error = "--press wants FRAMES:KEYS, as in 10-40:right,a";
        return false;
    }
    InputRange press;
    const std::string_view frames = value.substr(0, colon);
    if (!inputParseFrames(frames, press.first, press.last)) {
        error = "bad frame range " + messageQuoted(frames) + " in --press (frames count from 1)";
        return false;
    }
    std::string reason;
    if (!inputParseButtons(value.substr(colon + 1), press.buttons[0], reason)) {
        error = "--press " + messageQuoted(value) + ": " + reason;
        return false;
    }
    o.presses.push_back(press);
    return true;
}

bool readUntilByte(std::string_view value, FrameOptions& o, std::string& error) {
    const size_t eq = value.find('=');
    ByteCondition condition{};
    uint32_t byte = 0;
    if (eq == std::string_view::npos || !address("--until-byte", value.substr(0, eq), condition.address, error) ||
        parseNumber(value.substr(eq + 1), 0xFF, byte) != kNumberOk) {
        error = "--until-byte wants ADDR=VALUE, an address up to 0xFFFF (or a label) and a byte, as in 0x00F0=1, not " +
                messageQuoted(value);
        return false;
    }
    condition.value = uint8_t(byte);
    o.untilBytes.push_back(condition);
    return true;
}

bool readDepth(std::string_view value, FrameOptions& o, std::string& error) {
    uint32_t depth = 0;
    if (parseNumber(value, 32, depth) != kNumberOk || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
        error = "--depth wants 8, 16, 24 or 32, not " + messageQuoted(value);
        return false;
    }
    o.depth = uint16_t(depth);
    return true;
}

bool readFrames(std::string_view value, FrameOptions& o, std::string& error) {
    o.framesGiven = true;
    return wholeNumber("--frames", value, 1, 0xFFFFFFFF, o.frames, error);
}

bool readTolerance(std::string_view value, FrameOptions& o, std::string& error) {
    uint32_t tolerance = 0;
    if (!wholeNumber("--tolerance", value, 0, 256 * 240, tolerance, error)) return false;
    o.tolerance = tolerance;
    o.toleranceGiven = true;
    return true;
}

bool readMachine(std::string_view value, FrameOptions& o, std::string& error) {
    const Machine* chosen = machineNamed(std::string(value).c_str());
    if (!chosen) {
        error = "--machine wants vop or nes, not " + messageQuoted(value);
        return false;
    }
    o.machine = chosen;
    return true;
}

bool readOut(std::string_view value, FrameOptions& o, std::string& error) {
    if (value.empty()) {
        error = "--out wants a non-empty prefix";
        return false;
    }
    o.prefix = value;
    o.prefixGiven = true;
    return true;
}

}  // namespace

// Rows in the order --help shows them, the plain options first.
const FramesOptionRow kFramesOptions[] = {
    {"--frames", "N", false, false, readFrames,
     "frames to run (default 60; 18000 with --until-status,\n--until-byte or --exit-port)"},
    {"--depth", "D", false, false, readDepth, "frame surface depth: 8, 16, 24 or 32 (default 32)"},
    {"--machine", "M", false, false, readMachine,
     "the machine to run: vop, VopNES's own (the default), or\nnes, the console's (see \"The two machines\" below);\n"
     "a --script runs every test on it"},
    {"--every", "N", false, false,
     [](std::string_view v, FrameOptions& o, std::string& e) {
         return wholeNumber("--every", v, 1, 0xFFFFFFFF, o.every, e);
     },
     "write every N-th frame instead of only the last"},
    {"--out", "PREFIX", false, false, readOut,
     "output names PREFIX-NNNNNN.png, NNNNNN the frame\nnumber counted from 1 (default \"frame\"); with\n"
     "--script the folder vop.save_png writes into (never\nover a picture vop.expect_picture read)"},
    {"--press", "FRAMES:KEYS", false, true, readPress,
     "hold controller buttons during frames; FRAMES is\nN or FIRST-LAST, KEYS a comma list of a, b, select,\nstart, "
     "up, down, left, right (may be repeated)"},
    {"--hardware-fill", nullptr, false, false,
     [](std::string_view, FrameOptions& o, std::string&) { return o.hardwareFill = true; },
     "clear the backdrop through the display's colour fill"},
    {"--log", nullptr, false, false, [](std::string_view, FrameOptions& o, std::string&) { return o.log = true; },
     "write the scroll-split log Log.txt in the current\ndirectory (not written otherwise)"},
    {"--any-board", nullptr, false, false,
     [](std::string_view, FrameOptions& o, std::string&) { return o.anyBoard = true; },
     "run an image whose header asks for another board\n(bank switching, more memory) with a warning; a\ntest run "
     "refuses it otherwise (exit 5)"},
    {"--help", nullptr, false, false, [](std::string_view, FrameOptions& o, std::string&) { return o.help = true; },
     "show this text"},

    {"--until-status", nullptr, true, false,
     [](std::string_view, FrameOptions& o, std::string&) { return o.untilStatus = true; },
     "stop at the test result the image leaves at $6000:\n$80 running, $81 reset wanted, any other value the\nresult "
     "(0 passed), counted only while $6001-$6003\nhold DE B0 61; prints the text at $6004"},
    {"--until-byte", "ADDR=V", true, true, readUntilByte,
     "stop when the byte at ADDR is V at a frame's end\n(may be repeated)"},
    {"--print-port", "ADDR", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return address("--print-port", v, o.printPort, e); },
     "bytes the image writes to ADDR go to standard output"},
    {"--exit-port", "ADDR", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return address("--exit-port", v, o.exitPort, e); },
     "a byte the image writes to ADDR ends the run, at the\nframe's end, with that byte as the exit code"},
    {"--input", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--input", v, o.inputScript, e); },
     "buttons of both controllers from a script, a line per\nframe range: '200-260 1:right,a 2:left', '# ...'"},
    {"--expect", "PNG", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--expect", v, o.expect, e); },
     "compare the last written frame with PNG; on a\ndifference write PREFIX-NNNNNN-diff.png (changes in\nmagenta) "
     "and exit 4"},
    {"--tolerance", "N", true, false, readTolerance, "allow up to N differing pixels (with --expect)"},
    {"--hash", nullptr, true, false, [](std::string_view, FrameOptions& o, std::string&) { return o.hash = true; },
     "print the CRC-32 (zlib's) of each written frame's RGB\nbytes: 'frame N crc32 XXXXXXXX'"},
    {"--no-png", nullptr, true, false, [](std::string_view, FrameOptions& o, std::string&) { return o.noPng = true; },
     "write no PNG frames (--hash, --gif, --expect still work)"},
    {"--gif", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--gif", v, o.gif, e); },
     "write the frames (every frame, or every --every) as\nan animated GIF; a picture shows 2/100 s, or with\n--every "
     "N N/60 s rounded to hundredths"},
    {"--dump-ram", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--dump-ram", v, o.dumpRam, e); },
     "write $0000-$07FF at the end"},
    {"--dump-memory", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) {
         return fileName("--dump-memory", v, o.dumpMemory, e);
     },
     "write all 64 KiB as reads would see them, at the end"},
    {"--trace", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--trace", v, o.trace, e); },
     "write one line per instruction run (FILE may be a\npipe or a device, which gets the lines as they come;\n"
     "- is standard output)"},
    {"--trace-frames", "A-B", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) {
         if (inputParseFrames(v, o.traceFirst, o.traceLast)) return true;
         e = "--trace-frames wants a frame N or FIRST-LAST (frames count from 1), not " + messageQuoted(v);
         return false;
     },
     "trace only these frames (with --trace)"},
    {"--trace-last", "N", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) {
         return wholeNumber("--trace-last", v, 1, kTraceKeepLimit, o.traceKeep, e);
     },
     "keep only the last N instructions' lines, written\nwhen the run ends (with --trace): what led to the end"},
    {"--update", nullptr, true, false, [](std::string_view, FrameOptions& o, std::string&) { return o.update = true; },
     "write the frame as the --expect picture when that is\nmissing or differs, say so, and pass"},
    {"--dbg", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--dbg", v, o.debugFile, e); },
     "ld65's debug file of the image (default: IMAGE's name\nwith .dbg, when there is one): its labels may stand\n"
     "for any ADDR"},
    {"--state", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--state", v, o.state, e); },
     "write the run's end as JSON: the frame, the CPU, the\nPPU, the ports, the result and the files written\n"
     "(FILE '-': standard output)"},
    {"--script", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--script", v, o.script, e); },
     "run the tests of a Lua script instead of the frames,\neach from a fresh power-on (see the README's\n"
     "\"Test scripts\"); --frames bounds the whole run"},
    {"--filter", "TEXT", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) {
         if (!v.empty()) return o.filter = v, true;
         e = "--filter wants a text the tests' names hold";
         return false;
     },
     "run only the script's tests whose names hold TEXT"},
    {"--junit", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--junit", v, o.junit, e); },
     "write the script's results as a JUnit XML report"},
    {"--tap", nullptr, true, false, [](std::string_view, FrameOptions& o, std::string&) { return o.tap = true; },
     "print the script's results as TAP on standard output"},
    {"--timeout", "SECONDS", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) {
         o.timeoutGiven = true;
         return wholeNumber("--timeout", v, 1, kTimeoutMost, o.timeout, e);
     },
     "a script's run ends after SECONDS of the clock\n(default 600), as one that reached its limit"},
    {"--coverage", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--coverage", v, o.coverage, e); },
     "write LCOV line coverage of the game's sources: the\ninstructions run on each line of code (needs the\n"
     "debug file)"},
    {"--load-state", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--load-state", v, o.loadState, e); },
     "start from the machine a --save-state file holds (of\nthis image, at this depth); the frames count from 1"},
    {"--save-state", "FILE", true, false,
     [](std::string_view v, FrameOptions& o, std::string& e) { return fileName("--save-state", v, o.saveState, e); },
     "write the machine after the last frame, for\n--load-state"},
};
const size_t kFramesOptionCount = sizeof kFramesOptions / sizeof kFramesOptions[0];

std::string framesUsage() {
    std::string text =
        "usage: vopframes IMAGE [options]\n"
        "Runs the iNES image IMAGE for a number of frames without a window and\n"
        "writes frames as 256 x 240 RGB PNG files.\n"
        "\n";
    constexpr size_t kHelpColumn = 24;
    bool testing = false;
    for (const FramesOptionRow& row : kFramesOptions) {
        if (row.testing && !testing) {
            testing = true;
            text += "\nTesting (numbers are decimal, or hexadecimal after 0x or $; with a\n"
                    "debug file an address may be a label, label+N or label-N):\n";
        }
        std::string head = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
        head += head.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                               : "\n" + std::string(kHelpColumn, ' ');
        text += head;
        for (const char* c = row.help; *c; ++c) {
            text += *c;
            if (*c == '\n') text += std::string(kHelpColumn, ' ');
        }
        text += '\n';
    }
    text +=
        "\n"
        "The two machines (--machine):\n"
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
        "State files and --state's JSON say their machine; a state file of one\n"
        "machine is refused by the other.\n"
        "\n"
        "Output files are written whole or not at all: to a temporary beside each,\n"
        "renamed over it when complete. A link at a PREFIX name is refused, never\n"
        "followed; a name given to --gif, --trace or a dump may be a link, and the\n"
        "file it names is replaced. No output may be a file the run reads (the\n"
        "image, the debug file, the script or a module in its folder, --input,\n"
        "--load-state, --expect), also through a link or another name.\n"
        "\n"
        "A hang-up, an interrupt, a termination request or a broken pipe removes\n"
        "the run's temporaries and ends the tool by that signal (a shell's status\n"
        "is 128 plus its number); a kill -9 may leave a temporary behind.\n"
        "\n"
        "Exit status:\n"
        "  0  passed (result 0, or the --until-byte value), or the frames run\n"
        "  1  a failed result (the code is printed), a file not read or written, a\n"
        "     file that is no iNES image (in every run), a link at a PREFIX name,\n"
        "     or standard output lost\n"
        "  2  bad arguments, a bad input script, an unknown label, an output that\n"
        "     is a file the run reads, a script error, a script run of no tests,\n"
        "     or a script's picture refused\n"
        "  3  no result within the frames, or the CPU stuck on an unknown opcode\n"
        "     (a JAM opcode on the nes machine);\n"
        "     a script run that reached its limit (--frames, Lua's steps, --timeout)\n"
        "  4  the picture differs from --expect\n"
        "  5  a test run of an image whose header asks for another board than the\n"
        "     simplest (mapper 0, 16 or 32 KiB of program ROM, 8 KiB of character\n"
        "     ROM, or of RAM on the nes machine), or a file shorter than its header\n"
        "     says\n"
        "  N  the byte written to the --exit-port\n";
    return text;
}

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
        if (!row->read(value, options, error)) return false;
        options.testing = options.testing || row->testing;
    }
    if (options.image.empty()) {
        error = "no image given";
        return false;
    }
    if (!options.framesGiven && options.stops()) options.frames = kDefaultStopFrames;
    if (options.every > options.frames) {
        error = "--every " + std::to_string(options.every) + " writes no frame within " +
                std::to_string(options.frames) + " frames";
        return false;
    }
    if (options.toleranceGiven && options.expect.empty()) {
        error = "--tolerance goes with --expect";
        return false;
    }
    if (!options.inputScript.empty() && !options.presses.empty()) {
        error = "--press and --input do not go together: put the presses in the script";
        return false;
    }
    // A script runs its own frames: what belongs to the frame loop does not go with it.
    if (options.script.empty() &&
        (!options.filter.empty() || !options.junit.empty() || options.tap || options.timeoutGiven)) {
        error = std::string(!options.filter.empty()  ? "--filter"
                            : !options.junit.empty() ? "--junit"
                            : options.tap            ? "--tap"
                                                     : "--timeout") +
                " goes with --script";
        return false;
    }
    if (!options.script.empty()) {
        const std::pair<bool, const char*> loop[] = {
            {options.stops(), "a stop condition"}, {options.printPort.given(), "--print-port"},
            {!options.inputScript.empty(), "--input"}, {!options.presses.empty(), "--press"},
            {!options.expect.empty(), "--expect"}, {!options.gif.empty(), "--gif"}, {options.every != 0, "--every"},
            {options.hash, "--hash"}, {!options.trace.empty(), "--trace"}, {!options.dumpRam.empty(), "--dump-ram"},
            {!options.dumpMemory.empty(), "--dump-memory"}, {!options.state.empty(), "--state"},
            {!options.loadState.empty(), "--load-state"}, {!options.saveState.empty(), "--save-state"},
            {options.noPng, "--no-png"}};
        for (const auto& [given, what] : loop) {
            if (!given) continue;
            error = std::string(what) + " does not go with --script: a script runs its own frames and checks";
            return false;
        }
        if (!options.framesGiven) options.frames = kDefaultStopFrames;
    }
    if ((options.traceFirst || options.traceKeep) && options.trace.empty()) {
        error = std::string(options.traceKeep ? "--trace-last" : "--trace-frames") + " goes with --trace";
        return false;
    }
    if (options.update && options.expect.empty()) {
        error = "--update goes with --expect";
        return false;
    }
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
    } writers[] = {{options.state == "-", "--state -", "--state"},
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
                        options.printPort.given() || options.log || !options.state.empty() ||
                        !options.coverage.empty() || !options.saveState.empty();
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
