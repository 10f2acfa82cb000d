// Fuzz target: any bytes read as a --load-state file of one test cartridge,
// as vopframes reads it. Nothing may crash, leak or touch memory it does not
// own; a refusal names the file; a file that is read restores into the
// machine, which then runs a frame, and written again it reads back as the
// same file. The mutator works on the machine's fields, unpacked: it puts
// the sizes and the CRC-32 right after each change, so that inputs get past
// the checks of the whole file to the fields behind them.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/snapshot.h"
#include "tools/files/state_file.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kHeader = 36;
const std::string kName = "fuzz.state";
const std::string kImageName = VOP_FUZZ_CARTRIDGE;
std::vector<uint8_t> image;
std::unique_ptr<MachineSnapshot> decoded;
std::unique_ptr<MachineSnapshot> again;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_state_file: %s: %s\n", what, detail.c_str());
    std::abort();
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t crcOf(const uint8_t* p, size_t n) { return uint32_t(crc32_z(crc32_z(0, nullptr, 0), p, n)); }

StateImage stateImage() { return StateImage{&kImageName, image.data(), image.size()}; }

// The input's header and unpacked machine, when its frame holds together.
bool unpack(const uint8_t* data, size_t size, std::vector<uint8_t>& header, std::vector<uint8_t>& payload) {
    if (size < kHeader + 4 || get32(data + 32) != size - kHeader - 4) return false;
    const uint32_t unpacked = get32(data + 28);
    if (unpacked > kStateFileLimit) return false;
    payload.resize(unpacked);
    uLongf got = unpacked;
    if (uncompress(payload.data(), &got, data + kHeader, uLong(size - kHeader - 4)) != Z_OK || got != unpacked)
        return false;
    header.assign(data, data + kHeader);
    return true;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    std::vector<uint8_t> header, payload;
    // libFuzzer's mutators write into a buffer of at least one byte: an empty
    // machine is mutated as plain bytes.
    if (seed % 8 == 0 || !unpack(data, size, header, payload) || payload.empty()) {
        size = LLVMFuzzerMutate(data, size, maxSize);
    } else {
        if (seed % 8 == 1)
            LLVMFuzzerMutate(header.data(), header.size(), header.size());
        else
            payload.resize(LLVMFuzzerMutate(payload.data(), payload.size(), payload.size()));
        uLongf packedSize = compressBound(uLong(payload.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, payload.data(), uLong(payload.size()), 1) != Z_OK ||
            kHeader + packedSize + 4 > maxSize)
            return LLVMFuzzerMutate(data, size, maxSize);
        // The machine's size as the header says it only when a header byte was the change.
        if (seed % 8 != 1) put32(header.data() + 28, uint32_t(payload.size()));
        put32(header.data() + 32, uint32_t(packedSize));
        std::memcpy(data, header.data(), kHeader);
        std::memcpy(data + kHeader, packed.data(), packedSize);
        size = kHeader + packedSize + 4;
    }
    if (size >= kHeader + 4) put32(data + size - 4, crcOf(data, size - 4));
    return size;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FILE* file = std::fopen(VOP_FUZZ_CARTRIDGE, "rb");
    if (!file) fail("cannot read the cartridge", VOP_FUZZ_CARTRIDGE);
    for (int c; (c = std::fgetc(file)) != EOF;) image.push_back(uint8_t(c));
    std::fclose(file);
    decoded = std::make_unique<MachineSnapshot>();
    again = std::make_unique<MachineSnapshot>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    uint32_t frame = 0;
    if (!stateFileDecode(data, size, kName, stateImage(), *decoded, frame, error)) {
        if (error.find("state file '" + kName + "' ") != 0) fail("a refusal that does not name the file", error);
        return 0;
    }
    const std::vector<uint8_t> written = stateFileEncode(*decoded, frame, stateImage());
    uint32_t frameAgain = 0;
    if (!stateFileDecode(written.data(), written.size(), kName, stateImage(), *again, frameAgain, error))
        fail("a file read, written again, is refused", error);
    if (frameAgain != frame || stateFileEncode(*again, frameAgain, stateImage()) != written)
        fail("a file read, written again, reads back otherwise", "");

    if (!headlessLoad(VOP_FUZZ_CARTRIDGE)) fail("cannot load the cartridge", VOP_FUZZ_CARTRIDGE);
    const uint16_t depth = decoded->display.depth;
    if (!headlessStart(depth ? depth : 32)) fail("no display", std::to_string(depth));
    if (!snapshotRestore(*decoded)) fail("the machine refused a file read", std::to_string(depth));
    emulateFrame();
    headlessStop();
    return 0;
}
