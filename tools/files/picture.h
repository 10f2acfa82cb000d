// Pictures as the frame tool handles them: 0xRRGGBB pixels, rows from the
// top. A frame, a reference read from a file, the difference of the two.
#pragma once
#include <cstdint>
#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
};

// The presented frame of the memory display; empty before the first present.
Picture pictureOfPresentedFrame();

// CRC-32 (zlib's, the one of PNG and gzip) of the picture's bytes R, G, B of
// each pixel in order: what a PNG of it holds, before compression.
uint32_t pictureCrc32(const Picture& picture);

// How many pixels of got differ from expected; every pixel when the sizes
// differ. When marked is given and the sizes agree, it becomes got with the
// differing pixels in magenta and the others dimmed to grey.
uint64_t pictureCompare(const Picture& got, const Picture& expected, Picture* marked);
constexpr uint32_t kPictureMark = 0xFF00FF;
