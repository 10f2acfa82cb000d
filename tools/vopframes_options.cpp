#include "tools/vopframes_options.h"

#include <charconv>
#include <string_view>

#include "tools/message_text.h"

const char* const kFramesUsage =
    "usage: vopframes IMAGE [options]\n"
    "Runs the iNES image IMAGE for a number of frames without a window and\n"
    "writes frames as 256 x 240 RGB PNG files.\n"
    "\n"
    "  --frames N            frames to run (default 60; 18000 with --until-status,\n"
    "                        --until-byte or --exit-port)\n"
    "  --depth D             frame surface depth: 8, 16, 24 or 32 (default 32)\n"
    "  --every N             write every N-th frame instead of only the last\n"
    "  --out PREFIX          output names PREFIX-NNNNNN.png, NNNNNN the frame\n"
    "                        number counted from 1 (default \"frame\")\n"
    "  --press FRAMES:KEYS   hold controller buttons during frames; FRAMES is\n"
    "                        N or FIRST-LAST, KEYS a comma list of a, b, select,\n"
    "                        start, up, down, left, right (may be repeated)\n"
    "  --hardware-fill       clear the backdrop through the display's colour fill\n"
    "  --log                 write the scroll-split log Log.txt in the current\n"
    "                        directory (not written otherwise)\n"
    "  --help                show this text\n"
    "\n"
    "Testing (numbers are decimal, or hexadecimal after 0x or $):\n"
    "  --until-status        stop at the test result the image leaves at $6000:\n"
    "                        $80 running, $81 reset wanted, any other value the\n"
    "                        result (0 passed), counted only while $6001-$6003\n"
    "                        hold DE B0 61; prints the text at $6004\n"
    "  --until-byte ADDR=V   stop when the byte at ADDR is V at a frame's end\n"
    "                        (may be repeated)\n"
    "  --print-port ADDR     bytes the image writes to ADDR go to standard output\n"
    "  --exit-port ADDR      a byte the image writes to ADDR ends the run, at the\n"
    "                        frame's end, with that byte as the exit code\n"
    "  --input FILE          buttons of both controllers from a script, a line per\n"
    "                        frame range: '200-260 1:right,a 2:left', '# ...'\n"
    "  --expect PNG          compare the last written frame with PNG; on a\n"
    "                        difference write PREFIX-NNNNNN-diff.png (changes in\n"
    "                        magenta) and exit 4\n"
    "  --tolerance N         allow up to N differing pixels (with --expect)\n"
    "  --hash                print the CRC-32 (zlib's) of each written frame's RGB\n"
    "                        bytes: 'frame N crc32 XXXXXXXX'\n"
    "  --no-png              write no PNG frames (--hash, --gif, --expect still work)\n"
    "  --gif FILE            write the frames (every frame, or every --every) as\n"
    "                        an animated GIF; a picture shows 2/100 s, or with\n"
    "                        --every N N/60 s rounded to hundredths\n"
    "  --dump-ram FILE       write $0000-$07FF at the end\n"
    "  --dump-memory FILE    write all 64 KiB as reads would see them, at the end\n"
    "  --trace FILE          write one line per instruction run (FILE may be a\n"
    "                        pipe or a device, which gets the lines as they come)\n"
    "\n"
    "Output files are written whole or not at all: to a temporary beside each,\n"
    "renamed over it when complete. A link at a PREFIX name is refused, never\n"
    "followed; a name given to --gif, --trace or a dump may be a link, and the\n"
    "file it names is replaced.\n"
    "\n"
    "Exit status:\n"
    "  0  passed (result 0, or the --until-byte value), or the frames run\n"
    "  1  a failed result (the code is printed), a file not read or written, a\n"
    "     link at a PREFIX name, or standard output lost\n"
    "  2  bad arguments, a bad input script, or an output that is the --expect\n"
    "     picture\n"
    "  3  no result within the frames, or the CPU stuck on an unknown opcode\n"
    "  4  the picture differs from --expect\n"
    "  N  the byte written to the --exit-port\n";

namespace {

bool parseCount(std::string_view text, uint32_t& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Decimal, or hexadecimal after "0x" or "$", up to max.
bool parseNumber(std::string_view text, uint32_t max, uint32_t& out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    } else if (text.size() > 1 && text[0] == '$') {
        text.remove_prefix(1);
        base = 16;
    }
    if (text.empty()) return false;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || value > max) return false;
    out = uint32_t(value);
    return true;
}

bool parsePress(std::string_view text, InputRange& press, std::string& error) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = "--press wants FRAMES:KEYS, as in 10-40:right,a";
        return false;
    }
    const std::string_view frames = text.substr(0, colon);
    if (!inputParseFrames(frames, press.first, press.last)) {
        error = "bad frame range " + messageQuoted(frames) + " in --press (frames count from 1)";
        return false;
    }
    std::string reason;
    if (!inputParseButtons(text.substr(colon + 1), press.buttons[0], reason)) {
        error = "--press " + messageQuoted(text) + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace

bool framesParseArguments(int argc, char** argv, FrameOptions& options, std::string& error) {
    bool toleranceGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        // A file name option: a value that is not empty.
        auto fileValue = [&](std::string& out) {
            std::string_view v;
            if (!value(v)) return false;
            if (v.empty()) {
                error = std::string(arg) + " wants a file name";
                return false;
            }
            out = v;
            return true;
        };
        auto addressValue = [&](int32_t& out) {
            std::string_view v;
            if (!value(v)) return false;
            uint32_t address = 0;
            if (!parseNumber(v, 0xFFFF, address)) {
                error = std::string(arg) + " wants an address from 0 to 0xFFFF, not " + messageQuoted(v);
                return false;
            }
            out = int32_t(address);
            return true;
        };
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            if (!parseCount(v, options.frames) || options.frames == 0) {
                error = "--frames wants a whole number of at least 1, not " + messageQuoted(v);
                return false;
            }
            options.framesGiven = true;
        } else if (arg == "--depth") {
            if (!value(v)) return false;
            uint32_t depth = 0;
            if (!parseCount(v, depth) || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
                error = "--depth wants 8, 16, 24 or 32, not " + messageQuoted(v);
                return false;
            }
            options.depth = uint16_t(depth);
        } else if (arg == "--every") {
            if (!value(v)) return false;
            if (!parseCount(v, options.every) || options.every == 0) {
                error = "--every wants a whole number of at least 1, not " + messageQuoted(v);
                return false;
            }
        } else if (arg == "--out") {
            if (!value(v)) return false;
            if (v.empty()) {
                error = "--out wants a non-empty prefix";
                return false;
            }
            options.prefix = v;
        } else if (arg == "--press") {
            if (!value(v)) return false;
            InputRange press;
            if (!parsePress(v, press, error)) return false;
            options.presses.push_back(press);
        } else if (arg == "--hardware-fill") {
            options.hardwareFill = true;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg == "--until-status") {
            options.untilStatus = true;
        } else if (arg == "--until-byte") {
            if (!value(v)) return false;
            const size_t eq = v.find('=');
            uint32_t address = 0, byte = 0;
            if (eq == std::string_view::npos || !parseNumber(v.substr(0, eq), 0xFFFF, address) ||
                !parseNumber(v.substr(eq + 1), 0xFF, byte)) {
                error = "--until-byte wants ADDR=VALUE, an address up to 0xFFFF and a byte, as in 0x00F0=1, not " +
                        messageQuoted(v);
                return false;
            }
            options.untilBytes.push_back({uint16_t(address), uint8_t(byte)});
        } else if (arg == "--print-port") {
            if (!addressValue(options.printPort)) return false;
        } else if (arg == "--exit-port") {
            if (!addressValue(options.exitPort)) return false;
        } else if (arg == "--input") {
            if (!fileValue(options.inputScript)) return false;
        } else if (arg == "--expect") {
            if (!fileValue(options.expect)) return false;
        } else if (arg == "--tolerance") {
            if (!value(v)) return false;
            uint32_t tolerance = 0;
            if (!parseCount(v, tolerance)) {
                error = "--tolerance wants a number of pixels, not " + messageQuoted(v);
                return false;
            }
            options.tolerance = tolerance;
            toleranceGiven = true;
        } else if (arg == "--hash") {
            options.hash = true;
        } else if (arg == "--no-png") {
            options.noPng = true;
        } else if (arg == "--gif") {
            if (!fileValue(options.gif)) return false;
        } else if (arg == "--dump-ram") {
            if (!fileValue(options.dumpRam)) return false;
        } else if (arg == "--dump-memory") {
            if (!fileValue(options.dumpMemory)) return false;
        } else if (arg == "--trace") {
            if (!fileValue(options.trace)) return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + messageQuoted(arg);
            return false;
        } else if (options.image.empty()) {
            options.image = arg;
        } else {
            error = "only one image, please (" + messageQuoted(options.image) + " and " + messageQuoted(arg) + ")";
            return false;
        }
    }
    if (options.help) return true;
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
    if (toleranceGiven && options.expect.empty()) {
        error = "--tolerance goes with --expect";
        return false;
    }
    if (!options.inputScript.empty() && !options.presses.empty()) {
        error = "--press and --input do not go together: put the presses in the script";
        return false;
    }
    if (options.printPort >= 0 && options.printPort == options.exitPort) {
        error = "--print-port and --exit-port name the same address";
        return false;
    }
    return true;
}
