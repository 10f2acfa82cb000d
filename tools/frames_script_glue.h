// A test script's run in place of the frame loop: the machine the script
// drives (power-on, frames, buttons), a watch on the wall clock for what
// the script's own limits cannot end, and the reports.
#pragma once

struct FramesHook;
struct FramesRun;

// The script's exit code, its reports written.
int framesRunScript(FramesRun& run, FramesHook& hook);
