// The window's picture on SDL's renderer: the content (the menu bar's rows,
// then the client area, a view into the same pixels) in one streaming
// texture, a full screen's own picture in another.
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
    SDL_Texture* texture;                 // the content
    SDL_Texture* screenTexture;           // a full screen's own picture
    int32_t logicalWidth, logicalHeight;  // the renderer's logical size; 0 for none
    bool fullScreen;
    bool changed;     // something new to present
    bool wholeDirty;  // the menu bar and the whole content go to the texture again
    bool rectDirty;   // only dirtyRect (content coordinates) does
    SDL_Rect dirtyRect;
} pic{};
SDL_Surface* screen = nullptr;  // see pictureShowScreen; it outlives the window
PicturePainter barPainter = nullptr;
bool popupOpen = false;

void paintBar(const PixelView& content) {
    if (barPainter) barPainter(content);
}

void freeContent() {
    for (SDL_Surface** surface : {&pic.client, &pic.content, &pic.scratch}) {
        if (*surface) SDL_FreeSurface(*surface);
        *surface = nullptr;
    }
}

// A new picture of the size, the old client area kept where it overlaps.
void resizeClient(int32_t width, int32_t height) {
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

// True when it was made anew.
bool ensureTexture(SDL_Texture** texture, int32_t width, int32_t height) {
    int w = 0;
    int h = 0;
    if (*texture && SDL_QueryTexture(*texture, nullptr, nullptr, &w, &h) == 0 && w == width && h == height)
        return false;
    if (*texture) SDL_DestroyTexture(*texture);
    *texture = SDL_CreateTexture(pic.renderer, kLayerFormat, SDL_TEXTUREACCESS_STREAMING, width, height);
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
    if (ensureTexture(&pic.texture, content->w, content->h)) pic.wholeDirty = true;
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

// Draws the picture into the renderer, without presenting it.
void render() {
    if (!pic.content) return;
    SDL_Texture* texture = nullptr;
    int32_t width = pic.content->w;
    int32_t height = pic.content->h;
    if (SDL_Surface* picture = screen) {
        ensureTexture(&pic.screenTexture, picture->w, picture->h);
        texture = pic.screenTexture;
        if (texture) SDL_UpdateTexture(texture, nullptr, picture->pixels, picture->pitch);
        width = picture->w;
        height = picture->h;
    } else {
        refreshContent();
        texture = pic.texture;
    }
    // A full screen shows its picture (or the content) as large as fits.
    if (!pic.fullScreen) width = height = 0;
    if (width != pic.logicalWidth || height != pic.logicalHeight) SDL_RenderSetLogicalSize(pic.renderer, width, height);
    pic.logicalWidth = width;
    pic.logicalHeight = height;
    // The clear is one more pass over every pixel: only where it shows.
    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(pic.renderer, &outputWidth, &outputHeight);
    if (!texture || int64_t{outputWidth} * height != int64_t{outputHeight} * width) {
        SDL_SetRenderDrawColor(pic.renderer, 0, 0, 0, 255);
        SDL_RenderClear(pic.renderer);
    }
    if (!texture) return;
    const SDL_Rect content{0, 0, pic.content->w, pic.content->h};
    SDL_RenderCopy(pic.renderer, texture, nullptr, pic.fullScreen ? nullptr : &content);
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
    for (SDL_Texture* texture : {pic.texture, pic.screenTexture})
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
    return {pic.client, pic.client->w, pic.client->h};
}

void pictureChanged() {
    pic.changed = true;
    pic.wholeDirty = true;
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
