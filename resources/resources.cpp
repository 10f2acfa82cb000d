#include "resources/resources.h"

#include <png.h>

#include <cstring>

namespace {

// Each picture is decoded the first time it is asked for and kept from then on.
constexpr const char* kPictureNames[] = {"logo", "FILE", "buttons", "ICO"};
constexpr int kPictureCount = sizeof(kPictureNames) / sizeof(kPictureNames[0]);

ResourcePicture pictures[kPictureCount];
bool tried[kPictureCount];
bool decoded[kPictureCount];

const EmbeddedFile* findFile(const char* name) {
    for (const EmbeddedFile* file = embeddedFiles; file->name != nullptr; ++file) {
        if (std::strcmp(file->name, name) == 0) {
            return file;
        }
    }
    return nullptr;
}

bool decodePng(const EmbeddedFile& file, ResourcePicture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.bytes, file.size)) {
        return false;
    }
    // Palettes are expanded; alpha, which the pictures do not use, would land on the zeroed
    // buffer, that is on black.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const png_byte* p = &rgb[i * 3];
        picture.pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return true;
}

}  // namespace

const ResourcePicture* resourcePicture(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < kPictureCount; ++i) {
        if (std::strcmp(kPictureNames[i], name) != 0) {
            continue;
        }
        if (!tried[i]) {
            tried[i] = true;
            const EmbeddedFile* file = findFile(name);
            decoded[i] = file != nullptr && decodePng(*file, pictures[i]);
        }
        return decoded[i] ? &pictures[i] : nullptr;
    }
    return nullptr;
}
