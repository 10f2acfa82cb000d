#include "video/memory_display.h"

#include <cstring>
#include <utility>
#include <vector>

#include "video/colour.h"
#include "video/video.h"

namespace {

// Bytes past each line's 256 pixels. A multiple of 8 keeps every line
// aligned for 32-bit pixels.
constexpr int32_t kPitchSlack = 40;
// Bytes before the first line and after the last one.
constexpr size_t kGuardBytes = 64;

struct MemoryDisplay {
    bool open = false;
    uint16_t depth = 0;
    int bytesPerPixel = 0;
    int32_t pitch = 0;
    std::vector<uint8_t> buffer;  // guard, 240 lines of pitch bytes, guard
    std::vector<uint8_t> presented;
    uint32_t presentCount = 0;
    bool locked = false;
    bool failLocks = false;
};
MemoryDisplay display;

// The buffers of a closed display, by bytes per pixel, for the next open of
// that size: the fuzz target opens a display per input, and fresh quarter
// megabytes cost page faults. One pair per size, so that each buffer is
// exactly as long as its surface and a sanitizer still sees a write past it.
struct Storage {
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> presented;
};
Storage kept[5];

uint8_t* surface() { return display.buffer.data() + kGuardBytes; }
size_t surfaceBytes() { return size_t(kFrameHeight) * size_t(display.pitch); }

// Changes from byte to byte, so that a fill with any one value shows.
uint8_t guardByte(size_t offset) { return uint8_t(offset * 151 + 0x5B); }

// Calls visit(offset) for every byte where nothing may write: the bytes
// before and after the surface, and at 16 and 32 bits the columns past each
// line's 256 pixels. At 8 bits those columns belong to the surface, since
// the backdrop fill clears every byte up to the pitch, as on a back buffer
// wider than the picture. Only these bytes are visited, a few thousand of
// the quarter megabyte: the fuzz target opens and checks a display per input.
template <typename Visit>
bool eachGuard(Visit visit) {
    const size_t end = kGuardBytes + surfaceBytes();
    for (size_t i = 0; i < kGuardBytes; ++i)
        if (!visit(i) || !visit(end + i)) return false;
    if (display.bytesPerPixel == 1) return true;
    const size_t lineBytes = size_t(kFrameWidth * display.bytesPerPixel);
    for (size_t line = kGuardBytes; line < end; line += size_t(display.pitch))
        for (size_t i = line + lineBytes; i < line + size_t(display.pitch); ++i)
            if (!visit(i)) return false;
    return true;
}

bool lock(uint8_t** pixels, int32_t* pitch) {
    // A surface is locked once at a time; a second lock before the unlock
    // fails as a busy surface would.
    if (!display.open || display.locked || display.failLocks) return false;
    display.locked = true;
    *pixels = surface();
    *pitch = display.pitch;
    return true;
}

void unlock() { display.locked = false; }

// A locked surface is busy: it cannot be shown or filled, and that frame
// simply is not shown (the window display's blit behaves the same).
void present() {
    if (!display.open || display.locked) return;
    std::memcpy(display.presented.data(), surface(), surfaceBytes());
    ++display.presentCount;
}

void colourFill(uint32_t pixel) {
    if (!display.open || display.locked) return;
    // One line pixel by pixel, the others copied from it.
    uint8_t* first = surface();
    for (int x = 0; x < kFrameWidth; ++x) {
        switch (display.bytesPerPixel) {
            case 1: first[x] = uint8_t(pixel); break;
            case 2: {
                const uint16_t v = uint16_t(pixel);
                std::memcpy(first + x * 2, &v, 2);
                break;
            }
            default: std::memcpy(first + x * 4, &pixel, 4); break;
        }
    }
    const size_t lineBytes = size_t(kFrameWidth) * size_t(display.bytesPerPixel);
    for (int y = 1; y < kFrameHeight; ++y) std::memcpy(first + size_t(y) * size_t(display.pitch), first, lineBytes);
}

const DisplayOps kMemoryDisplayOps = {lock, unlock, present, colourFill};

// 5 or 6 bits widened to 8 by repeating the top bits, so full intensity stays 0xFF.
uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t widen6(uint32_t v) { return (v << 2) | (v >> 4); }

}  // namespace

bool memoryDisplayOpen(uint16_t depth, uint32_t hardwareFill) {
    // 24 is a 32-bit surface, as the 32-bit routines write four bytes; a
    // depth no routine set serves leaves the display as it was.
    const int bytes = bytesPerPixel(depth);
    if (!bytes) return false;
    memoryDisplayClose();
    display.open = true;
    display.depth = depth;
    display.bytesPerPixel = bytes;
    display.pitch = kFrameWidth * bytes + kPitchSlack;
    display.buffer = std::move(kept[bytes].buffer);
    display.presented = std::move(kept[bytes].presented);
    display.buffer.assign(kGuardBytes + surfaceBytes() + kGuardBytes, 0);
    eachGuard([](size_t i) {
        display.buffer[i] = guardByte(i);
        return true;
    });
    // At 8 bits the columns past 255 are surface, but they start out patterned
    // too, so that a fill that stops at column 255 shows.
    if (bytes == 1)
        for (size_t line = kGuardBytes; line < kGuardBytes + surfaceBytes(); line += size_t(display.pitch))
            for (size_t i = line + kFrameWidth; i < line + size_t(display.pitch); ++i) display.buffer[i] = guardByte(i);
    display.presented.assign(surfaceBytes(), 0);
    display.presentCount = 0;
    display.locked = false;
    display.failLocks = false;

    frameTarget.depth = depth;
    frameTarget.pixels = nullptr;
    frameTarget.pitch = display.pitch;
    selectRenderRoutines(depth, hardwareFill);
    if (depth == 8) buildHardwarePalette();
    frameDisplay = &kMemoryDisplayOps;
    return true;
}

void memoryDisplayClose() {
    if (frameDisplay == &kMemoryDisplayOps) {
        frameDisplay = nullptr;
        frameTarget.pixels = nullptr;
    }
    if (display.bytesPerPixel) {
        kept[display.bytesPerPixel].buffer = std::move(display.buffer);
        kept[display.bytesPerPixel].presented = std::move(display.presented);
    }
    display = MemoryDisplay{};
}

const uint8_t* memoryDisplayPresented() {
    return display.open && display.presentCount ? display.presented.data() : nullptr;
}

int32_t memoryDisplayPitch() { return display.pitch; }

uint32_t memoryDisplayPresentCount() { return display.presentCount; }

namespace {

// A stored pixel of the given size as 0xRRGGBB; the one decoding every read uses.
template <int Bytes>
uint32_t decodeAs(const uint8_t* p) {
    if constexpr (Bytes == 1) {
        return paletteEntryRgb(hardwarePalette[*p]);
    } else if constexpr (Bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return widen5(v >> 11) << 16 | widen6((v >> 5) & 0x3F) << 8 | widen5(v & 0x1F);
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v & 0xFFFFFF;
    }
}

uint32_t decodePixel(const uint8_t* p) {
    switch (display.bytesPerPixel) {
        case 1: return decodeAs<1>(p);
        case 2: return decodeAs<2>(p);
        default: return decodeAs<4>(p);
    }
}

}  // namespace

uint32_t memoryDisplayRgb(int x, int y) {
    const uint8_t* frame = memoryDisplayPresented();
    if (!frame || x < 0 || x >= kFrameWidth || y < 0 || y >= kFrameHeight) return 0;
    return decodePixel(frame + size_t(y) * size_t(display.pitch) + size_t(x) * display.bytesPerPixel);
}

namespace {

// One loop per pixel size, so that the size is not decided again per pixel.
template <int Bytes>
void decodeFrame(const uint8_t* frame, uint32_t* pixels) {
    for (int y = 0; y < kFrameHeight; ++y) {
        const uint8_t* line = frame + size_t(y) * size_t(display.pitch);
        for (int x = 0; x < kFrameWidth; ++x) {
            *pixels++ = decodeAs<Bytes>(line + size_t(x) * Bytes);
        }
    }
}

}  // namespace

void memoryDisplayPresentedRgb(std::vector<uint32_t>* pixels) {
    const uint8_t* frame = memoryDisplayPresented();
    if (!frame) {
        pixels->clear();
        return;
    }
    pixels->resize(size_t(kFrameWidth) * kFrameHeight);
    switch (display.bytesPerPixel) {
        case 1: decodeFrame<1>(frame, pixels->data()); break;
        case 2: decodeFrame<2>(frame, pixels->data()); break;
        default: decodeFrame<4>(frame, pixels->data()); break;
    }
}

std::vector<uint32_t> memoryDisplayPresentedRgb() {
    std::vector<uint32_t> pixels;
    memoryDisplayPresentedRgb(&pixels);
    return pixels;
}

uint32_t memoryDisplayColourOf(uint8_t b) {
    uint8_t pixel[4] = {};
    switch (display.bytesPerPixel) {
        case 1: pixel[0] = pixelOf<uint8_t>(b); break;
        case 2: {
            const uint16_t v = pixelOf<uint16_t>(b);
            std::memcpy(pixel, &v, 2);
            break;
        }
        case 4: {
            const uint32_t v = pixelOf<uint32_t>(b);
            std::memcpy(pixel, &v, 4);
            break;
        }
        default: return 0;
    }
    return decodePixel(pixel);
}

const uint8_t* memoryDisplaySurface() { return display.open ? surface() : nullptr; }

bool memoryDisplayGuardsIntact() {
    if (!display.open) return false;
    return eachGuard([](size_t i) { return display.buffer[i] == guardByte(i); });
}

bool memoryDisplayLocked() { return display.locked; }

void memoryDisplayFailLocks(bool fail) { display.failLocks = fail; }

size_t memoryDisplayFrameBytes(uint16_t depth) { return size_t(kFrameWidth) * kFrameHeight * size_t(bytesPerPixel(depth)); }

namespace {

// Line by line: the columns past 256 are guards at 16 and 32 bits.
void copyLines(uint8_t* to, int32_t toPitch, const uint8_t* from, int32_t fromPitch, size_t lineBytes) {
    for (int y = 0; y < kFrameHeight; ++y) std::memcpy(to + size_t(y) * toPitch, from + size_t(y) * fromPitch, lineBytes);
}

}  // namespace

void memoryDisplaySave(MemoryDisplayFrames& out) {
    out.depth = display.open ? display.depth : 0;
    out.presentCount = display.presentCount;
    const size_t bytes = memoryDisplayFrameBytes(out.depth);
    out.surface.resize(bytes);
    out.presented.resize(bytes);
    if (!display.open) return;
    const int32_t lineBytes = kFrameWidth * display.bytesPerPixel;
    copyLines(out.surface.data(), lineBytes, surface(), display.pitch, size_t(lineBytes));
    copyLines(out.presented.data(), lineBytes, display.presented.data(), display.pitch, size_t(lineBytes));
}

bool memoryDisplayLoad(const MemoryDisplayFrames& in) {
    const size_t bytes = memoryDisplayFrameBytes(in.depth);
    if (!display.open || in.depth != display.depth || in.surface.size() != bytes || in.presented.size() != bytes)
        return false;
    const int32_t lineBytes = kFrameWidth * display.bytesPerPixel;
    copyLines(surface(), display.pitch, in.surface.data(), lineBytes, size_t(lineBytes));
    copyLines(display.presented.data(), display.pitch, in.presented.data(), lineBytes, size_t(lineBytes));
    display.presentCount = in.presentCount;
    return true;
}
