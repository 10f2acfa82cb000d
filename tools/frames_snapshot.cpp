#include "tools/frames_snapshot.h"

#include <string>

#include "tools/files/state_file.h"

int framesStatesPrepare(const FramesRun& run, const std::vector<uint8_t>& image, FramesStates& states) {
    const FrameOptions& o = *run.options;
    if (o.loadState.empty()) return 0;
    states.loaded = std::make_unique<MachineSnapshot>();
    const StateImage of{&o.image, image.data(), image.size()};
    std::string error;
    bool unreadable = false;
    if (!stateFileRead(o.loadState, of, *states.loaded, states.loadedFrame, error, unreadable)) {
        framesSay(error);
        return unreadable ? kExitFailed : kExitUsage;
    }
    // Pixels of one depth mean nothing at another.
    const uint16_t depth = states.loaded->display.depth;
    if (depth != o.depth) {
        framesSay("state file '" + o.loadState + "' was saved at depth " + std::to_string(depth) +
                  "; this run draws at depth " + std::to_string(o.depth) + " (give --depth " +
                  std::to_string(depth) + ")");
        return kExitUsage;
    }
    return 0;
}

bool framesStatesLoad(FramesRun& run, const FramesStates& states) {
    if (!states.loaded) return true;
    if (!snapshotRestore(*states.loaded)) {
        const std::string line = "the machine refused state file '" + run.options->loadState + "'";
        framesSay(line);
        framesRunFails(run, kExitFailed, line);
        return false;
    }
    framesSay("the machine from state file '" + run.options->loadState + "', saved after frame " +
              std::to_string(states.loadedFrame) + "; this run's frames count from 1");
    return true;
}

void framesStatesSave(FramesRun& run, const std::vector<uint8_t>& image, const FramesStates& states) {
    const FrameOptions& o = *run.options;
    if (o.saveState.empty()) return;
    auto snapshot = std::make_unique<MachineSnapshot>();
    std::string error;
    const StateImage of{&o.image, image.data(), image.size()};
    if (snapshotTake(*snapshot) &&
        stateFileWrite(o.saveState, *snapshot, states.loadedFrame + run.frame, of, error)) {
        run.written.push_back(o.saveState);
        return;
    }
    const std::string line = error.empty() ? "cannot write state file '" + o.saveState + "': no image held" : error;
    framesSay(line);
    framesRunFails(run, kExitFailed, line);
}
