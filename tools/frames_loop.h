// The frame loop: each frame its buttons, the frame itself with the CPU's
// hook, the stop checks (the first end found ends the run), the frame's
// outputs, and the reset the image asked for.
#pragma once

struct FramesHook;
struct FramesRun;

void framesRunFrames(FramesRun& run, FramesHook& hook);
