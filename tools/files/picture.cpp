#include "tools/files/picture.h"

#include <zlib.h>

#include "video/memory_display.h"
#include "video/video.h"

Picture pictureOfPresentedFrame() {
    Picture picture;
    picture.rgb = memoryDisplayPresentedRgb();
    if (!picture.rgb.empty()) {
        picture.width = kFrameWidth;
        picture.height = kFrameHeight;
    }
    return picture;
}

uint32_t pictureCrc32(const Picture& picture) {
    std::vector<uint8_t> bytes(picture.rgb.size() * 3);
    for (size_t i = 0; i < picture.rgb.size(); ++i) {
        bytes[i * 3] = uint8_t(picture.rgb[i] >> 16);
        bytes[i * 3 + 1] = uint8_t(picture.rgb[i] >> 8);
        bytes[i * 3 + 2] = uint8_t(picture.rgb[i]);
    }
    return uint32_t(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

uint64_t pictureCompare(const Picture& got, const Picture& expected, Picture* marked) {
    if (got.width != expected.width || got.height != expected.height || got.rgb.size() != expected.rgb.size())
        return uint64_t(got.rgb.size() > expected.rgb.size() ? got.rgb.size() : expected.rgb.size());
    if (marked) {
        marked->width = got.width;
        marked->height = got.height;
        marked->rgb.resize(got.rgb.size());
    }
    uint64_t differing = 0;
    for (size_t i = 0; i < got.rgb.size(); ++i) {
        const uint32_t p = got.rgb[i];
        const bool differs = p != expected.rgb[i];
        differing += differs;
        if (!marked) continue;
        // A third of the brightness at most, so that the marks stand out on
        // any picture.
        const uint32_t grey = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 9;
        marked->rgb[i] = differs ? kPictureMark : grey << 16 | grey << 8 | grey;
    }
    return differing;
}
