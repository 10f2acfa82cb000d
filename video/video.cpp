#include "video/video.h"

#include "ppu/ppu.h"
#include "video/colour.h"

FrameTarget frameTarget = {nullptr, 0, 0};
RenderRoutines renderRoutines = {nullptr, nullptr, nullptr};
const DisplayOps* frameDisplay = nullptr;

void selectRenderRoutines(uint16_t depth, uint32_t hardwareFill) {
    switch (depth) {
        case 8: renderRoutines = {drawSprite8, drawTile8, fillBackdrop8}; break;
        case 16: renderRoutines = {drawSprite16, drawTile16, fillBackdrop16}; break;
        case 24:  // a 24-bit desktop gets a 32-bit frame surface
        case 32: renderRoutines = {drawSprite32, drawTile32, fillBackdrop32}; break;
        default: break;  // no routine set for this depth: the slots keep what they held
    }
    if (hardwareFill) renderRoutines.fillBackdrop = fillBackdropBlit;
}

uint8_t* frameLock(uint8_t fill) {
    if (fill && renderRoutines.fillBackdrop) renderRoutines.fillBackdrop();
    frameTarget.pixels = nullptr;
    if (!frameDisplay) return nullptr;
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!frameDisplay->lock(&pixels, &pitch)) return nullptr;
    frameTarget.pixels = pixels;
    frameTarget.pitch = pitch;
    return pixels;
}

void frameUnlock() {
    // The pointer is worthless once the surface is unlocked; dropping it
    // turns a stray draw after the unlock into a null write, not a silent one.
    frameTarget.pixels = nullptr;
    if (frameDisplay) frameDisplay->unlock();
}

void framePresent() {
    if (frameDisplay) frameDisplay->present();
}

bool frameTargetFits() {
    if (!frameTarget.pixels) return false;
    const int32_t bytes = bytesPerPixel(frameTarget.depth);
    if (!bytes) return false;
    // Lines narrower than a frame line would make the last pixels of one
    // line spill into the next, and those of line 239 past the surface.
    const int32_t stride = frameTarget.pitch / bytes;
    return stride >= 256 || stride <= -256;
}
