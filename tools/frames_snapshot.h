// vopframes' --load-state and --save-state: a run that starts from a saved
// machine, and the machine after a run's last frame kept for another.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/snapshot.h"
#include "tools/frames_run.h"

struct FramesStates {
    std::unique_ptr<MachineSnapshot> loaded;  // --load-state, read before the start
    uint32_t loadedFrame = 0;                 // the frames run before it was saved
};

// Before the start: --load-state is read and checked against the image and
// the run's depth (--save-state is kept from the --expect picture with the
// other outputs).
// 0, or the exit code: 1 for a file that cannot be read, 2 for one refused.
int framesStatesPrepare(const FramesRun& run, const std::vector<uint8_t>& image, FramesStates& states);
// After the start, before the first frame: the machine the file holds.
// False (said) only when the machine refuses it.
bool framesStatesLoad(FramesRun& run, const FramesStates& states);
// After the last frame: the machine into --save-state, counted as saved
// after the frames of the loaded state and of this run. A file that cannot
// be written turns a run that passed into a failure.
void framesStatesSave(FramesRun& run, const std::vector<uint8_t>& image, const FramesStates& states);
