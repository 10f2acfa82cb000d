// vopframes' command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/input_script.h"

// The exit codes, as --help and the README list them.
constexpr int kExitDone = 0;      // passed, or the frames run
constexpr int kExitFailed = 1;    // a failed result; also a file not read or written
constexpr int kExitUsage = 2;     // bad arguments or a bad input script
constexpr int kExitNoResult = 3;  // no result within the frames, or stuck on an unknown opcode
constexpr int kExitDiffers = 4;   // the picture differs from --expect
constexpr uint32_t kDefaultFrames = 60;
// With a stop condition and no --frames: five minutes of the console's time,
// a few seconds of ours. A test that has not ended by then has hung.
constexpr uint32_t kDefaultStopFrames = 18000;

struct ByteCondition {
    uint16_t address;
    uint8_t value;
};

struct FrameOptions {
    std::string image;
    uint32_t frames = kDefaultFrames;
    bool framesGiven = false;
    uint16_t depth = 32;
    uint32_t every = 0;  // 0: only the last frame
    std::string prefix = "frame";
    InputScript presses;  // --press, port 1's mask (both ports read the keyboard)
    bool hardwareFill = false;
    bool log = false;
    bool help = false;

    bool untilStatus = false;
    std::vector<ByteCondition> untilBytes;
    int32_t printPort = -1;  // an address, or -1
    int32_t exitPort = -1;
    std::string inputScript;
    std::string expect;
    uint64_t tolerance = 0;
    bool hash = false;
    bool noPng = false;
    std::string gif;
    std::string dumpRam;
    std::string dumpMemory;
    std::string trace;

    bool stops() const { return untilStatus || !untilBytes.empty() || exitPort >= 0; }
    // Any of the testing options: without one the tool behaves as it always did.
    bool testing() const {
        return stops() || printPort >= 0 || !inputScript.empty() || !expect.empty() || hash || noPng || !gif.empty() ||
               !dumpRam.empty() || !dumpMemory.empty() || !trace.empty();
    }
};

extern const char* const kFramesUsage;

// False with the reason (naming the option) in error.
bool framesParseArguments(int argc, char** argv, FrameOptions& options, std::string& error);
