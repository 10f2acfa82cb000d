// Animated GIF files of frames, written as they come (giflib), with one
// global colour table: a frame never holds more than the colours of the
// master palette, so the table is known before the first frame.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/files/output_file.h"

struct GifFileType;

// Not to be moved while open: giflib writes through a pointer to out.
struct GifFile {
    GifFileType* gif = nullptr;
    OutputFile out;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> palette;                // 0xRRGGBB by index
    std::unordered_map<uint32_t, uint8_t> index;  // colour to table index
    std::vector<uint8_t> previous;                // the last frame's indices
    std::vector<uint8_t> pixels;                  // this frame's indices
    uint32_t frames = 0;
};

// Creates path, a name given by the user (tools/files/output_file.h: a link leads
// to the file replaced, only a regular file is), for pictures of the size,
// with palette (1 to 256 colours) as the global table, played in a loop.
bool gifFileOpen(GifFile& file, const std::string& path, int width, int height, const std::vector<uint32_t>& palette,
                 std::string& error);
// One picture of 0xRRGGBB pixels, shown for delay hundredths of a second. A
// colour not in the palette takes its nearest entry. Only the rectangle that
// changed since the picture before is stored, on top of it.
bool gifFileAdd(GifFile& file, const uint32_t* rgb, uint16_t delay, std::string& error);
// Ends the file. True when everything reached it; a file not written whole
// leaves the old one or none.
bool gifFileClose(GifFile& file, std::string& error);

// The delay of a picture that stands for step console frames (a console
// frame is 1/60 s), the picture being console frame number frame. Delays are
// whole hundredths: with step 1 each picture gets 2 (the shortest delay that
// players show as written; they stretch 0 and 1 to a tenth of a second), so
// such a GIF plays at 50 frames a second. With a longer step each delay is
// the rounded console time up to the next picture minus that up to this one,
// so that the total never drifts more than half a hundredth from the console.
uint16_t gifDelay(uint32_t frame, uint32_t step);
