// Fuzz target: any file loaded as a cartridge and run through the loader,
// the CPU and the PPU as a session runs them, for as many frames, at the
// frame surface depth and with the buttons the input asks for. Nothing may
// crash, touch memory it does not own or write past the 256 x 240 picture,
// no frame may end with the surface locked, and a picture must have been
// presented. One input in eight runs at all four depths instead, and the last
// picture must be the same at each (at 16 bits, as far as 16 bits can hold it).
// Which inputs those are follows from a hash of the whole input, so that any
// mutation draws again (a bit of the input would be inherited by most of the
// corpus) and a saved input always runs as it ran when it was found.
//
// An input is a control block, then the image:
//   byte 0      bits 0-1 the depth (8, 16, 24, 32), bit 2 the backdrop fill
//               ("Hardware fill")
//   byte 1      the frame count, 1 + byte % 60; 2 + byte % 59 at every
//               depth, since the first frame of a session is drawn on a
//               surface that no frame's end has filled yet, and a fresh
//               surface holds black at 16 and 32 bits but colour 0 at 8
//   bytes 2-61  the buttons held in each frame (bit 0 A to bit 7 Right)
// A short input leaves the missing control bytes zero and the image empty.
// tests/fuzz/run.sh puts blocks (seeds/*.controls) in front of the seed
// cartridges.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/log.h"
#include "input/input.h"
#include "video/memory_display.h"

namespace {

constexpr int kMaxFrames = 60;
constexpr size_t kControlBytes = 2 + kMaxFrames;
constexpr int kWidth = 256;
constexpr uint16_t kDepths[4] = {8, 16, 24, 32};

struct Controls {
    uint16_t depth;
    uint32_t hardwareFill;
    bool everyDepth;
    int frames;
    uint8_t buttons[kMaxFrames];
};

// FNV-1a; a loop over every byte of every input, which coverage would only slow.
__attribute__((no_sanitize("coverage"))) uint32_t hashOf(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

Controls readControls(const uint8_t* data, size_t size) {
    uint8_t block[kControlBytes] = {};
    if (size) std::memcpy(block, data, size < kControlBytes ? size : kControlBytes);
    Controls c{};
    c.depth = kDepths[block[0] & 3];
    c.hardwareFill = (block[0] >> 2) & 1;
    c.everyDepth = hashOf(data, size) % 8 == 0;
    c.frames = c.everyDepth ? 2 + block[1] % (kMaxFrames - 1) : 1 + block[1] % kMaxFrames;
    std::memcpy(c.buttons, block + 2, kMaxFrames);
    return c;
}

// The image lives in an in-memory file: the loader opens it by name as it
// would any image, and nothing touches the disk.
int imageFd = -1;
char imagePath[64];

void fail(const char* what, uint16_t depth) {
    std::fprintf(stderr, "fuzz_cartridge: %s at depth %u\n", what, unsigned(depth));
    std::abort();
}

using Picture = std::vector<uint32_t>;

void holdButtons(uint8_t buttons) {
    for (int i = 0; i < 8; ++i) keyState[kButtonKeys[i]] = buttons & (1 << i) ? 0x80 : 0;
}

// Each run starts from the machine as a fresh program finds it (the headless
// load sees to that): a second session in one program keeps PPU memory,
// sprite memory and the split line of the one before, which here would carry
// one input (or depth) into the next, and the pictures of the four depths
// could not be compared. The last picture goes to `picture` when one is given.
void runAtDepth(const Controls& c, uint16_t depth, Picture* picture = nullptr) {
    if (!headlessLoad(imagePath)) fail("image not loaded", depth);
    if (!headlessStart(depth, c.hardwareFill)) fail("no memory display", depth);
    for (int frame = 0; frame < c.frames; ++frame) {
        holdButtons(c.buttons[frame]);
        emulateFrame();
        if (memoryDisplayLocked()) fail("frame surface left locked", depth);
    }
    if (!memoryDisplayGuardsIntact()) fail("write outside the picture", depth);
    if (memoryDisplayPresentCount() == 0) fail("no picture presented", depth);
    if (picture) memoryDisplayPresentedRgb(picture);
    headlessStop();
}

// What a 32-bit pixel becomes at 16 bits, read back as 0xRRGGBB.
uint32_t through16(uint32_t rgb) {
    const uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// A pixel loop run 61,440 times an input: no comparison tracing, which
// would teach the fuzzer nothing here.
__attribute__((no_sanitize("coverage"))) void comparePictures(const Picture& picture, const Picture& reference,
                                                              uint16_t depth) {
    for (size_t i = 0; i < picture.size(); ++i) {
        const uint32_t expected = depth == 16 ? through16(reference[i]) : reference[i];
        if (picture[i] != expected) {
            std::fprintf(stderr, "fuzz_cartridge: pixel (%d, %d) is %06X at depth %u, %06X at 32\n", int(i % kWidth),
                         int(i / kWidth), picture[i], unsigned(depth), reference[i]);
            fail("the picture differs between depths", depth);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    imageFd = memfd_create("image.nes", 0);
    if (imageFd < 0) {
        std::perror("memfd_create");
        std::exit(1);
    }
    std::snprintf(imagePath, sizeof imagePath, "/proc/self/fd/%d", imageFd);
    // No log: the scroll splits of a fuzzed program would fill a file.
    logFile = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Controls c = readControls(data, size);
    const uint8_t* image = data + (size < kControlBytes ? size : kControlBytes);
    const size_t imageSize = size < kControlBytes ? 0 : size - kControlBytes;
    if (ftruncate(imageFd, 0) != 0) std::abort();
    for (size_t done = 0; done < imageSize;) {
        const ssize_t n = pwrite(imageFd, image + done, imageSize - done, off_t(done));
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    if (!c.everyDepth) {
        runAtDepth(c, c.depth);
    } else {
        // Kept from input to input: a fresh quarter megabyte costs page faults.
        static Picture at32, picture;
        runAtDepth(c, 32, &at32);
        for (const uint16_t depth : {24, 16, 8}) {
            runAtDepth(c, depth, &picture);
            comparePictures(picture, at32, depth);
        }
    }
    return 0;
}
