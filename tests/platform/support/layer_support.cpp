// The test support: the layer's own state where it offers it, SDL's where it
// does not, and the calls between the program and the layer as the layer's
// tables of watched calls hand them over (platform/layer_calls.h).
#include "tests/platform/support/layer_support.h"

#include <map>

#include "platform/layer_calls.h"
#include "platform/layer_calls_sdl.h"
#include "platform/layer_menu.h"
#include "platform/layer_window_sdl.h"

namespace {

uint32_t presentedPixel(SDL_Window* window, int32_t x, int32_t y) {
    SDL_Renderer* renderer = window ? SDL_GetRenderer(window) : nullptr;
    int width = 0;
    int height = 0;
    if (!renderer || SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return 0xFFFFFFFF;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    uint32_t pixel = 0;
    SDL_Rect spot{x, y, 1, 1};
    if (SDL_RenderReadPixels(renderer, &spot, SDL_PIXELFORMAT_RGB888, &pixel, 4) != 0) return 0xFFFFFFFF;
    return pixel & 0xFFFFFF;
}

bool inClient(bool found, PlatformRect* rect) {
    if (!found) return false;
    rect->top -= kMenuBarHeight;
    rect->bottom -= kMenuBarHeight;
    return true;
}

uint16_t desktopDepth = 0;
bool surfacesOpened = false;
std::vector<DisplayRecord> records;

bool refuseOutputs = false;
uint32_t outputsOpened = 0;
SDL_AudioDeviceID lastOutput = 0;
SoundBuffer heldPrimary = nullptr;
SDL_AudioDeviceID primaryOutput = 0;
WAVEFORMATEX primaryFormat{};
std::map<SoundBuffer, uint32_t> buffers;

}  // namespace

uint32_t platformSdlWindowId() { return platformSdlWindow() ? SDL_GetWindowID(platformSdlWindow()) : 0; }
bool platformMenuTitleRect(int32_t popup, PlatformRect* rect) { return inClient(menuTitleRect(popup, rect), rect); }
bool platformMenuItemRect(int32_t popup, int32_t item, PlatformRect* rect) {
    return inClient(menuItemRect(popup, item, rect), rect);
}
int32_t platformMenuOpenPopup() { return menuOpenPopup(); }
uint32_t platformPopupWindowId() { return menuPopupWindowId(); }
uint32_t platformPopupWindowPixel(int32_t x, int32_t y) {
    return presentedPixel(SDL_GetWindowFromID(menuPopupWindowId()), x, y);
}
uint32_t platformPresentedPixel(int32_t x, int32_t y) {
    platformPresent();
    return presentedPixel(platformSdlWindow(), x, y);
}
void surfacesSetDesktopDepthForTests(uint16_t depth) { desktopDepth = depth; }
const std::vector<DisplayRecord>& surfacesRecords() { return records; }
void surfacesClearRecords() { records.clear(); }
void platformSoundRefuseOutputsForTests(bool refuse) { refuseOutputs = refuse; }

SoundOutputInfo platformSoundOutputInfo() {
    SoundOutputInfo info{};
    const char* driver = SDL_GetCurrentAudioDriver();
    info.driver = driver ? driver : "";
    info.opens = outputsOpened;
    info.buffers = static_cast<int32_t>(buffers.size());
    for (const auto& [buffer, bytes] : buffers) info.bufferBytes += bytes;
    if (!heldPrimary) return info;
    info.open = true;
    info.silent = primaryOutput == 0;
    info.playing =
        primaryOutput && SDL_WasInit(SDL_INIT_AUDIO) && SDL_GetAudioDeviceStatus(primaryOutput) == SDL_AUDIO_PLAYING;
    info.format = primaryFormat;
    return info;
}

// --- the calls watched -------------------------------------------------------
// Each watcher stands in the layer's table in front of the call it watches
// and makes the real one (real.*) itself.
namespace {

LayerCalls real{};
LayerSdlCalls realSdl{};

bool watchDisplayOpen() {
    if (!surfacesOpened) records.push_back({SurfacesCall::open, 0, 0, 0});
    surfacesOpened = true;
    return real.surfacesOpen();
}

void watchDisplayClose() {
    if (surfacesOpened) records.push_back({SurfacesCall::close, 0, 0, 0});
    surfacesOpened = false;
    real.surfacesClose();
}

void watchSetFullScreen(bool on) {
    if (surfacesOpened) records.push_back({SurfacesCall::fullScreen, on ? 1 : 0, 0, 0});
    real.setFullScreen(on);
}

void watchDisplaySetMode(int32_t width, int32_t height, int32_t bits) {
    if (surfacesOpened) records.push_back({SurfacesCall::setMode, width, height, bits});
    real.surfacesSetMode(width, height, bits);
}

bool watchDisplayFlip(Surface primary, bool waitVblank) {
    const bool flipped = real.surfacesFlip(primary, waitVblank);
    if (flipped) records.push_back({SurfacesCall::flip, waitVblank ? 1 : 0, 0, 0});
    return flipped;
}

void watchDisplayReset() {
    surfacesOpened = false;
    desktopDepth = 0;
    records.clear();
    real.surfacesReset();
}

int watchGetDesktopDisplayMode(int index, SDL_DisplayMode* mode) {
    const int result = realSdl.getDesktopDisplayMode(index, mode);
    if (result == 0 && desktopDepth) {
        mode->format = desktopDepth == 8    ? SDL_PIXELFORMAT_INDEX8
                       : desktopDepth == 15 ? SDL_PIXELFORMAT_RGB555
                       : desktopDepth == 16 ? SDL_PIXELFORMAT_RGB565
                       : desktopDepth == 24 ? SDL_PIXELFORMAT_RGB24
                                            : SDL_PIXELFORMAT_ARGB8888;
    }
    return result;
}

int watchInitSubSystem(Uint32 flags) {
    if ((flags & SDL_INIT_AUDIO) && !SDL_WasInit(SDL_INIT_AUDIO)) outputsOpened = 0;
    return realSdl.initSubSystem(flags);
}

SDL_AudioDeviceID watchOpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* wanted,
                                       SDL_AudioSpec* obtained, int changes) {
    lastOutput = realSdl.openAudioDevice(device, capture, wanted, obtained, changes);
    if (lastOutput) ++outputsOpened;
    return lastOutput;
}

SoundBuffer watchSoundCreatePrimary(SoundDevice device) {
    if (refuseOutputs) return nullptr;
    lastOutput = 0;
    SoundBuffer primary = real.soundCreatePrimary(device);
    if (!primary) return nullptr;
    heldPrimary = primary;
    primaryOutput = lastOutput;
    primaryFormat = {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
    return primary;
}

int32_t watchSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format) {
    const int32_t result = real.soundSetFormat(primary, format);
    if (result == 0 && primary == heldPrimary) primaryFormat = format;
    return result;
}

SoundBuffer watchSoundCreateBuffer(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format) {
    SoundBuffer buffer = real.soundCreateBuffer(device, bytes, format);
    if (buffer) buffers[buffer] = bytes;
    return buffer;
}

void watchSoundReleaseBuffer(SoundBuffer buffer) {
    buffers.erase(buffer);
    if (buffer && buffer == heldPrimary) {
        heldPrimary = nullptr;
        primaryOutput = 0;
    }
    real.soundReleaseBuffer(buffer);
}

// Before any test runs: the tables hold the real functions from the start.
[[maybe_unused]] const bool kWatching = [] {
    real = layerCalls;
    realSdl = layerSdlCalls;
    layerCalls = {watchDisplayOpen,       watchDisplayClose,      watchDisplayReset,       watchDisplaySetMode,
                  watchDisplayFlip,       watchSetFullScreen,     watchSoundCreatePrimary, watchSoundSetFormat,
                  watchSoundCreateBuffer, watchSoundReleaseBuffer};
    layerSdlCalls = {watchGetDesktopDisplayMode, watchInitSubSystem, watchOpenAudioDevice, realSdl.openFont};
    return true;
}();

}  // namespace
