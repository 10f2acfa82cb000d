// vopframes' image before the run: its bytes, and the board's verdict on
// its header.
#pragma once
#include <string>
#include <vector>

#include "tools/vopframes_options.h"

// Said before the load, which gives no reasons: a folder, a pipe or a
// device is "not a regular file" (and is never waited on). Also the bytes
// for the checks of the board and the debug file.
bool framesReadImage(const std::string& path, std::vector<uint8_t>& bytes);
// 0, or the exit code: 1 for a file that is no iNES image, in every run;
// 5 for an image made for another board in a testing run without
// --any-board (a plain run says so and goes on).
int framesBoardRefusal(const FrameOptions& o, const std::vector<uint8_t>& image);
