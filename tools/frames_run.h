// One run of vopframes, as its steps share it: the frame loop runs the
// frame, then the stop checks (the first end found ends the run), then the
// outputs of the frame; after the loop the outputs of the run's end.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/input_script.h"
#include "tools/files/picture.h"
#include "tools/vopframes_options.h"

struct DebugInfo;
struct TraceCompare;
struct GifFile;
struct OutputFile;

// ---- standard output and standard error (frames_console.cpp)

// Standard output holds what the image prints; every write is checked, so
// that text lost (a full disk) is an error and not a pass.
void framesOut(const void* data, size_t size);
// After the last write: the errno of what was lost, or 0.
int framesOutClose();
// A line of the tool's own on standard error, "vopframes: ...".
void framesSay(const std::string& message);
// Each line of message so, "vopframes: " before each.
void framesSayLines(const std::string& message);
// The progress line on a terminal, for runs with a testing option.
void framesProgressStart(bool shown);
void framesProgress(uint32_t frame, uint32_t limit);
void framesProgressClear();

// ---- the run

struct FramesStuck {
    bool on = false;
    uint16_t pc = 0;
    uint8_t opcode = 0;
    uint32_t since = 0;  // the first frame that ended on it
    uint32_t frames = 0;
    bool told = false;  // said by the end of the run
};

// A file the run reads. No output of the run may be one: the input would
// be lost, or the next run would read what this one wrote.
struct FramesInput {
    std::string what;  // "the image", "the --expect picture", ...
    std::string name;  // as given
    struct stat file;
};

constexpr const char* kExpectInput = "the --expect picture";

// How a stop check ended the run. An early end is one before the frames
// ran out, whose frame is written whatever --every says.
struct FramesEnd {
    int code;
    const char* kind;     // as FramesRun::endKind
    std::string message;  // a line, or lines
    bool early = true;
    bool toldStuck = false;  // the message says where the CPU is stuck
};

struct FramesRun {
    const FrameOptions* options = nullptr;
    const DebugInfo* debug = nullptr;  // null without a debug file
    InputScript script;
    Picture reference;
    std::string referenceMissing;  // why there is none to compare with, or empty
    std::vector<FramesInput> inputs;  // the files read that are there
    GifFile* gif = nullptr;

    uint32_t frame = 0;  // the frame just run, counted from 1
    bool last = false;   // it is the run's last
    bool ended = false;  // a stop check ended the run at it
    int status = kExitDone;
    bool fileFailed = false;  // an output of a frame could not be written
    std::string gifFailure;   // the line that said the GIF failed during the frames
    FramesStuck stuck;
    uint32_t resetAt = 0;    // the frame after which the asked-for reset comes, or 0
    bool resetArmed = true;  // the status has left $81 since the last reset
    bool exitRequested = false;
    uint8_t exitValue = 0;
    uint32_t exitAddress = 0;
    // The instruction that wrote the exit port, for its label and line:
    // noted only with a debug file, where the hook runs for every
    // instruction and keeps its address in instructionAt.
    const uint16_t* instructionAt = nullptr;
    int32_t exitWriter = -1;
    Picture lastWritten;  // the last frame written, for --expect
    uint32_t lastWrittenFrame = 0;
    // What the state file tells of the end: how the run ended ("frames",
    // "result", "exit port", "byte", "stuck", "limit", "trace", "error"), the line
    // that said so, the result and text of the status convention when one
    // was read, and every file written, in order.
    const char* endKind = "frames";
    std::string endMessage;
    int result = -1;
    std::string resultText;
    std::vector<std::string> written;
    // How many instructions began at each address in the last frame, when
    // the run could end there without a result; else empty.
    std::vector<uint32_t> hot;
    const TraceCompare* traceCompare = nullptr;  // --trace-compare's, as the frames go
};

// ---- stop checks (frames_checks.cpp): each looks at the frame just run

struct FramesCheck {
    bool (*wanted)(const FrameOptions& options);
    std::optional<FramesEnd> (*check)(FramesRun& run);
};
extern const FramesCheck kFramesChecks[];
extern const size_t kFramesCheckCount;
// Notes the unknown opcode the CPU sits on at the frame's end, if any.
void framesNoteStuck(FramesRun& run);
// "the CPU stopped at the unknown opcode $02 at $8004 (reset, game.s:12) in
// frame 3 and stayed there 58 frames".
std::string framesStuckText(const FramesRun& run);
// Where a CPU that ran the last frame without a result spent it: the
// hottest addresses with their share, instruction, label and source line.
std::string framesHotText(const FramesRun& run);
// "$8004" with its label and source line when the debug file knows them.
std::string framesAddressText(const FramesRun& run, uint16_t address);

// ---- outputs (frames_outputs.cpp)

std::string framesFileName(const std::string& prefix, uint32_t frame, const char* suffix = ".png");
// Notes name as an input of the run, when there is a file of that name.
void framesNoteInput(FramesRun& run, const char* what, const std::string& name);
// The input that name is (after links: the same device and inode), or null.
const FramesInput* framesInputAt(const FramesRun& run, const std::string& name);
// The names known before the run that are an input of it: said, and false.
bool framesOutputsSpareInputs(const FramesRun& run);
// The pictures of the frame just run: the GIF's, the PNG, the hash, the one
// kept for --expect. False when the run must stop (an output failed).
bool framesFrameOutputs(FramesRun& run);
// A file of the run's from memory, through the output helper (a name given
// on the command line): listed as written, or said as "cannot write OPTION
// file 'PATH': ..." and, for a run that passed, a failure.
bool framesWriteFile(FramesRun& run, const char* option, const std::string& path, const void* data, size_t size);
// The failure half of that, for a file written some other way.
void framesFileFailed(FramesRun& run, const char* option, const std::string& path, const std::string& error);
// A failure of the tool's own (an output, the reset asked for), said in
// line: a run that had passed ends in it, with code, as "error" with that
// line; a run that failed already keeps its end and its code.
void framesRunFails(FramesRun& run, int code, const std::string& line);
// After the loop: the comparison with --expect, the dumps, the GIF and the
// log. Files that fail turn a run that passed into a failure.
void framesEndOutputs(FramesRun& run);
