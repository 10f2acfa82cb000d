// The window's picture on SDL's renderer: the content (the menu bar's rows,
// then the client area, a view into the same pixels below the bar) in one
// streaming texture, a full screen's own picture in another, and a frame
// stretched by a whole factor in a third, which the renderer scales.
#include "platform/layer_picture.h"

#include <cstring>
#include <initializer_list>

#include "platform/layer_window.h"  // kMenuBarHeight

namespace {

constexpr uint32_t kBackground = 0x000000;  // the window class's brush

struct {
    SDL_Surface* content;
    SDL_Surface* client;
    SDL_Surface* scratch;  // the content with an open popup drawn over it
    SDL_Renderer* renderer;
    SDL_Texture* texture;  // the content, streaming
    int32_t textureWidth, textureHeight;
    SDL_Texture* screenTexture;  // a full screen's own picture
    int32_t screenTextureWidth, screenTextureHeight;
    // A stretched copy into the client area not made yet: its source as it
    // was, drawn scaled by the renderer (see pictureClientStretch).
    SDL_Surface* stretchSource;
    SDL_Texture* stretchTexture;
    int32_t stretchTextureWidth, stretchTextureHeight;
    SDL_Rect stretchPlace;  // client coordinates
    bool stretchPending;
    bool stretchUploaded;
    int32_t logicalWidth, logicalHeight;  // the renderer's logical size; 0 for none
    bool fullScreen;
    bool changed;     // something new to present
    bool wholeDirty;  // the menu bar and the whole content go to the texture again
    bool rectDirty;   // only dirtyRect (content coordinates) does
    SDL_Rect dirtyRect;
} pic{};
SDL_Surface* screen = nullptr;  // see pictureShowScreen; it outlives the window
// Set by the menu, which lives above (see pictureSetBarPainter).
PicturePainter barPainter = nullptr;
bool popupOpen = false;

void paintBar(const PixelView& content) {
    if (barPainter) barPainter(content);
}

// The stretched copy left to the renderer, made into the client area after all.
void makeStretch() {
    if (!pic.stretchPending) return;
    pic.stretchPending = false;
    if (!pic.client || !pic.stretchSource) return;
    SDL_Rect place = pic.stretchPlace;
    SDL_BlitScaled(pic.stretchSource, nullptr, pic.client, &place);
    SDL_Rect seen{};
    SDL_Rect client{0, 0, pic.client->w, pic.client->h};
    if (SDL_IntersectRect(&pic.stretchPlace, &client, &seen)) pictureClientChanged(seen);
}

void freeContent() {
    pic.stretchPending = false;
    for (SDL_Surface** surface : {&pic.client, &pic.content, &pic.scratch, &pic.stretchSource}) {
        if (*surface) SDL_FreeSurface(*surface);
        *surface = nullptr;
    }
}


// A new picture of the size, the old client area kept where it overlaps.
void resizeClient(int32_t width, int32_t height) {
    makeStretch();
    SDL_Surface* content = SDL_CreateRGBSurfaceWithFormat(0, width, height + kMenuBarHeight, 32, kLayerFormat);
    SDL_Surface* client = nullptr;
    if (content) {
        SDL_FillRect(content, nullptr, kBackground);
        uint8_t* below =
            content->pixels ? static_cast<uint8_t*>(content->pixels) + kMenuBarHeight * content->pitch : nullptr;
        client = SDL_CreateRGBSurfaceWithFormatFrom(below, width, height, 32, content->pitch, kLayerFormat);
    }
    if (client && pic.client) SDL_BlitSurface(pic.client, nullptr, client, nullptr);
    freeContent();
    pic.content = content;
    pic.client = client;
    pic.wholeDirty = true;
}


// One streaming texture holds the window's content and another a full
// screen's own picture; each is handed only what changed since the last
// present.
bool ensureTexture(SDL_Texture** texture, int32_t* textureWidth, int32_t* textureHeight, int32_t width,
                   int32_t height) {
    if (*texture && *textureWidth == width && *textureHeight == height) return false;
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = SDL_CreateTexture(pic.renderer, kLayerFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
    *textureWidth = width;
    *textureHeight = height;
    return true;
}

void upload(SDL_Surface* from, const SDL_Rect* rect) {
    const auto* pixels = static_cast<const uint8_t*>(from->pixels);
    if (rect) pixels += rect->y * from->pitch + rect->x * 4;
    SDL_UpdateTexture(pic.texture, rect, pixels, from->pitch);
}

// The menu bar is painted into the content's own top rows; an open popup
// reaches over the client area, so it is painted over a copy.
void refreshContent() {
    SDL_Surface* content = pic.content;
    if (!content || content->w <= 0 || content->h <= 0) return;
    if (ensureTexture(&pic.texture, &pic.textureWidth, &pic.textureHeight, content->w, content->h))
        pic.wholeDirty = true;
    if (popupOpen || pic.fullScreen) makeStretch();
    if (!pic.texture || (!pic.wholeDirty && !pic.rectDirty)) return;
    if (popupOpen) {
        SDL_Surface* scratch = pic.scratch;
        if (!scratch || scratch->w != content->w || scratch->h != content->h) {
            if (scratch) SDL_FreeSurface(scratch);
            scratch = pic.scratch = SDL_CreateRGBSurfaceWithFormat(0, content->w, content->h, 32, kLayerFormat);
        }
        if (!scratch) return;
        SDL_BlitSurface(content, nullptr, scratch, nullptr);
        paintBar({scratch, scratch->w, scratch->h});
        upload(scratch, nullptr);
    } else if (pic.wholeDirty) {
        paintBar({content, content->w, content->h});
        upload(content, nullptr);
    } else {
        upload(content, &pic.dirtyRect);
    }
    pic.wholeDirty = false;
    pic.rectDirty = false;
}

// The window's content with the stretched copy drawn over it by the
// renderer: the content only around it, then the copy scaled into its place.
void renderStretch(SDL_Texture* content) {
    SDL_Surface* source = pic.stretchSource;
    if (ensureTexture(&pic.stretchTexture, &pic.stretchTextureWidth, &pic.stretchTextureHeight,
                      source->w, source->h))
        pic.stretchUploaded = false;
    if (!pic.stretchTexture) {
        makeStretch();
        refreshContent();
        SDL_RenderCopy(pic.renderer, content, nullptr, nullptr);
        return;
    }
    if (!pic.stretchUploaded)
        SDL_UpdateTexture(pic.stretchTexture, nullptr, source->pixels, source->pitch);
    pic.stretchUploaded = true;
    const int32_t width = pic.content->w;
    const int32_t height = pic.content->h;
    SDL_Rect client{0, kMenuBarHeight, pic.client->w, pic.client->h};
    SDL_Rect place = pic.stretchPlace;
    place.y += kMenuBarHeight;
    SDL_Rect shown{};
    if (!SDL_IntersectRect(&place, &client, &shown)) shown = {0, height, 0, 0};
    if (shown.x != place.x || shown.y != place.y) {
        makeStretch();
        refreshContent();
        SDL_RenderCopy(pic.renderer, content, nullptr, nullptr);
        return;
    }
    const SDL_Rect around[] = {{0, 0, width, shown.y},
                               {0, shown.y + shown.h, width, height - shown.y - shown.h},
                               {0, shown.y, shown.x, shown.h},
                               {shown.x + shown.w, shown.y, width - shown.x - shown.w, shown.h}};
    for (const SDL_Rect& band : around)
        if (band.w > 0 && band.h > 0) SDL_RenderCopy(pic.renderer, content, &band, &band);
    if (shown.w <= 0 || shown.h <= 0) return;
    // Whole source pixels, then the rows and columns that the client area
    // cuts through, each scaled to what is left: the software renderer would
    // otherwise stretch a copy that reaches past the window into a picture
    // of its own first, every time.
    const int32_t scaleX = place.w / source->w;
    const int32_t scaleY = place.h / source->h;
    const int32_t columns = shown.w / scaleX;
    const int32_t rows = shown.h / scaleY;
    const int32_t restX = shown.w - columns * scaleX;
    const int32_t restY = shown.h - rows * scaleY;
    const SDL_Rect pieces[][2] = {
        {{0, 0, columns, rows}, {shown.x, shown.y, columns * scaleX, rows * scaleY}},
        {{0, rows, columns, 1}, {shown.x, shown.y + rows * scaleY, columns * scaleX, restY}},
        {{columns, 0, 1, rows}, {shown.x + columns * scaleX, shown.y, restX, rows * scaleY}},
        {{columns, rows, 1, 1}, {shown.x + columns * scaleX, shown.y + rows * scaleY, restX, restY}}};
    for (const auto& piece : pieces)
        if (piece[1].w > 0 && piece[1].h > 0)
            SDL_RenderCopy(pic.renderer, pic.stretchTexture, &piece[0], &piece[1]);
}

// Draws the picture into the renderer, without presenting it.
void render() {
    if (!pic.content) return;
    SDL_Texture* texture = nullptr;
    int32_t width = pic.content->w;
    int32_t height = pic.content->h;
    if (SDL_Surface* picture = screen) {
        ensureTexture(&pic.screenTexture, &pic.screenTextureWidth, &pic.screenTextureHeight,
                      picture->w, picture->h);
        texture = pic.screenTexture;
        if (texture) SDL_UpdateTexture(texture, nullptr, picture->pixels, picture->pitch);
        width = picture->w;
        height = picture->h;
    } else {
        refreshContent();
        texture = pic.texture;
    }
    // A full screen shows its picture (or, with none of its own, F2 while no
    // game runs, the content) as large as fits, with its shape, centred.
    if (!pic.fullScreen) width = height = 0;
    if (width != pic.logicalWidth || height != pic.logicalHeight)
        SDL_RenderSetLogicalSize(pic.renderer, width, height);
    pic.logicalWidth = width;
    pic.logicalHeight = height;
    // Only a picture that leaves part of the output uncovered needs the
    // clear: it would be one more pass over every pixel.
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(pic.renderer, &outputWidth, &outputHeight);
    if (!texture || int64_t{outputWidth} * height != int64_t{outputHeight} * width) {
        SDL_SetRenderDrawColor(pic.renderer, 0, 0, 0, 255);
        SDL_RenderClear(pic.renderer);
    }
    if (!texture) return;
    if (screen || !pic.stretchPending) {
        const SDL_Rect content{0, 0, pic.content->w, pic.content->h};
        SDL_RenderCopy(pic.renderer, texture, nullptr, pic.fullScreen ? nullptr : &content);
        return;
    }
    renderStretch(texture);
}

// An OpenGL renderer drawn by the CPU (Mesa's llvmpipe or softpipe where
// there is no GPU) costs several times what SDL's own software renderer does
// for the same picture.
bool softwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned kGlVendor = 0x1F00;
    constexpr unsigned kGlRenderer = 0x1F01;
    for (unsigned name : {kGlVendor, kGlRenderer}) {
        const auto* text = reinterpret_cast<const char*>(getString(name));
        if (!text) continue;
        for (const char* word : {"llvmpipe", "softpipe", "Software", "software"})
            if (std::strstr(text, word)) return true;
    }
    return false;
}

}  // namespace

bool pictureOpen(SDL_Window* window, int32_t clientWidth, int32_t clientHeight) {
    pictureClose();
    resizeClient(clientWidth, clientHeight);
    pic.renderer = SDL_CreateRenderer(window, -1, 0);
    if (pic.renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && softwareGl(pic.renderer)) {
        SDL_DestroyRenderer(pic.renderer);
        pic.renderer = nullptr;
    }
    if (!pic.renderer) pic.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!pic.renderer) pictureClose();
    pic.changed = pic.wholeDirty = pic.renderer != nullptr;
    return pic.renderer != nullptr;
}

void pictureClose() {
    for (SDL_Texture* texture : {pic.texture, pic.screenTexture, pic.stretchTexture})
        if (texture) SDL_DestroyTexture(texture);
    if (pic.renderer) SDL_DestroyRenderer(pic.renderer);
    freeContent();
    pic = {};
}

void pictureResize(int32_t clientWidth, int32_t clientHeight) {
    if (pic.client) resizeClient(clientWidth, clientHeight);
}

void pictureSetFullScreen(bool on) {
    pic.fullScreen = on;
    screen = nullptr;  // the display hands its picture again once it has one
    pictureChanged();
    if (on) return;
    // What the window showed is lost, as when the original's desktop comes
    // back: the client area is the class's black until it is drawn again.
    pic.stretchPending = false;
    if (pic.client) SDL_FillRect(pic.client, nullptr, kBackground);
}

void pictureShowScreen(SDL_Surface* picture) {
    screen = picture;
    pictureChanged();
}

bool pictureScreenShown() { return screen != nullptr; }

void pictureSetBarPainter(PicturePainter painter) { barPainter = painter; }

void pictureSetMenuOpen(bool open) {
    popupOpen = open;
    pictureChanged();
}

bool picturePresent() {
    if (!pic.renderer || !pic.changed) return false;
    pic.changed = false;
    render();
    SDL_RenderPresent(pic.renderer);
    return true;
}

PixelView pictureClient() {
    if (!pic.client) return {nullptr, 0, 0};
    makeStretch();
    return {pic.client, pic.client->w, pic.client->h};
}

void pictureChanged() {
    pic.changed = true;
    pic.wholeDirty = true;
}

void pictureClientStretch(SDL_Surface* source, const SDL_Rect& from, const SDL_Rect& place) {
    if (!pic.client) return;
    const bool samePlace = pic.stretchPending && SDL_RectEquals(&place, &pic.stretchPlace);
    if (!samePlace) makeStretch();
    SDL_Surface*& kept = pic.stretchSource;
    if (kept && (kept->w != from.w || kept->h != from.h)) {
        SDL_FreeSurface(kept);
        kept = nullptr;
    }
    if (!kept) kept = SDL_CreateRGBSurfaceWithFormat(0, from.w, from.h, 32, kLayerFormat);
    if (!kept) return;
    SDL_Rect part = from;
    SDL_BlitSurface(source, &part, kept, nullptr);
    pic.stretchPlace = place;
    pic.stretchPending = true;
    pic.stretchUploaded = false;
    pic.changed = true;
}

void pictureClientChanged(const SDL_Rect& rect) {
    SDL_Rect inContent{rect.x, rect.y + kMenuBarHeight, rect.w, rect.h};
    if (pic.rectDirty)
        SDL_UnionRect(&pic.dirtyRect, &inContent, &pic.dirtyRect);
    else
        pic.dirtyRect = inContent;
    pic.rectDirty = true;
    pic.changed = true;
}

