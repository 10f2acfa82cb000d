// Machine snapshots as files (--save-state, --load-state): a header naming
// the format's version, the image's CRC-32 and size, the frames run before
// it and the display's depth, then the snapshot's fields little-endian and
// compressed, then the CRC-32 of all that comes before. Reading is strict: a
// file of another version, of another image, cut short or damaged is
// refused with a message that names the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MachineSnapshot;

constexpr uint32_t kStateFileVersion = 1;
// Larger than any file of this version at any depth.
constexpr size_t kStateFileLimit = size_t(1) << 20;

// The image a state file belongs to: its bytes, as read from its file.
struct StateImage {
    const std::string* name;
    const uint8_t* bytes;
    size_t size;
};

std::vector<uint8_t> stateFileEncode(const MachineSnapshot& snapshot, uint32_t frame, const StateImage& image);
// The bytes of a file named name, as a state file of image: false with the
// reason in error, and out is then not to be used.
bool stateFileDecode(const uint8_t* bytes, size_t size, const std::string& name, const StateImage& image,
                     MachineSnapshot& out, uint32_t& frame, std::string& error);
// From a regular file, opened without blocking. unreadable tells a file that
// could not be read at all from one that was read and refused.
bool stateFileRead(const std::string& path, const StateImage& image, MachineSnapshot& out, uint32_t& frame,
                   std::string& error, bool& unreadable);
// Through the output helper: the old file stays until the new one is whole.
bool stateFileWrite(const std::string& path, const MachineSnapshot& snapshot, uint32_t frame,
                    const StateImage& image, std::string& error);
