// Display surfaces as SDL surfaces of their depth: INDEX8 (sharing the one
// palette), RGB565 and XRGB8888.
#include "platform/layer_surfaces_sdl.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/layer_calls.h"
#include "platform/layer_calls_sdl.h"
#include "platform/layer_picture.h"
#include "platform/layer_window_sdl.h"

// Keeps one record per drawing surface and passes what is drawn to the window's picture. Every
// record is listed in disp, which also holds the one primary, the shared palette and the screen
// mode, and handles are checked against that list before use. Unlock, fill, flip and blit end in
// shown, or for a window's primary in pictureClientChanged, so drawing reaches the picture without
// a separate call. Surfaces can be created only between surfacesOpen and surfacesClose, and a
// full-screen primary takes its size and depth from the last surfacesSetMode.
struct PlatformSurface {
    SDL_Surface* sdl;  // null for a window's primary
    int32_t width;
    int32_t height;
    int32_t depth;    // as stored: 8, 16 or 32
    bool windowView;  // a window's primary: the client area, no pixels of its own
    // Set on the front surface and freed with it; attachedTo is the link back, and a surface that
    // has it cannot be released by itself.
    PlatformSurface* backBuffer;
    PlatformSurface* attachedTo;
    // While set, blits, fills, flips and a second lock of this surface are refused.
    bool locked;
};

namespace {

// The mode a full-screen primary gets when surfacesSetMode was not called since the last reset.
constexpr int32_t kStartWidth = 320;
constexpr int32_t kStartHeight = 240;
constexpr int32_t kStartBits = 8;

struct DisplayState {
    bool opened = false;
    int32_t screenWidth = kStartWidth;
    int32_t screenHeight = kStartHeight;
    int32_t screenBits = kStartBits;
    // Owns the records, back buffers included; freeAll walks it to delete them.
    std::vector<PlatformSurface*> surfaces;
    Surface primary = nullptr;
    bool screenPresented = false;  // see handScreen
    SDL_Palette* palette = nullptr;
    // Conversions kept from one copy to the next.
    SDL_Surface* staging = nullptr;
    SDL_Surface* screenCopy = nullptr;  // the full screen's picture, as handed over
};
DisplayState disp;

// 24 bits are held in four bytes, so that the 32-bit drawing routines serve
// them without writing past a line.
int32_t storedDepth(int32_t depth) {
    // 15 bits share the 5-6-5 storage of 16. Zero means a depth that cannot be stored, and callers
    // then create nothing.
    if (depth == 8 || depth == 15 || depth == 16) return depth == 8 ? 8 : 16;
    return depth == 24 || depth == 32 ? 32 : 0;
}

uint32_t formatOf(int32_t depth) {
    if (depth == 8) return SDL_PIXELFORMAT_INDEX8;
    if (depth == 16) return SDL_PIXELFORMAT_RGB565;
    return kLayerFormat;
}

int32_t currentDepth() { return platformFullScreen() ? disp.screenBits : surfacesDesktopDepth(); }

// Made on first use, all black and opaque. The 8-bit surfaces share this one object, so a colour
// set later changes them all without touching their pixels.
SDL_Palette* surfacesPalette() {
    if (disp.palette) return disp.palette;
    disp.palette = SDL_AllocPalette(256);
    if (!disp.palette) return nullptr;
    SDL_Color black[256] = {};
    for (SDL_Color& c : black) c.a = 255;
    SDL_SetPaletteColors(disp.palette, black, 0, 256);
    return disp.palette;
}

SDL_Surface* newSdlSurface(int32_t width, int32_t height, uint32_t format) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format);
    if (surface && SDL_ISPIXELFORMAT_INDEXED(format)) SDL_SetSurfacePalette(surface, surfacesPalette());
    return surface;
}

Surface newSurface(int32_t width, int32_t height, int32_t depth) {
    SDL_Surface* sdl = newSdlSurface(width, height, formatOf(depth));
    if (!sdl) return nullptr;
    auto* surface = new PlatformSurface{};
    surface->sdl = sdl;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    disp.surfaces.push_back(surface);
    return surface;
}

// Leaves disp.surfaces alone, because freeAll calls this while iterating over that list.
void deleteSurface(Surface surface) {
    if (surface->sdl) SDL_FreeSurface(surface->sdl);
    delete surface;
}

void handScreen();

void freeSurface(Surface surface) {
    std::erase(disp.surfaces, surface);
    if (surface == disp.primary) disp.primary = nullptr;
    deleteSurface(surface);
    // A 32-bit primary is handed over as its own SDL surface, so the picture may still point at
    // what was just freed. With disp.primary cleared, this replaces that pointer before the next
    // present.
    handScreen();
}

void freeAll() {
    for (Surface surface : disp.surfaces) deleteSurface(surface);
    disp.surfaces.clear();
    disp.primary = nullptr;
    disp.screenPresented = false;
    // Takes the picture's pointer away before screenCopy, which it may refer to, is freed below.
    handScreen();
    for (SDL_Surface** kept : {&disp.staging, &disp.screenCopy}) {
        if (*kept) SDL_FreeSurface(*kept);
        *kept = nullptr;
    }
    if (disp.palette) SDL_FreePalette(disp.palette);  // the surfaces' references went with them
    disp.palette = nullptr;
}

// Compares addresses only and does not read the record, so null or an already released handle can
// be passed in.
bool known(Surface surface) {
    return surface && std::find(disp.surfaces.begin(), disp.surfaces.end(), surface) != disp.surfaces.end();
}

// Each field widened by repeating its top bits.
uint32_t rgbOf565(uint32_t raw) {
    // For example 0x8410 splits into 16, 32 and 16. Red and blue become 128 | 4 = 0x84, green 128
    // | 2 = 0x82, giving 0x848284. Full fields reach 255 and zero stays 0.
    const uint32_t r = (raw >> 11) & 0x1F;
    const uint32_t g = (raw >> 5) & 0x3F;
    const uint32_t b = raw & 0x1F;
    return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Reuses the kept surface only when format and size both match. The old pixels stay in it, so the
// caller must overwrite the whole of it. After a failed allocation kept is null and the next call
// tries again.
SDL_Surface* stagingFor(SDL_Surface*& kept, uint32_t format, int32_t width, int32_t height) {
    if (kept && kept->format->format == format && kept->w == width && kept->h == height) return kept;
    if (kept) SDL_FreeSurface(kept);
    return kept = newSdlSurface(width, height, format);
}

// The source rectangle in dst's format (src itself when they agree). SDL
// widens 5-6-5 by a rounded scale, not by repeating the top bits as this
// layer always showed it, so that one conversion is a loop of its own.
SDL_Surface* inFormat(SDL_Surface* src, SDL_Rect* from, uint32_t format, SDL_Surface*& kept = disp.staging) {
    // The caller gets a borrowed surface, either src or the kept one, and must not free it. Here
    // from stays as it was; after a conversion it is reset to the copy's own origin.
    if (src->format->format == format) return src;
    SDL_Surface* out = stagingFor(kept, format, from->w, from->h);
    if (!out) return nullptr;
    if (src->format->format == SDL_PIXELFORMAT_RGB565 && format == kLayerFormat) {
        for (int32_t y = 0; y < from->h; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                               (from->y + y) * src->pitch) +
                             from->x;
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
            for (int32_t x = 0; x < from->w; ++x) row[x] = rgbOf565(in[x]);
        }
    } else {
        SDL_BlitSurface(src, from, out, nullptr);
    }
    *from = {0, 0, out->w, out->h};
    return out;
}

void copyScaled(SDL_Surface* src, SDL_Rect from, SDL_Surface* dst, SDL_Rect to) {
    // from is this function's own copy, since inFormat may rewrite it. Both copies below then work
    // between surfaces of one format.
    SDL_Surface* source = inFormat(src, &from, dst->format->format);
    if (!source) return;
    if (from.w == to.w && from.h == to.h)
        SDL_BlitSurface(source, &from, dst, &to);
    else
        SDL_BlitScaled(source, &from, dst, &to);
}

// The full screen shows a picture of its own once something was drawn into
// its primary; until then (F2 while no game runs) the window's content.
void handScreen() {
    SDL_Surface* picture = nullptr;
    if (platformFullScreen() && disp.primary && !disp.primary->windowView && disp.screenPresented) {
        SDL_Rect all{0, 0, disp.primary->width, disp.primary->height};
        // The picture keeps this pointer after the call, so the conversion goes to screenCopy;
        // staging would be overwritten by the next converting blit. Being a copy for 8 and 16
        // bits, it must be made again after each change.
        picture = inFormat(disp.primary->sdl, &all, kLayerFormat, disp.screenCopy);
    }
    pictureShowScreen(picture);
}

// Drawing into a back buffer or an off-screen surface falls through both cases: it shows only once
// it is flipped or copied to the primary.
void shown(Surface surface) {
    if (surface->windowView) {
        pictureChanged();
    } else if (surface == disp.primary) {
        disp.screenPresented = true;
        handScreen();
    }
}

}  // namespace

void surfacesReset() {
    freeAll();
    // Also clears opened, so creation and mode calls are refused until surfacesOpen runs again.
    disp = {};
}

bool surfacesOpen() {
    disp.opened = true;
    return true;
}

void surfacesClose() {
    if (!disp.opened) return;
    surfacesReset();
    if (platformFullScreen()) layerCalls.setFullScreen(false);
    pictureChanged();
}

uint16_t surfacesDesktopDepth() {
    SDL_DisplayMode mode;
    if (layerSdlCalls.getDesktopDisplayMode(0, &mode) != 0) return 32;
    // SDL counts only the bits that carry colour, so a desktop of XRGB8888 gives 24 here, which
    // storedDepth turns into 32.
    int bits = SDL_BITSPERPIXEL(mode.format);
    if (bits == 15) return 16;
    return bits > 0 ? static_cast<uint16_t>(bits) : 32;
}

PlatformPoint surfacesDesktopSize() {
    SDL_DisplayMode mode;
    if (layerSdlCalls.getDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return {0, 0};
    return {mode.w, mode.h};
}

// Only records the mode for the next primary and for surfaces created with depth 0; existing
// surfaces keep their size and depth.
void surfacesSetMode(int32_t width, int32_t height, int32_t bits) {
    if (!disp.opened || !platformFullScreen()) return;
    disp.screenWidth = width;
    disp.screenHeight = height;
    disp.screenBits = bits;
}

Surface surfacesCreatePrimary(int32_t backBufferCount) {
    if (!disp.opened || disp.primary) return nullptr;
    if (!platformFullScreen()) {
        // A window's primary has no pixels to swap.
        if (backBufferCount > 0) return nullptr;  // flipping needs the whole screen
        int32_t depth = storedDepth(surfacesDesktopDepth());
        if (!depth) return nullptr;
        SDL_DisplayMode mode{};
        layerSdlCalls.getDesktopDisplayMode(0, &mode);
        disp.primary = new PlatformSurface{};
        disp.primary->width = mode.w;
        disp.primary->height = mode.h;
        disp.primary->depth = depth;
        disp.primary->windowView = true;
        disp.surfaces.push_back(disp.primary);
        return disp.primary;
    }
    int32_t depth = storedDepth(disp.screenBits);
    if (!depth || disp.screenWidth <= 0 || disp.screenHeight <= 0) return nullptr;
    disp.primary = newSurface(disp.screenWidth, disp.screenHeight, depth);
    // A new primary is blank, so the window's content stays on the full screen until something is
    // drawn into it.
    disp.screenPresented = false;
    if (disp.primary && backBufferCount > 0) {
        disp.primary->backBuffer = newSurface(disp.screenWidth, disp.screenHeight, depth);
        if (disp.primary->backBuffer) disp.primary->backBuffer->attachedTo = disp.primary;
    }
    return disp.primary;
}

Surface surfacesBackBuffer(Surface surface) { return known(surface) ? surface->backBuffer : nullptr; }

Surface surfacesCreate(int32_t width, int32_t height, int32_t depth) {
    if (!disp.opened || width <= 0 || height <= 0) return nullptr;
    // Depth 0 asks for the depth of the screen in use.
    int32_t stored = storedDepth(depth ? depth : currentDepth());
    if (!stored) return nullptr;
    return newSurface(width, height, stored);
}

void surfacesRelease(Surface surface) {
    if (!known(surface) || surface->attachedTo) return;
    if (surface->backBuffer) freeSurface(surface->backBuffer);
    freeSurface(surface);
}

void surfacesSize(Surface surface, int32_t* width, int32_t* height, int32_t* depth) {
    bool valid = known(surface);
    if (width) *width = valid ? surface->width : 0;
    if (height) *height = valid ? surface->height : 0;
    if (depth) *depth = valid ? surface->depth : 0;
}

uint8_t* surfacesLock(Surface surface, int32_t* pitch) {
    // A null result leaves pitch unwritten. The pitch is in bytes and may be larger than a row's
    // pixels need.
    if (!known(surface) || surface->locked || surface->windowView) return nullptr;
    surface->locked = true;
    *pitch = surface->sdl->pitch;
    return static_cast<uint8_t*>(surface->sdl->pixels);
}

void surfacesUnlock(Surface surface) {
    if (!known(surface) || !surface->locked) return;
    surface->locked = false;
    // Writes through the locked pointer go unnoticed until here, so this is what brings them to
    // the screen.
    shown(surface);
}

bool surfacesBlit(Surface dst, const PlatformRect* dstRect, Surface src, const PlatformRect* srcRect) {
    if (!known(dst) || !known(src) || dst->locked || src->locked || src->windowView) return false;
    // Nothing here matches colours to palette entries, so an 8-bit target takes only 8-bit
    // sources.
    if (dst->depth == 8 && src->depth != 8) return false;
    PlatformRect from = srcRect ? *srcRect : PlatformRect{0, 0, src->width, src->height};
    // The source must lie wholly inside its surface and is not clipped; the destination may reach
    // outside.
    if (from.left < 0 || from.top < 0 || from.right > src->width || from.bottom > src->height ||
        from.left >= from.right || from.top >= from.bottom)
        return false;
    PlatformPoint origin{0, 0};
    PlatformRect whole{0, 0, dst->width, dst->height};
    if (dst->windowView) {
        // A window's primary is addressed with the client area's origin included, and the picture
        // starts at 0, 0. With an origin of 100, 80, a left edge of 110 becomes x = 10 in place.
        origin = platformClientOrigin();
        whole = {origin.x, origin.y, origin.x + platformContentWidth(),
                 origin.y + platformContentHeight() - kMenuBarHeight};
    }
    PlatformRect to = dstRect ? *dstRect : whole;
    if (to.left >= to.right || to.top >= to.bottom) return false;
    SDL_Rect place{to.left - origin.x, to.top - origin.y, to.right - to.left, to.bottom - to.top};
    SDL_Rect part{from.left, from.top, from.right - from.left, from.bottom - from.top};
    SDL_Surface* target = dst->windowView ? pictureClient().surface : dst->sdl;
    // Without a window there is nothing to draw into, and the blit still counts as done.
    if (!target) return true;
    copyScaled(src->sdl, part, target, place);
    if (dst->windowView) {
        SDL_Rect seen{};
        SDL_Rect client{0, 0, target->w, target->h};
        // Only the visible part is marked for upload: a place at x = -10, 50 wide, becomes x = 0,
        // 40 wide.
        if (SDL_IntersectRect(&place, &client, &seen)) pictureClientChanged(seen);
    } else {
        shown(dst);
    }
    return true;
}

bool surfacesColourFill(Surface surface, uint32_t pixel) {
    if (!known(surface) || surface->locked || surface->windowView) return false;
    // The pixel is a raw value in the surface's own format: a palette index at 8 bits, 5-6-5 at
    // 16.
    SDL_FillRect(surface->sdl, nullptr, pixel);
    shown(surface);
    return true;
}

bool surfacesFlip(Surface surface, bool) {
    if (!known(surface) || !surface->backBuffer || surface->locked || surface->backBuffer->locked) return false;
    // Only the pixels change places, so both handles keep their roles. A pixel pointer from an
    // earlier lock now belongs to the other surface.
    std::swap(surface->sdl, surface->backBuffer->sdl);
    shown(surface);
    return true;
}

void surfacesSetPalette(Surface surface, const uint32_t rgb[256]) {
    if (!known(surface)) return;
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<uint8_t>(rgb[i] >> 16), static_cast<uint8_t>(rgb[i] >> 8),
                      static_cast<uint8_t>(rgb[i]), 255};
    // The surface only decides what is redrawn; the colours go to the palette all 8-bit surfaces
    // share.
    SDL_SetPaletteColors(surfacesPalette(), colours, 0, 256);
    // An 8-bit primary's handed-over copy was converted with the old colours, so it is converted
    // again.
    if (surface == disp.primary) handScreen();
    if (surface->windowView || surface == disp.primary) pictureChanged();
}
