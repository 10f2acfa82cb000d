#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The pictures built into the program: "logo" (512 x 366), "FILE" (130 x 329), "buttons"
// (28 x 14) and "ICO" (32 x 32). The PNG files under resources/ are compiled in as bytes
// (cmake/embed.cmake) and decoded on first use.

struct ResourcePicture {
    int width;
    int height;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row from the top left
};

// The picture of that name, decoded once and kept to the end of the run; null for a name that
// is not built in (or, which cannot happen with the files in the tree, one that does not decode).
const ResourcePicture* resourcePicture(const char* name);

// One file built into the program. The table is generated at build time; it ends with an entry
// whose name is null.
struct EmbeddedFile {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};
extern const EmbeddedFile embeddedFiles[];
