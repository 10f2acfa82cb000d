// Before the frames: the debug file, the input script and the reference
// picture, the machine's power-on with the tool's maps, and the run's own
// files opened. Everything that can be refused is, before a frame runs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DebugInfo;
struct FramesHook;
struct FramesRun;
struct GifFile;

// --dbg, or IMAGE's name with .dbg when that file is there. 0, or the exit
// code: a file that cannot be read is 1, one that is not a debug file 2.
int framesLoadDebugFile(FramesRun& run, DebugInfo& info, const std::vector<uint8_t>& image);
// The script and the reference. 0, or the exit code.
int framesLoadInputs(FramesRun& run);
// The machine from power-on, started the program's way with the tool's maps.
bool framesPowerOn(FramesRun& run, std::string& error);
// The machine started, and the run's own files opened (the trace, the GIF,
// the log). False when something could not be, said.
bool framesStart(FramesRun& run, FramesHook& hook, GifFile& gif);
