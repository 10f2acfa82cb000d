// The display side of a frame: the locked frame surface the renderers draw
// into, the per-depth routine slots, and the lock/unlock/present interface
// that every display (the memory display, the window display) implements.
// No renderer knows which display it draws into.
#pragma once
#include <cstdint>

struct FrameTarget {
    uint8_t* pixels;  // valid only between frameLock and frameUnlock; null after a failed lock
    int32_t pitch;    // bytes from one line to the next
    uint16_t depth;   // 8, 16, 24 or 32; 24 is served by a 32-bit surface
};
extern FrameTarget frameTarget;

// The picture of one frame.
constexpr int32_t kFrameWidth = 256;
constexpr int32_t kFrameHeight = 240;

// What one pixel of a frame surface takes at a depth: 24 is served by a
// 32-bit surface, and a depth no routine set serves gives 0.
constexpr int32_t bytesPerPixel(int32_t depth) {
    switch (depth) {
        case 8: return 1;
        case 16: return 2;
        case 24:
        case 32: return 4;
        default: return 0;
    }
}

using DrawSpriteRoutine = void (*)(uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes, uint16_t plane,
                                   uint8_t pass);
using DrawTileRoutine = void (*)(uint8_t code, uint8_t nameTable, uint8_t row, uint8_t column, uint8_t tile);
using FillBackdropRoutine = void (*)();

struct RenderRoutines {
    DrawSpriteRoutine drawSprite;
    DrawTileRoutine drawTile;
    FillBackdropRoutine fillBackdrop;
};
extern RenderRoutines renderRoutines;

// What a display offers: its frame surface locked and unlocked, showing it,
// and filling it with one pixel value in "hardware".
struct DisplayOps {
    bool (*lock)(uint8_t** pixels, int32_t* pitch);
    void (*unlock)();
    void (*present)();
    void (*colourFill)(uint32_t pixel);
};
// The display set up now; null when there is none.
extern const DisplayOps* frameDisplay;

// Fills the routine slots for a depth (8; 16; 24 and 32 share the 32-bit
// set); any other depth leaves them as they are. hardwareFill puts
// fillBackdropBlit in the fill slot.
void selectRenderRoutines(uint16_t depth, uint32_t hardwareFill);

// Runs the fill slot first when fill is non-zero. Returns frameTarget.pixels,
// null when there is no display or the lock failed: then nothing may be drawn.
uint8_t* frameLock(uint8_t fill);
void frameUnlock();
// True while frameTarget is a locked surface of a known depth whose lines
// hold the 256 pixels of a frame line; nothing may be drawn otherwise.
bool frameTargetFits();
void framePresent();
