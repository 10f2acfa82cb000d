// Display surfaces in plain memory. The desktop never changes mode: a full
// screen is a picture of the mode's size that layer_window.cpp scales onto the
// display, and a window's primary is its client area.
#include "platform/layer_display.h"

#include <algorithm>
#include <cstring>

#include "platform/layer_headless.h"
#include "platform/layer_sdl.h"
#include "video/video.h"  // bytesPerPixel

// Keeps the display's pictures in ordinary memory and turns the primary one into 0xRRGGBB pixels
// for the window to show. Callers open the display, choose full screen and a mode, and then create
// the primary, since it takes its kind, size and depth from the state at that moment. Drawing
// comes in through locks, copies, fills and flips, and the window is told when it reaches a
// visible surface. The shared list owns all surfaces, and the public calls look a handle up there
// before using it.
struct PlatformSurface {
    int32_t width;
    int32_t height;
    int32_t depth;  // as stored: 8, 16 or 32
    int32_t pitch;
    std::vector<uint8_t> memory;
    bool windowView;  // a window's primary: the client area, no memory of its own
    // Set on a primary made with a back buffer, while attachedTo is set on that back buffer and
    // points the other way. The pair is made together and released together through the primary.
    PlatformSurface* backBuffer;
    PlatformSurface* attachedTo;
    // While set, the caller holds a pointer into the memory, so a second lock, copies, fills and
    // flips are refused.
    bool locked;
    // When false, an 8-bit picture borrows the primary's palette (see paletteFor).
    bool hasPalette;
    PaletteEntry palette[256];
};

namespace {

constexpr int32_t kStartWidth = 320;
constexpr int32_t kStartHeight = 240;
constexpr int32_t kStartBits = 8;

bool opened = false;
bool fullScreen = false;
int32_t screenWidth = kStartWidth;
int32_t screenHeight = kStartHeight;
int32_t screenBits = kStartBits;
std::vector<PlatformSurface*> surfaces;
// Also in the surfaces list, which owns it; freeSurface clears this pointer so that it doesn't
// outlive the surface.
Surface primary = nullptr;
uint16_t desktopDepthForTests = 0;
std::vector<DisplayRecord> records;

// --- pixel formats -----------------------------------------------------------
// 24-bit pictures are held four bytes a pixel, so that the 32-bit drawing
// routines serve them without writing past a line.
int32_t storedDepth(int32_t depth) {
    // A 15-bit picture takes two bytes a pixel, as a 16-bit one does.
    return 8 * bytesPerPixel(depth == 15 ? 16 : depth);
}

// The depth a surface gets when its creator asks for 0.
int32_t currentDepth() { return fullScreen ? screenBits : displayDesktopDepth(); }

Surface newSurface(int32_t width, int32_t height, int32_t depth) {
    auto* surface = new PlatformSurface{};
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    // Rounds each row up to a multiple of 8 bytes: 321 pixels of 8 bits take 328 bytes. Code that
    // walks the rows must step by the pitch, not by the width.
    surface->pitch = (width * (depth / 8) + 7) & ~7;
    surface->memory.assign(static_cast<size_t>(surface->pitch) * height, 0);
    surfaces.push_back(surface);
    return surface;
}

void freeSurface(Surface surface) {
    std::erase(surfaces, surface);
    if (surface == primary) primary = nullptr;
    delete surface;
}

// Searches by address without reading through the pointer, so a handle that has left the list can
// be tested and refused.
bool known(Surface surface) {
    return surface && std::find(surfaces.begin(), surfaces.end(), surface) != surfaces.end();
}

// A surface's own palette comes first, then the primary's. With neither, every index shows black.
const PaletteEntry* paletteFor(Surface surface) {
    static const PaletteEntry black[256] = {};
    if (surface->hasPalette) return surface->palette;
    if (primary && primary->hasPalette) return primary->palette;
    return black;
}

// Goes through memcpy because the bytes have no declared type or alignment of their own. Depths
// other than 8 and 16 are read as four bytes.
uint32_t readRaw(const uint8_t* at, int32_t depth) {
    if (depth == 8) return *at;
    if (depth == 16) {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void writeRaw(uint8_t* at, int32_t depth, uint32_t value) {
    if (depth == 8) {
        *at = static_cast<uint8_t>(value);
    } else if (depth == 16) {
        auto half = static_cast<uint16_t>(value);
        std::memcpy(at, &half, 2);
    } else {
        std::memcpy(at, &value, 4);
    }
}

uint32_t toRgb(uint32_t raw, int32_t depth, const PaletteEntry* palette) {
    if (depth == 8) {
        const PaletteEntry& e = palette[raw & 0xFF];
        return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
    }
    if (depth == 16) {  // 5-6-5, each field widened by repeating its top bits
        uint32_t r = (raw >> 11) & 0x1F;
        uint32_t g = (raw >> 5) & 0x3F;
        uint32_t b = raw & 0x1F;
        // Repeating the top bits makes full scale reach 255: a red of 31 gives 248 | 7 = 255,
        // where a plain shift would stop at 248.
        return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    return raw & 0xFFFFFF;
}

// Has no case for 8 bits, as that would need a search of the palette; surfaceBlit refuses such
// copies beforehand. For 16 bits the low bits of each channel are cut off: 0xFF8040 becomes
// 0xFC08.
uint32_t fromRgb(uint32_t rgb, int32_t depth) {
    if (depth == 16) return ((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F);
    return rgb & 0xFFFFFF;
}

// Off-screen surfaces and back buffers are not on view, so drawing into them doesn't disturb the
// window.
void shown(Surface surface) {
    if (surface->windowView || surface == primary) layerWindowChanged();
}

}  // namespace

// --- shared with the window --------------------------------------------------
void layerDisplayReset() {
    for (Surface surface : surfaces) delete surface;
    surfaces.clear();
    primary = nullptr;
    opened = false;
    fullScreen = false;
    screenWidth = kStartWidth;
    screenHeight = kStartHeight;
    screenBits = kStartBits;
    desktopDepthForTests = 0;
    records.clear();
}

// An existing full-screen primary decides the size, even if the mode has been set differently
// since. Without one, the mode's size counts.
PlatformPoint layerScreenSize() {
    if (!primary || primary->windowView) return {screenWidth, screenHeight};
    return {primary->width, primary->height};
}

void layerScreenPicture(std::vector<uint32_t>& pixels, int32_t* width, int32_t* height) {
    if (!primary || primary->windowView) {
        *width = screenWidth;
        *height = screenHeight;
        // With no full-screen primary there is nothing to convert, so the result is a black
        // picture of the mode's size.
        pixels.assign(static_cast<size_t>(screenWidth) * screenHeight, 0);
        return;
    }
    *width = primary->width;
    *height = primary->height;
    // The output is packed without row padding, so its rows are indexed by width while the source
    // rows are stepped by pitch.
    pixels.resize(static_cast<size_t>(primary->width) * primary->height);
    const PaletteEntry* palette = paletteFor(primary);
    int32_t bytes = primary->depth / 8;
    for (int32_t y = 0; y < primary->height; ++y) {
        const uint8_t* row = primary->memory.data() + static_cast<size_t>(y) * primary->pitch;
        for (int32_t x = 0; x < primary->width; ++x)
            pixels[static_cast<size_t>(y) * primary->width + x] =
                toRgb(readRaw(row + x * bytes, primary->depth), primary->depth, palette);
    }
}

// --- the display object and its modes ----------------------------------------
bool displayOpen() {
    // Opening again succeeds but leaves no second record.
    if (!opened) records.push_back({DisplayCall::open, 0, 0, 0});
    opened = true;
    return true;
}

void displayClose() {
    if (!opened) return;
    records.push_back({DisplayCall::close, 0, 0, 0});
    // Surfaces and mode are put back before the window is told, so anything it asks of this file
    // during those calls already finds the display closed. Handles the caller still holds are dead
    // from here on.
    for (Surface surface : surfaces) delete surface;
    surfaces.clear();
    primary = nullptr;
    opened = false;
    screenWidth = kStartWidth;
    screenHeight = kStartHeight;
    screenBits = kStartBits;
    if (fullScreen) {
        fullScreen = false;
        layerSetFullScreen(false);
    }
    layerWindowChanged();
}

// A depth set for the tests wins over the real desktop. If SDL gives no mode or no bit count, 32
// is assumed.
uint16_t displayDesktopDepth() {
    if (desktopDepthForTests) return desktopDepthForTests;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 32;
    int bits = SDL_BITSPERPIXEL(mode.format);
    if (bits == 15) return 16;
    return bits > 0 ? static_cast<uint16_t>(bits) : 32;
}

PlatformPoint displayDesktopSize() {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return {0, 0};
    return {mode.w, mode.h};
}

void displaySetDesktopDepthForTests(uint16_t depth) { desktopDepthForTests = depth; }

// Changes only the state for later calls; a primary that already exists keeps its kind and memory.
void displaySetFullScreen(bool on) {
    if (!opened) return;
    records.push_back({DisplayCall::fullScreen, on ? 1 : 0, 0, 0});
    fullScreen = on;
    layerSetFullScreen(on);
}

void displaySetMode(int32_t width, int32_t height, int32_t bits) {
    if (!opened) return;
    records.push_back({DisplayCall::setMode, width, height, bits});
    // In a window the request is still recorded, but the mode stays as it was. Full screen must
    // therefore be set first for the mode to count.
    if (!fullScreen) return;
    screenWidth = width;
    screenHeight = height;
    screenBits = bits;
}

// --- surfaces, lock and pitch ------------------------------------------------
Surface surfaceCreatePrimary(int32_t backBufferCount) {
    if (!opened || primary) return nullptr;
    if (!fullScreen) {
        if (backBufferCount > 0) return nullptr;  // flipping needs the whole screen
        int32_t depth = storedDepth(displayDesktopDepth());
        if (!depth) return nullptr;
        SDL_DisplayMode mode{};
        SDL_GetDesktopDisplayMode(0, &mode);
        // Built by hand and not by newSurface because it gets no memory. That is why surfaceLock
        // refuses it and surfaceBlit won't take it as a source.
        primary = new PlatformSurface{};
        primary->width = mode.w;
        primary->height = mode.h;
        primary->depth = depth;
        primary->windowView = true;
        surfaces.push_back(primary);
        return primary;
    }
    int32_t depth = storedDepth(screenBits);
    // A stored depth of 0 marks one that can't be held, and the surface is refused.
    if (!depth || screenWidth <= 0 || screenHeight <= 0) return nullptr;
    primary = newSurface(screenWidth, screenHeight, depth);
    if (backBufferCount > 0) {
        // The back buffer has the same size and depth as the primary, which lets surfaceFlip
        // exchange the two memories without converting anything.
        primary->backBuffer = newSurface(screenWidth, screenHeight, depth);
        primary->backBuffer->attachedTo = primary;
    }
    return primary;
}

Surface surfaceBackBuffer(Surface surface) { return known(surface) ? surface->backBuffer : nullptr; }

Surface surfaceCreate(int32_t width, int32_t height, int32_t depth) {
    if (!opened || width <= 0 || height <= 0) return nullptr;
    int32_t stored = storedDepth(depth ? depth : currentDepth());
    if (!stored) return nullptr;
    return newSurface(width, height, stored);
}

// A back buffer handed in alone is left in place, as its primary still points to it.
void surfaceRelease(Surface surface) {
    if (!known(surface) || surface->attachedTo) return;
    if (surface->backBuffer) freeSurface(surface->backBuffer);
    freeSurface(surface);
}

void surfaceGetSize(Surface surface, int32_t* width, int32_t* height, int32_t* depth) {
    bool valid = known(surface);
    if (width) *width = valid ? surface->width : 0;
    if (height) *height = valid ? surface->height : 0;
    if (depth) *depth = valid ? surface->depth : 0;
}

// The pointer holds until the surface is released or the display closed. Writes through it go
// unnoticed here, so the window hears of them only from surfaceUnlock.
uint8_t* surfaceLock(Surface surface, int32_t* pitch) {
    if (!known(surface) || surface->locked || surface->windowView) return nullptr;
    surface->locked = true;
    *pitch = surface->pitch;
    return surface->memory.data();
}

void surfaceUnlock(Surface surface) {
    if (!known(surface) || !surface->locked) return;
    surface->locked = false;
    shown(surface);
}

// --- copies, fills, flips and the palette ------------------------------------
bool surfaceBlit(Surface dst, const PlatformRect* dstRect, Surface src, const PlatformRect* srcRect) {
    if (!known(dst) || !known(src) || dst->locked || src->locked || src->windowView) return false;
    // Colours are not matched to palette entries, so an 8-bit destination takes only 8-bit
    // sources, whose indices are copied as they are.
    if (dst->depth == 8 && src->depth != 8) return false;
    PlatformRect from = srcRect ? *srcRect : PlatformRect{0, 0, src->width, src->height};
    if (from.left < 0 || from.top < 0 || from.right > src->width || from.bottom > src->height ||
        from.left >= from.right || from.top >= from.bottom)
        return false;
    // Where the pixels may land: a window's primary is seen only through the
    // client area, at its place on the screen.
    PixelView client{nullptr, 0, 0};
    PlatformPoint origin{0, 0};
    PlatformRect clip{0, 0, dst->width, dst->height};
    if (dst->windowView) {
        client = layerClientPixels();
        origin = layerClientOrigin();
        clip = {origin.x, origin.y, origin.x + client.width, origin.y + client.height};
    }
    // With no rectangle given, a window's primary is filled across its client area, not across the
    // whole desktop.
    PlatformRect to = dstRect ? *dstRect : clip;
    if (to.left >= to.right || to.top >= to.bottom) return false;
    int64_t toWidth = to.right - to.left;
    int64_t toHeight = to.bottom - to.top;
    int64_t fromWidth = from.right - from.left;
    int64_t fromHeight = from.bottom - from.top;
    // Only the loop bounds are clipped; the scaling below still measures from the unclipped
    // rectangle, so a partly hidden picture is cut off and not squeezed. If nothing is left, the
    // loops don't run and the copy still counts as done.
    int32_t left = std::max(to.left, clip.left);
    int32_t right = std::min(to.right, clip.right);
    int32_t top = std::max(to.top, clip.top);
    int32_t bottom = std::min(to.bottom, clip.bottom);
    const PaletteEntry* palette = paletteFor(src);
    int32_t srcBytes = src->depth / 8;
    int32_t dstBytes = dst->depth / 8;
    for (int32_t y = top; y < bottom; ++y) {
        int64_t sy = from.top + (y - to.top) * fromHeight / toHeight;
        const uint8_t* srcRow = src->memory.data() + sy * src->pitch;
        for (int32_t x = left; x < right; ++x) {
            // Takes the nearest source pixel, rounding down: stretching 320 columns to 640, column
            // 101 reads 101 * 320 / 640 = 50. As x stays below to.right, the result stays below
            // from.right. The 64-bit sizes keep the product from overflowing.
            int64_t sx = from.left + (x - to.left) * fromWidth / toWidth;
            uint32_t raw = readRaw(srcRow + sx * srcBytes, src->depth);
            if (dst->windowView) {
                // Destination coordinates are screen positions here, so the client area's origin
                // is taken off to index its picture. An empty client area leaves an empty clip,
                // and this line is not reached.
                client.pixels[static_cast<size_t>(y - origin.y) * client.width + (x - origin.x)] =
                    toRgb(raw, src->depth, palette);
            } else {
                uint8_t* at = dst->memory.data() + static_cast<size_t>(y) * dst->pitch + x * dstBytes;
                writeRaw(at, dst->depth,
                         src->depth == dst->depth ? raw : fromRgb(toRgb(raw, src->depth, palette), dst->depth));
            }
        }
    }
    shown(dst);
    return true;
}

bool surfaceColourFill(Surface surface, uint32_t pixel) {
    if (!known(surface) || surface->locked) return false;
    if (surface->windowView) {
        PixelView client = layerClientPixels();
        // The value is in the surface's own format and the client picture is 0xRRGGBB, so it is
        // converted first, through the palette if the depth is 8.
        layerFill(client, 0, 0, client.width, client.height, toRgb(pixel, surface->depth, paletteFor(surface)));
    } else {
        int32_t bytes = surface->depth / 8;
        for (int32_t y = 0; y < surface->height; ++y)
            for (int32_t x = 0; x < surface->width; ++x)
                writeRaw(surface->memory.data() + static_cast<size_t>(y) * surface->pitch + x * bytes, surface->depth,
                         pixel);
    }
    shown(surface);
    return true;
}

bool surfaceFlip(Surface surface, bool waitVblank) {
    if (!known(surface) || !surface->backBuffer || surface->locked || surface->backBuffer->locked) return false;
    records.push_back({DisplayCall::flip, waitVblank ? 1 : 0, 0, 0});
    // Only the memories change places; both handles keep their roles, and the old front picture is
    // now in the back buffer. A lock on either is refused above because its pointer would end up
    // in the other surface.
    surface->memory.swap(surface->backBuffer->memory);
    shown(surface);
    return true;
}

void surfaceSetPalette(Surface surface, const PaletteEntry entries[256]) {
    if (!known(surface)) return;
    // The entries are copied, so the caller's array needn't last. On the primary, a new palette
    // also recolours 8-bit surfaces without one of their own, with no change to their pixels.
    std::copy_n(entries, 256, surface->palette);
    surface->hasPalette = true;
    shown(surface);
}

// --- the recorded calls ------------------------------------------------------
const std::vector<DisplayRecord>& displayRecords() { return records; }

void displayClearRecords() { records.clear(); }
