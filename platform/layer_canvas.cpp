// Drawing targets: plain 0xRRGGBB pictures, and the window's client area.
#include "platform/layer_canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/layer_sdl.h"

struct CanvasRecord {
    bool window;  // draws into the window's client area
    std::vector<uint32_t> pixels;
    int32_t width;
    int32_t height;
    uint32_t brush;
    uint32_t pen;
    uint32_t background;
};

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontSize = 12;  // SDL_ttf opens at 72 dpi: 12 points are 12 pixels, lines 14 high
// Without a font each character is a blank box of this width.
constexpr int32_t kMissingFontAdvance = 7;

TTF_Font* font = nullptr;
std::vector<CanvasRecord*> targets;

CanvasTarget newTarget(bool window, int32_t width, int32_t height) {
    auto* target = new CanvasRecord{window, {}, std::max(width, 0), std::max(height, 0), 0xFFFFFF, 0x000000, 0xFFFFFF};
    if (!window) target->pixels.assign(static_cast<size_t>(target->width) * target->height, 0);
    targets.push_back(target);
    return target;
}

PixelView pixelsOf(CanvasTarget target) {
    if (target->window) return layerClientPixels();
    return {target->pixels.data(), target->width, target->height};
}

void touched(CanvasTarget target) {
    if (target->window) layerWindowChanged();
}

void plot(const PixelView& view, int32_t x, int32_t y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= view.width || y >= view.height) return;
    view.pixels[static_cast<size_t>(y) * view.width + x] = colour;
}

std::string fontFromFontconfig() {
    std::string path;
    FILE* pipe = popen("fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null", "r");
    if (!pipe) return path;
    char buffer[512];
    size_t got = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    path.assign(buffer, got);
    return path;
}

}  // namespace

// --- the font and text, shared with the menu bar -----------------------------
void layerFontOpen() {
    if (font) return;
    font = TTF_OpenFont(kFontFile, kFontSize);
    if (font) return;
    std::string other = fontFromFontconfig();
    if (!other.empty()) font = TTF_OpenFont(other.c_str(), kFontSize);
    if (font) return;
    std::fprintf(stderr, "VopNES: cannot open the font %s (package fonts-dejavu-core); texts show as blank boxes\n",
                 kFontFile);
}

void layerFontClose() {
    if (font) TTF_CloseFont(font);
    font = nullptr;
}

void layerFreeTargets() {
    for (CanvasRecord* target : targets) delete target;
    targets.clear();
}

void layerFill(const PixelView& view, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour) {
    int32_t left = std::max(x, 0);
    int32_t top = std::max(y, 0);
    int32_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, view.width);
    int32_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, view.height);
    for (int32_t row = top; row < bottom; ++row)
        std::fill_n(view.pixels + static_cast<size_t>(row) * view.width + left, std::max(right - left, 0), colour);
}

int32_t layerTextWidth(std::string_view text) {
    if (text.empty()) return 0;
    if (!font) return static_cast<int32_t>(text.size()) * kMissingFontAdvance;
    std::string s(text);  // SDL_ttf wants the terminator
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

int32_t layerFontAscent() { return font ? TTF_FontAscent(font) : kCanvasLineHeight - 3; }

int32_t layerText(const PixelView& view, int32_t x, int32_t y, std::string_view text, uint32_t colour,
                  uint32_t background) {
    if (text.empty()) return 0;
    if (!font) {
        int32_t width = static_cast<int32_t>(text.size()) * kMissingFontAdvance;
        layerFill(view, x, y, width, kCanvasLineHeight, background);
        return width;
    }
    std::string s(text);
    SDL_Color fg{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour),
                 255};
    SDL_Color bg{static_cast<uint8_t>(background >> 16), static_cast<uint8_t>(background >> 8),
                 static_cast<uint8_t>(background), 255};
    SDL_Surface* rendered = TTF_RenderUTF8_Shaded(font, s.c_str(), fg, bg);
    if (!rendered) return 0;
    // The cell is kCanvasLineHeight rows of background; a descender that
    // reaches below it draws its own pixels only, not a taller box.
    const SDL_Palette* palette = rendered->format->palette;
    layerFill(view, x, y, rendered->w, kCanvasLineHeight, background);
    for (int row = 0; row < rendered->h; ++row) {
        const auto* source = static_cast<const uint8_t*>(rendered->pixels) + static_cast<size_t>(row) * rendered->pitch;
        for (int column = 0; column < rendered->w; ++column) {
            uint8_t index = source[column];
            if (row >= kCanvasLineHeight && index == 0) continue;
            const SDL_Color& c = palette->colors[index];
            plot(view, x + column, y + row, canvasRgb(c.r, c.g, c.b));
        }
    }
    int32_t width = rendered->w;
    SDL_FreeSurface(rendered);
    return width;
}

// --- targets -----------------------------------------------------------------
CanvasTarget canvasWindowTarget(WindowHandle window) {
    if (!window) return nullptr;
    return newTarget(true, 0, 0);
}

CanvasTarget canvasCreateTarget(int32_t width, int32_t height) { return newTarget(false, width, height); }

CanvasTarget canvasCreatePicture(int32_t width, int32_t height, const uint32_t* pixels) {
    CanvasTarget target = newTarget(false, width, height);
    if (!pixels) return target;
    for (size_t i = 0; i < target->pixels.size(); ++i) target->pixels[i] = pixels[i] & 0xFFFFFF;
    return target;
}

void canvasDeleteTarget(CanvasTarget target) {
    if (!target) return;
    auto at = std::find(targets.begin(), targets.end(), target);
    if (at == targets.end()) return;
    targets.erase(at);
    delete target;
}

PlatformPoint canvasTargetSize(CanvasTarget target) {
    if (!target) return {0, 0};
    PixelView view = pixelsOf(target);
    return {view.width, view.height};
}

// --- copies ------------------------------------------------------------------
void canvasCopy(CanvasTarget dst, int32_t dx, int32_t dy, int32_t width, int32_t height, CanvasTarget src, int32_t sx,
                int32_t sy) {
    if (!dst || !src) return;
    PixelView to = pixelsOf(dst);
    PixelView from = pixelsOf(src);
    // Clip the rectangle against both targets, moving both corners together.
    int32_t shiftX = std::max({0, -dx, -sx});
    int32_t shiftY = std::max({0, -dy, -sy});
    dx += shiftX;
    sx += shiftX;
    dy += shiftY;
    sy += shiftY;
    width = std::min({width - shiftX, to.width - dx, from.width - sx});
    height = std::min({height - shiftY, to.height - dy, from.height - sy});
    if (width <= 0 || height <= 0) return;
    std::vector<uint32_t> rows;
    if (to.pixels == from.pixels) {  // a copy within one target reads everything first
        rows.resize(static_cast<size_t>(width) * height);
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(&rows[static_cast<size_t>(row) * width],
                        from.pixels + static_cast<size_t>(sy + row) * from.width + sx, width * sizeof(uint32_t));
        from = {rows.data(), width, height};
        sx = 0;
        sy = 0;
    }
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(to.pixels + static_cast<size_t>(dy + row) * to.width + dx,
                    from.pixels + static_cast<size_t>(sy + row) * from.width + sx, width * sizeof(uint32_t));
    touched(dst);
}

// --- brush, pen, lines, rectangles, text and pixels --------------------------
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
    if (!target) return;
    PixelView view = pixelsOf(target);
    int32_t dx = std::abs(x1 - x0);
    int32_t dy = -std::abs(y1 - y0);
    int32_t stepX = x0 < x1 ? 1 : -1;
    int32_t stepY = y0 < y1 ? 1 : -1;
    int32_t error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        plot(view, x0, y0, target->pen);
        int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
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
    layerFill(view, left, top, width, height, target->pen);
    layerFill(view, left + 1, top + 1, width - 2, height - 2, target->brush);
    touched(target);
}

void canvasText(CanvasTarget target, int32_t x, int32_t y, std::string_view text) {
    if (!target) return;
    layerText(pixelsOf(target), x, y, text, 0x000000, target->background);
    touched(target);
}

uint32_t canvasGetPixel(CanvasTarget target, int32_t x, int32_t y) {
    if (!target) return kCanvasInvalid;
    PixelView view = pixelsOf(target);
    if (x < 0 || y < 0 || x >= view.width || y >= view.height) return kCanvasInvalid;
    return view.pixels[static_cast<size_t>(y) * view.width + x];
}
