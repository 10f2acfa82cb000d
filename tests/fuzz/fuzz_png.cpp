// Fuzz target: any file read as vopframes reads an --expect reference, at
// the frame's size (256 x 240), and, when the file declares a small size of
// its own, at that size as well, which reaches the decoding of every colour
// type and depth in far fewer bytes. Nothing may crash, leak or touch memory
// it does not own; a picture read at the size asked for holds exactly its
// pixels, one of another size none, and a refusal says why.
//
// libpng refuses a chunk whose CRC is wrong, and a plain mutation of a
// chunk almost always makes it so: the mutator mends every chunk's CRC after
// libFuzzer's own mutation, so that the mutations reach what the chunks hold.
// libpng is the system's, built without coverage, so the fuzzer cannot see
// which of its paths an input takes; it sees what became of the input
// instead, in counters of the target's own (see outcomes below).
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/files/png_file.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr int kFrameWidth = 256, kFrameHeight = 240;
// A declared size this small or smaller is read a second time at that size.
constexpr int kSmallSide = 64;

// The file lives in memory: the reader opens it by name as it would any
// reference, and nothing touches the disk.
int pngFd = -1;
char pngPath[64];

// libFuzzer's extra counters: one for each form the header names (colour
// type, bit depth, interlace) together with each outcome (read, another
// size, or the reason of a refusal), so that an input reaching a new pair
// is kept even where libpng shows no new path.
constexpr size_t kOutcomes = 64;
constexpr uint8_t kColourTypes[5] = {0, 2, 3, 4, 6};
constexpr uint8_t kBitDepths[5] = {1, 2, 4, 8, 16};
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t outcomes[(1 + 5 * 5 * 2) * kOutcomes];
size_t formIndex = 0;  // of the input being read

// The header's colour type, bit depth and interlace method where a
// well-formed file has them; 0 for any that PNG has no such value for.
size_t formOf(const uint8_t* data, size_t size) {
    if (size < 29 || data[28] > 1) return 0;
    size_t form = 0;
    for (size_t c = 0; c < 5; ++c)
        for (size_t d = 0; d < 5; ++d)
            if (data[25] == kColourTypes[c] && data[24] == kBitDepths[d]) form = 1 + (c * 5 + d) * 2 + data[28];
    return form;
}

void count(size_t outcome) {
    uint8_t& counter = outcomes[formIndex * kOutcomes + outcome];
    if (counter < 255) ++counter;
}

// FNV-1a, to spread the reasons over the counters.
size_t reasonOutcome(const std::string& reason) {
    uint32_t h = 2166136261u;
    for (const char c : reason) h = (h ^ uint8_t(c)) * 16777619u;
    return 2 + h % (kOutcomes - 2);
}

void fail(const char* what, int width, int height) {
    std::fprintf(stderr, "fuzz_png: %s, read at %d x %d\n", what, width, height);
    std::abort();
}

Picture readAt(int width, int height) {
    Picture picture;
    std::string error;
    if (!pngReadPicture(pngPath, picture, error, width, height)) {
        if (error.empty()) fail("refused without a reason", width, height);
        count(reasonOutcome(error));
        return Picture{};
    }
    if (picture.width <= 0 || picture.height <= 0) fail("a picture of no size", width, height);
    const bool asked = picture.width == width && picture.height == height;
    count(asked ? 0 : 1);
    if (asked && picture.rgb.size() != size_t(width) * size_t(height)) fail("pixels missing", width, height);
    if (!asked && !picture.rgb.empty()) fail("a picture of another size decoded", width, height);
    return picture;
}

uint32_t bigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    // After the 8-byte signature, chunk by chunk: the length, the type, the
    // data, then the CRC-32 of the type and the data. A length past the end
    // ends the walk; the reader is to tell that itself.
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = bigEndian(data + at);
        if (length > size - at - 12) break;
        const uint32_t crc = uint32_t(crc32(0, data + at + 4, uInt(length) + 4));
        uint8_t* out = data + at + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + size_t(length);
    }
    return size;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pngFd = memfd_create("expect.png", 0);
    if (pngFd < 0) {
        std::perror("memfd_create");
        std::exit(1);
    }
    std::snprintf(pngPath, sizeof pngPath, "/proc/self/fd/%d", pngFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(pngFd, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(pngFd, data + done, size - done, off_t(done));
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    formIndex = formOf(data, size);
    const Picture declared = readAt(kFrameWidth, kFrameHeight);
    if (declared.rgb.empty() && declared.width > 0 && declared.width <= kSmallSide && declared.height > 0 &&
        declared.height <= kSmallSide)
        readAt(declared.width, declared.height);
    return 0;
}
