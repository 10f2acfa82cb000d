// The console's picture, drawn as its PPU draws it: the background fetched
// through v tile by tile, at the fetches' dots, into the pixels fine X
// selects; sprites evaluated into eight slots a line and fetched for the
// next; sprite-0 hit and the overflow flag at their dots; the left-column
// masks, greyscale and colour emphasis of $2001 at the pixel. The console's
// PPU (ppu/console_ppu.cpp) hands it runs of dots between register accesses;
// a run gives the same picture as its dots one by one. Rules follow the
// nesdev wiki's "PPU rendering", "PPU scrolling", "PPU sprite evaluation",
// "PPU OAM", "PPU palettes", "PPU registers" and "NTSC video" pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct ConsolePpuState;

// v stepped as rendering steps it: coarse X (with the horizontal name table
// at its wrap) and Y (fine Y into coarse Y, row 29 into the other table).
void consolePictureIncrementX(ConsolePpuState& s);
void consolePictureIncrementY(ConsolePpuState& s);

// Dots [from, to) of a line with rendering on: line 0-239 or the pre-render
// line 261. Does the fetches, v's increments and copies, the evaluation and
// sprite fetches for the next line, and the pixels; `lineDot` is the line's
// dot 0 on the PPU's clock (for the flags' dots in the state).
void consolePictureRender(ConsolePpuState& s, int32_t line, int32_t from, int32_t to, int64_t lineDot);
// Dots [from, to) of a visible line with rendering off: the backdrop, or the
// palette entry v points at while it points into the palette.
void consolePictureBlank(const ConsolePpuState& s, int32_t line, int32_t from, int32_t to);
// A new frame begins (the pre-render line): no sprites on line 0.
void consolePictureFrameStart();
// The frame's picture into the frame surface at its depth, and shown. A
// failed lock or no display loses the picture, not the machine's state.
void consolePicturePresent();

// What a look without effects (a peek, the position) runs and then undoes:
// the state of the lines being drawn, kept and put back.
void consolePictureSave();
void consolePictureRestore();

// For a snapshot taken inside a frame: the drawn lines' state and the rows
// drawn so far, as bytes (storage kept from one save to the next). A load
// of bytes of another size changes nothing and is false.
void consolePictureSaveTo(std::vector<uint8_t>* out);
bool consolePictureLoadFrom(const std::vector<uint8_t>& in);
size_t consolePictureStateBytes();

// The console's colour n (0-63) under the emphasis bits e (0-7, $2001's
// bits 5-7) as 0xRRGGBB.
uint32_t consoleColourRgb(uint8_t n, uint8_t e);
