// vopframes: runs an image for a number of frames without a window, through
// the same frame sequence as the program, and writes frames as PNG pictures.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/files.h"
#include "driver/headless_start.h"
#include "input/input.h"
#include "tools/png_file.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kRunError = 1;

constexpr const char* kUsage =
    "usage: vopframes IMAGE [options]\n"
    "Runs the iNES image IMAGE for a number of frames without a window and\n"
    "writes frames as 256 x 240 RGB PNG files.\n"
    "\n"
    "  --frames N            frames to run (default 60)\n"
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
    "  --help                show this text\n";

struct Press {
    uint32_t first;
    uint32_t last;
    std::vector<uint8_t> keys;
};

struct Options {
    std::string image;
    uint32_t frames = 60;
    uint16_t depth = 32;
    uint32_t every = 0;  // 0: only the last frame
    std::string prefix = "frame";
    std::vector<Press> presses;
    bool hardwareFill = false;
    bool log = false;
    bool help = false;
};

// The buttons in read order, as kButtonKeys holds their keys.
constexpr const char* kButtonNames[8] = {"a", "b", "select", "start", "up", "down", "left", "right"};

bool parseCount(std::string_view text, uint32_t& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parsePress(std::string_view text, Press& press, std::string& error) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = "--press wants FRAMES:KEYS, as in 10-40:right,a";
        return false;
    }
    const std::string_view frames = text.substr(0, colon);
    const size_t dash = frames.find('-');
    const bool rangeOk =
        dash == std::string_view::npos
            ? parseCount(frames, press.first) && (press.last = press.first, true)
            : parseCount(frames.substr(0, dash), press.first) && parseCount(frames.substr(dash + 1), press.last);
    if (!rangeOk || press.first == 0 || press.last < press.first) {
        error = "bad frame range '" + std::string(frames) + "' in --press (frames count from 1)";
        return false;
    }
    std::string_view keys = text.substr(colon + 1);
    while (true) {
        const size_t comma = keys.find(',');
        const std::string_view name = keys.substr(0, comma);
        const uint8_t* found = nullptr;
        for (int button = 0; button < 8; ++button)
            if (name == kButtonNames[button]) found = &kButtonKeys[button];
        if (!found) {
            error =
                "unknown button '" + std::string(name) + "' in --press (a, b, select, start, up, down, left, right)";
            return false;
        }
        press.keys.push_back(*found);
        if (comma == std::string_view::npos) break;
        keys.remove_prefix(comma + 1);
    }
    return true;
}

bool parseArguments(int argc, char** argv, Options& options, std::string& error) {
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
        std::string_view v;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--frames") {
            if (!value(v)) return false;
            if (!parseCount(v, options.frames) || options.frames == 0) {
                error = "--frames wants a whole number of at least 1, not '" + std::string(v) + "'";
                return false;
            }
        } else if (arg == "--depth") {
            if (!value(v)) return false;
            uint32_t depth = 0;
            if (!parseCount(v, depth) || (depth != 8 && depth != 16 && depth != 24 && depth != 32)) {
                error = "--depth wants 8, 16, 24 or 32, not '" + std::string(v) + "'";
                return false;
            }
            options.depth = uint16_t(depth);
        } else if (arg == "--every") {
            if (!value(v)) return false;
            if (!parseCount(v, options.every) || options.every == 0) {
                error = "--every wants a whole number of at least 1, not '" + std::string(v) + "'";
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
            Press press;
            if (!parsePress(v, press, error)) return false;
            options.presses.push_back(press);
        } else if (arg == "--hardware-fill") {
            options.hardwareFill = true;
        } else if (arg == "--log") {
            options.log = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option '" + std::string(arg) + "'";
            return false;
        } else if (options.image.empty()) {
            options.image = arg;
        } else {
            error = "only one image, please ('" + options.image + "' and '" + std::string(arg) + "')";
            return false;
        }
    }
    if (options.help) return true;
    if (options.image.empty()) {
        error = "no image given";
        return false;
    }
    if (options.every > options.frames) {
        error = "--every " + std::to_string(options.every) + " writes no frame within " +
                std::to_string(options.frames) + " frames";
        return false;
    }
    return true;
}

std::string frameFileName(const std::string& prefix, uint32_t frame) {
    char number[16];
    std::snprintf(number, sizeof number, "%06u", frame);
    return prefix + "-" + number + ".png";
}

// The keyboard as the ports will see it during this frame.
void holdKeys(const std::vector<Press>& presses, uint32_t frame) {
    std::memset(keyState, 0, sizeof keyState);
    for (const Press& p : presses)
        if (frame >= p.first && frame <= p.last)
            for (uint8_t key : p.keys) keyState[key] = 0x80;
}

int run(const Options& options) {
    // Said before the load, which gives no reasons: a folder, a pipe or a
    // device is "not a regular file" (and is never waited on).
    int openError = 0;
    const int probe = fileOpenRegular(options.image.c_str(), O_RDONLY, &openError);
    if (probe < 0) {
        std::fprintf(stderr, "vopframes: cannot read image '%s': %s\n", options.image.c_str(),
                     fileErrorText(openError));
        return kRunError;
    }
    ::close(probe);
    errno = 0;
    if (!headlessLoad(options.image.c_str())) {
        std::fprintf(stderr, "vopframes: cannot read image '%s': %s\n", options.image.c_str(),
                     errno ? std::strerror(errno) : "not loaded");
        return kRunError;
    }
    if (!headlessStart(options.depth, options.hardwareFill ? 1 : 0)) {
        std::fprintf(stderr, "vopframes: no display at depth %u\n", unsigned(options.depth));
        headlessStop();
        return kRunError;
    }
    if (options.log) openLog();

    int status = 0;
    for (uint32_t frame = 1; frame <= options.frames && status == 0; ++frame) {
        holdKeys(options.presses, frame);
        emulateFrame();
        const bool wanted = options.every ? frame % options.every == 0 : frame == options.frames;
        if (!wanted) continue;
        const std::string name = frameFileName(options.prefix, frame);
        std::string error;
        if (writeFramePng(name, error)) {
            std::printf("%s\n", name.c_str());
        } else {
            std::fprintf(stderr, "vopframes: cannot write '%s': %s\n", name.c_str(), error.c_str());
            status = kRunError;
        }
    }

    closeLog();
    headlessStop();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "vopframes: %s\nTry 'vopframes --help'.\n", error.c_str());
        return kUsageError;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return run(options);
}
