// Fuzz target: any file loaded as a cartridge and run for 60 frames at each
// frame surface depth, through the loader, the CPU and the PPU as a session
// runs them. Nothing may crash, touch memory it does not own or write past
// the 256 x 240 picture, and the last picture must be the same at every
// depth (at 16 bits, as far as 16 bits can hold it).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "input/input.h"
#include "video/memory_display.h"

namespace {

constexpr int kFrames = 60;
constexpr int kWidth = 256;

// The input lives in an in-memory file: the loader opens it by name as it
// would any image, and nothing touches the disk.
int imageFd = -1;
char imagePath[64];

void fail(const char* what, uint16_t depth) {
    std::fprintf(stderr, "fuzz_cartridge: %s at depth %u\n", what, unsigned(depth));
    std::abort();
}

// The last picture of a run, as 0xRRGGBB pixels.
using Picture = std::vector<uint32_t>;

// What a 32-bit pixel becomes at 16 bits, read back as 0xRRGGBB.
uint32_t through16(uint32_t rgb) {
    const uint32_t r = (rgb >> 19) & 0x1F, g = (rgb >> 10) & 0x3F, b = (rgb >> 3) & 0x1F;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// Each run starts from the machine as a fresh program finds it (the headless
// load sees to that): a second session in one program keeps PPU memory,
// sprite memory and the split line of the one before, which here would carry
// one input (or depth) into the next, and the pictures of the four depths
// could not be compared. Buttons in `buttons` (bit 0 A to bit 7 Right) are
// held for the whole run.
Picture runAtDepth(uint16_t depth, uint32_t hardwareFill, uint8_t buttons) {
    if (!headlessLoad(imagePath)) fail("image not loaded", depth);
    if (!headlessStart(depth, hardwareFill)) fail("no memory display", depth);
    for (int i = 0; i < 8; ++i)
        if (buttons & (1 << i)) keyState[kButtonKeys[i]] = 0x80;
    for (int frame = 0; frame < kFrames; ++frame) emulateFrame();
    if (memoryDisplayLocked()) fail("frame surface left locked", depth);
    if (!memoryDisplayGuardsIntact()) fail("write outside the picture", depth);
    Picture picture = memoryDisplayPresentedRgb();
    if (picture.empty()) fail("no picture presented", depth);
    headlessStop();
    return picture;
}

void comparePictures(const Picture& picture, const Picture& reference, uint16_t depth, bool quantised) {
    for (size_t i = 0; i < picture.size(); ++i) {
        const uint32_t expected = quantised ? through16(reference[i]) : reference[i];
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
    if (ftruncate(imageFd, 0) != 0) std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(imageFd, data + done, size - done, off_t(done));
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    // The loader never reads header bytes 7 and 8 on this board. The low bit
    // of byte 7 picks the backdrop fill, so that both fills meet every depth;
    // byte 8 holds down buttons (bit 0 A to bit 7 Right) for the whole run.
    const uint32_t hardwareFill = size > 7 ? data[7] & 1 : 0;
    const uint8_t buttons = size > 8 ? data[8] : 0;
    const Picture at32 = runAtDepth(32, hardwareFill, buttons);
    comparePictures(runAtDepth(24, hardwareFill, buttons), at32, 24, false);
    comparePictures(runAtDepth(16, hardwareFill, buttons), at32, 16, true);
    comparePictures(runAtDepth(8, hardwareFill, buttons), at32, 8, false);
    return 0;
}
