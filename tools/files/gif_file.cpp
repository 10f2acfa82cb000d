#include "tools/files/gif_file.h"

#include <gif_lib.h>

#include <cstring>

namespace {

// The system's reason when a write was lost, else giflib's.
std::string gifError(const GifFile& file, int code) {
    if (file.out.error) return std::strerror(file.out.error);
    const char* text = GifErrorString(code);
    return text ? text : "GIF error " + std::to_string(code);
}

int gifWriteBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<OutputFile*>(gif->UserData);
    return length >= 0 && outputWrite(*out, bytes, size_t(length)) ? length : 0;
}

// Console time at the end of frame, in hundredths, rounded to the nearest.
uint64_t hundredthsAt(uint64_t frame) { return (frame * 100 + 30) / 60; }

uint8_t nearestEntry(const std::vector<uint32_t>& palette, uint32_t rgb) {
    uint8_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int64_t dr = int64_t(palette[i] >> 16 & 0xFF) - int64_t(rgb >> 16 & 0xFF);
        const int64_t dg = int64_t(palette[i] >> 8 & 0xFF) - int64_t(rgb >> 8 & 0xFF);
        const int64_t db = int64_t(palette[i] & 0xFF) - int64_t(rgb & 0xFF);
        const int64_t d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = uint8_t(i);
        }
    }
    return best;
}

void abandon(GifFile& file) {
    if (file.gif) {
        int ignored = 0;
        EGifCloseFile(file.gif, &ignored);
        file.gif = nullptr;
    }
    outputAbandon(file.out);
}

}  // namespace

uint16_t gifDelay(uint32_t frame, uint32_t step) {
    if (step <= 1) return 2;
    const uint64_t delay = hundredthsAt(uint64_t(frame) + step) - hundredthsAt(frame);
    return delay > 0xFFFF ? 0xFFFF : uint16_t(delay);
}

bool gifFileOpen(GifFile& file, const std::string& path, int width, int height, const std::vector<uint32_t>& palette,
                 std::string& error) {
    file = GifFile{};
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || palette.empty() || palette.size() > 256) {
        error = "no picture size or colour table for a GIF";
        return false;
    }
    if (!outputOpen(file.out, path, kOutputGiven, error)) return false;
    int code = 0;
    file.gif = EGifOpen(&file.out, gifWriteBytes, &code);
    if (!file.gif) {
        error = gifError(file, code);
        outputAbandon(file.out);
        return false;
    }
    file.width = width;
    file.height = height;
    file.palette = palette;
    for (size_t i = palette.size(); i-- > 0;) file.index[palette[i] & 0xFFFFFF] = uint8_t(i);

    // A table of a power of two entries, the unused ones black.
    int entries = 2;
    while (entries < int(palette.size())) entries *= 2;
    ColorMapObject* map = GifMakeMapObject(entries, nullptr);
    if (!map) {
        error = "out of memory";
        abandon(file);
        return false;
    }
    for (int i = 0; i < entries; ++i) {
        const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
        map->Colors[i] = GifColorType{GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
    }
    EGifSetGifVersion(file.gif, true);
    const bool described = EGifPutScreenDesc(file.gif, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // The application extension that makes players loop: count 0, for ever.
    static const uint8_t kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const uint8_t kLoopForever[] = {1, 0, 0};
    const bool looped = described && EGifPutExtensionLeader(file.gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                        EGifPutExtensionBlock(file.gif, sizeof kLoopName, kLoopName) == GIF_OK &&
                        EGifPutExtensionBlock(file.gif, sizeof kLoopForever, kLoopForever) == GIF_OK &&
                        EGifPutExtensionTrailer(file.gif) == GIF_OK;
    if (!looped) {
        error = gifError(file, file.gif->Error);
        abandon(file);
        return false;
    }
    file.pixels.assign(size_t(width) * size_t(height), 0);
    return true;
}

bool gifFileAdd(GifFile& file, const uint32_t* rgb, uint16_t delay, std::string& error) {
    if (!file.gif) {
        error = "the GIF is not open";
        return false;
    }
    const int w = file.width, h = file.height;
    uint32_t lastColour = ~0u;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < file.pixels.size(); ++i) {
        const uint32_t c = rgb[i] & 0xFFFFFF;
        if (c != lastColour) {
            auto found = file.index.find(c);
            if (found == file.index.end()) found = file.index.emplace(c, nearestEntry(file.palette, c)).first;
            lastColour = c;
            lastIndex = found->second;
        }
        file.pixels[i] = lastIndex;
    }

    // The rectangle that changed; the whole picture the first time, and one
    // pixel (left as it was) when nothing changed, to carry the delay.
    int left = 0, top = 0, right = w - 1, bottom = h - 1;
    if (!file.previous.empty()) {
        left = w;
        top = h;
        right = -1;
        bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (file.pixels[size_t(y) * w + x] != file.previous[size_t(y) * w + x]) {
                    if (x < left) left = x;
                    if (x > right) right = x;
                    if (y < top) top = y;
                    bottom = y;
                }
        if (right < 0) left = right = top = bottom = 0;
    }

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(file.gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK &&
              EGifPutImageDesc(file.gif, left, top, right - left + 1, bottom - top + 1, false, nullptr) == GIF_OK;
    for (int y = top; ok && y <= bottom; ++y)
        ok = EGifPutLine(file.gif, &file.pixels[size_t(y) * w + left], right - left + 1) == GIF_OK;
    if (!ok) {
        error = gifError(file, file.gif->Error);
        abandon(file);
        return false;
    }
    file.previous.swap(file.pixels);
    if (file.pixels.empty()) file.pixels.assign(file.previous.size(), 0);
    ++file.frames;
    return true;
}

bool gifFileClose(GifFile& file, std::string& error) {
    if (!file.gif) {
        error = "the GIF is not open";
        return false;
    }
    // The trailer's write is not checked by giflib; the output keeps its fault.
    int code = 0;
    const bool closed = EGifCloseFile(file.gif, &code) == GIF_OK;
    file.gif = nullptr;
    if (!closed) {
        error = gifError(file, code);
        outputAbandon(file.out);
        return false;
    }
    return outputClose(file.out, error);
}
