// A display whose frame surface is plain memory: what the tests, the frame
// tool and the benchmarks draw into. Its pitch is wider than a line on
// purpose, so that pitch mistakes show.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Sets up a 256 x 240 frame surface of the depth (8, 16, 24 or 32; 24 is a
// 32-bit surface behind the scenes), installs the routine set for it and
// makes it the frameDisplay. Returns false for a depth it cannot serve.
bool memoryDisplayOpen(uint16_t depth, uint32_t hardwareFill = 0);
void memoryDisplayClose();

// The frame as last presented (a copy taken by framePresent), with the
// surface's pitch; null before the first present.
const uint8_t* memoryDisplayPresented();
int32_t memoryDisplayPitch();
uint32_t memoryDisplayPresentCount();
// The presented pixel at (x, y) as 0xRRGGBB, decoded for the depth.
uint32_t memoryDisplayRgb(int x, int y);
// The whole presented frame as 0xRRGGBB pixels, 256 a line, 240 lines from
// the top; empty before the first present.
std::vector<uint32_t> memoryDisplayPresentedRgb();
// The same into `pixels`, which keeps its storage from call to call.
void memoryDisplayPresentedRgb(std::vector<uint32_t>* pixels);
// The 0xRRGGBB that a pixel of palette-RAM byte b shows as on the open
// display (its depth's pixel, decoded as above); 0 with no display.
uint32_t memoryDisplayColourOf(uint8_t b);
// The live surface (what is drawn now, before presenting).
const uint8_t* memoryDisplaySurface();
// True while nothing was written outside the 256 x 240 frame area of each
// line: bytes before and after the surface, and at 16 and 32 bits the bytes
// past each line's 256 pixels. At 8 bits those belong to the surface (the
// backdrop fill clears whole lines up to the pitch). False with no display.
bool memoryDisplayGuardsIntact();
// The surface is locked now.
bool memoryDisplayLocked();
// While set, every lock fails, as a lost or busy surface's would.
void memoryDisplayFailLocks(bool fail);

// The display's part of a machine snapshot: the live surface (a split draws
// into it mid-frame, and the backdrop fill waits in it between frames) and
// the presented frame, 256 pixels a line at the depth, 240 lines each.
struct MemoryDisplayFrames {
    uint16_t depth = 0;  // 0: taken with no display open
    uint32_t presentCount = 0;
    std::vector<uint8_t> surface;
    std::vector<uint8_t> presented;
};
// Bytes of each of the two pictures at a depth; 0 for one it cannot serve.
size_t memoryDisplayFrameBytes(uint16_t depth);
// Into out, keeping its storage; depth 0 and no pictures with no display.
void memoryDisplaySave(MemoryDisplayFrames& out);
// False, and nothing changes, unless the open display has the frames' depth
// and both pictures are of its size.
bool memoryDisplayLoad(const MemoryDisplayFrames& in);
