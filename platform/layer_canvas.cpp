// Drawing targets: plain 0xRRGGBB pictures, and the window's client area.
#include "platform/layer_canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <SDL_ttf.h>
#if !defined(__EMSCRIPTEN__)
#include <fontconfig/fontconfig.h>
#endif

#include "platform/layer_calls_sdl.h"
#include "platform/layer_canvas_sdl.h"
#include "platform/layer_picture.h"

struct CanvasRecord {
    bool window;           // draws into the window's client area
    SDL_Surface* surface;  // a memory target's picture; null for the window
    uint32_t brush;
    uint32_t pen;
    uint32_t background;
};

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontSize = 12;  // SDL_ttf opens at 72 dpi: 12 points are 12 pixels, lines 14 high
// Without a font each character is a blank box of this width.
constexpr int32_t kMissingFontAdvance = 7;

struct {
    TTF_Font* font;
    std::vector<CanvasRecord*> targets;
} drawing{};

SDL_Surface* newPicture(int32_t width, int32_t height) {
    return SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 0), std::max(height, 0), 32, kLayerFormat);
}

CanvasTarget newTarget(bool window, SDL_Surface* surface) {
    auto* target = new CanvasRecord{window, surface, 0xFFFFFF, 0x000000, 0xFFFFFF};
    drawing.targets.push_back(target);
    return target;
}

void freeTarget(CanvasRecord* target) {
    if (target->surface) SDL_FreeSurface(target->surface);
    delete target;
}

PixelView pixelsOf(CanvasTarget target) {
    if (target->window) return pictureClient();
    if (!target->surface) return {nullptr, 0, 0};
    return {target->surface, target->surface->w, target->surface->h};
}

void touched(CanvasTarget target) {
    if (target->window) pictureChanged();
}

// Fontconfig's best match for the family, which may be another font; empty
// when it finds none. A configuration of its own, let go at once: fontconfig
// is asked this once. The web page's file system has only our own font.
std::string fontFromFontconfig() {
    std::string path;
#if !defined(__EMSCRIPTEN__)
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    if (config && pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        if (match) FcPatternDestroy(match);
    }
    if (pattern) FcPatternDestroy(pattern);
    if (config) FcConfigDestroy(config);
#endif
    return path;
}

}  // namespace

void canvasFontOpen() {
    if (drawing.font || TTF_Init() != 0) return;
    drawing.font = layerSdlCalls.openFont(kFontFile, kFontSize);
    if (drawing.font) return;
    std::string other = fontFromFontconfig();
    if (!other.empty()) drawing.font = layerSdlCalls.openFont(other.c_str(), kFontSize);
    if (drawing.font) return;
    std::fprintf(stderr, "VopNES: cannot open the font %s (package fonts-dejavu-core); texts show as blank boxes\n",
                 kFontFile);
}

void canvasFontClose() {
    if (drawing.font) TTF_CloseFont(drawing.font);
    drawing.font = nullptr;
    if (TTF_WasInit()) TTF_Quit();
}

void canvasFreeTargets() {
    for (CanvasRecord* target : drawing.targets) freeTarget(target);
    drawing.targets.clear();
}

void canvasFill(const PixelView& view, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
    if (!view.surface || width <= 0 || height <= 0) return;
    SDL_Rect rect{x, y, width, height};  // SDL clips it to the surface
    SDL_FillRect(view.surface, &rect, colour);
}

int32_t canvasTextWidth(std::string_view text) {
    if (text.empty()) return 0;
    if (!drawing.font) return static_cast<int32_t>(text.size()) * kMissingFontAdvance;
    std::string s(text);  // SDL_ttf wants the terminator
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(drawing.font, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

int32_t canvasFontAscent() { return drawing.font ? TTF_FontAscent(drawing.font) : kCanvasLineHeight - 3; }

int32_t canvasDrawText(const PixelView& view, int32_t x, int32_t y, std::string_view text, uint32_t colour,
                       uint32_t background) {
    if (text.empty()) return 0;
    if (!drawing.font) {
        int32_t width = static_cast<int32_t>(text.size()) * kMissingFontAdvance;
        canvasFill(view, x, y, width, kCanvasLineHeight, background);
        return width;
    }
    std::string s(text);
    SDL_Color fg{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour),
                 255};
    SDL_Color bg{static_cast<uint8_t>(background >> 16), static_cast<uint8_t>(background >> 8),
                 static_cast<uint8_t>(background), 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Shaded(drawing.font, s.c_str(), fg, bg);
    if (!rendered) return 0;
    int32_t width = rendered->w;
    if (view.surface) {
        // A descender below the cell draws its own pixels only (index 0 is
        // the background), not a taller box.
        canvasFill(view, x, y, width, kCanvasLineHeight, background);
        SDL_Rect cell{0, 0, width, std::min(rendered->h, kCanvasLineHeight)};
        SDL_Rect at{x, y, 0, 0};
        SDL_BlitSurface(rendered, &cell, view.surface, &at);
        if (rendered->h > kCanvasLineHeight) {
            SDL_SetColorKey(rendered, SDL_TRUE, 0);
            SDL_Rect below{0, kCanvasLineHeight, width, rendered->h - kCanvasLineHeight};
            SDL_Rect under{x, y + kCanvasLineHeight, 0, 0};
            SDL_BlitSurface(rendered, &below, view.surface, &under);
        }
    }
    SDL_FreeSurface(rendered);
    return width;
}

CanvasTarget canvasWindowTarget(WindowHandle window) {
    if (!window) return nullptr;
    return newTarget(true, nullptr);
}

CanvasTarget canvasCreateTarget(int32_t width, int32_t height) { return newTarget(false, newPicture(width, height)); }

CanvasTarget canvasCreatePicture(int32_t width, int32_t height, const uint32_t* pixels) {
    if (!pixels || width <= 0 || height <= 0) return canvasCreateTarget(width, height);
    SDL_Surface* given =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32, width * 4, kLayerFormat);
    if (!given) return canvasCreateTarget(width, height);
    SDL_Surface* copy = SDL_ConvertSurfaceFormat(given, kLayerFormat, 0);
    SDL_FreeSurface(given);
    return newTarget(false, copy ? copy : newPicture(width, height));
}

void canvasDeleteTarget(CanvasTarget target) {
    if (!target) return;
    auto at = std::find(drawing.targets.begin(), drawing.targets.end(), target);
    if (at == drawing.targets.end()) return;
    drawing.targets.erase(at);
    freeTarget(target);
}

PlatformPoint canvasTargetSize(CanvasTarget target) {
    if (!target) return {0, 0};
    PixelView view = pixelsOf(target);
    return {view.width, view.height};
}

void canvasCopy(CanvasTarget dst, int32_t dx, int32_t dy, int32_t width, int32_t height, CanvasTarget src, int32_t sx,
                int32_t sy) {
    if (!dst || !src || width <= 0 || height <= 0) return;
    PixelView to = pixelsOf(dst);
    PixelView from = pixelsOf(src);
    if (!to.surface || !from.surface) return;
    // The shell never copies within one target.
    if (to.surface->pixels == from.surface->pixels) return;
    SDL_Rect source{sx, sy, width, height};
    SDL_Rect place{dx, dy, 0, 0};
    SDL_BlitSurface(from.surface, &source, to.surface, &place);
    touched(dst);
}

uint32_t canvasSetBrush(CanvasTarget target, uint32_t colour) {
    if (!target) return 0;
    return std::exchange(target->brush, colour & 0xFFFFFF);
}

uint32_t canvasSetPen(CanvasTarget target, uint32_t colour) {
    if (!target) return 0;
    return std::exchange(target->pen, colour & 0xFFFFFF);
}

uint32_t canvasSetBackColour(CanvasTarget target, uint32_t colour) {
    if (!target) return 0;
    return std::exchange(target->background, colour & 0xFFFFFF);
}

void canvasLine(CanvasTarget target, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!target || (x0 != x1 && y0 != y1)) return;
    PixelView view = pixelsOf(target);
    if (y0 == y1)
        canvasFill(view, x0 < x1 ? x0 : x1 + 1, y0, std::abs(x1 - x0), 1, target->pen);
    else
        canvasFill(view, x0, y0 < y1 ? y0 : y1 + 1, 1, std::abs(y1 - y0), target->pen);
    touched(target);
}

void canvasRectangle(CanvasTarget target, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!target) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int32_t width = right - left;
    int32_t height = bottom - top;
    if (width <= 0 || height <= 0) return;
    PixelView view = pixelsOf(target);
    canvasFill(view, left, top, width, height, target->pen);
    canvasFill(view, left + 1, top + 1, width - 2, height - 2, target->brush);
    touched(target);
}

void canvasText(CanvasTarget target, int32_t x, int32_t y, std::string_view text) {
    if (!target) return;
    canvasDrawText(pixelsOf(target), x, y, text, 0x000000, target->background);
    touched(target);
}

uint32_t canvasGetPixel(CanvasTarget target, int32_t x, int32_t y) {
    if (!target) return kCanvasInvalid;
    PixelView view = pixelsOf(target);
    if (!view.surface || x < 0 || y < 0 || x >= view.width || y >= view.height) return kCanvasInvalid;
    const auto* row =
        static_cast<const uint8_t*>(view.surface->pixels) + static_cast<ptrdiff_t>(y) * view.surface->pitch;
    uint32_t pixel;
    std::memcpy(&pixel, row + static_cast<ptrdiff_t>(x) * 4, 4);
    return pixel & 0xFFFFFF;
}
