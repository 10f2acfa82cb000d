// The outcome of a vopframes run as data (--state): the frame, the CPU, the PPU,
// the controller ports, how the run ended and the files it wrote, as JSON a
// script reads with a JSON tool instead of parsing the tool's lines.
#pragma once
#include <string>

#include "tools/frames_run.h"

// The version of the outcome's layout, the "version" key: it grows when a key
// changes its meaning or goes.
constexpr int kFramesOutcomeVersion = 1;

// The JSON text of the run as it stands, with a line end.
std::string framesOutcomeText(const FramesRun& run);
// Writes it to the --state file (see framesWriteFile), or to standard
// output for "-".
void framesWriteOutcome(FramesRun& run);
