#include "tools/files/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/files.h"
#include "tools/files/output_file.h"

namespace {

// A reference picture of 256 x 240 is a few KiB; this is far past any.
constexpr off_t kPngReadLimit = 64 << 20;

void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngWriteBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!outputWrite(*file, data, length)) png_error(png, std::strerror(file->error));
}

// The stream is flushed once, when the file is complete.
void pngFlushNothing(png_structp) {}

// Kept apart from the caller so that no object with a destructor lives in
// the frame that longjmp leaves.
bool writeRows(OutputFile& file, png_bytepp rows, int width, int height, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, pngWriteBytes, pngFlushNothing);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeFramePng(const std::string& path, std::string& error) {
    const Picture frame = pictureOfPresentedFrame();
    if (frame.rgb.empty()) {
        error = "no frame has been presented";
        return false;
    }
    return pngWritePicture(path, frame, error);
}

bool pngWritePicture(const std::string& path, const Picture& picture, std::string& error, OutputName name) {
    const std::vector<uint32_t>& frame = picture.rgb;
    if (picture.width <= 0 || picture.height <= 0 || frame.size() != size_t(picture.width) * size_t(picture.height)) {
        error = "no picture to write";
        return false;
    }
    std::vector<png_byte> pixels(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        pixels[i * 3] = png_byte(frame[i] >> 16);
        pixels[i * 3 + 1] = png_byte(frame[i] >> 8);
        pixels[i * 3 + 2] = png_byte(frame[i]);
    }
    std::vector<png_bytep> rows(size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) rows[size_t(y)] = &pixels[size_t(y) * size_t(picture.width) * 3];
    // Frames and difference pictures have names the tool makes up: never
    // written through a link, and never left half written.
    OutputFile file;
    if (!outputOpen(file, path, name, error)) return false;
    if (!writeRows(file, rows.data(), picture.width, picture.height, error)) {
        outputAbandon(file);
        return false;
    }
    return outputClose(file, error);
}

namespace {

// No chunk of a reference comes near this: the picture data is bounded by
// the header's size apart from it, and every other chunk is skipped unread.
constexpr png_alloc_size_t kPngChunkLimit = 1 << 20;

// The size the header declares and, when that is width x height, the rows
// as 8-bit RGB. Kept apart from the caller so that no object with a
// destructor lives in the frame that longjmp leaves.
bool readRows(FILE* file, int width, int height, png_bytepp rows, png_uint_32& declaredWidth,
              png_uint_32& declaredHeight, std::string& error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // Any size PNG allows gets through the header, so that a picture of
    // another size is told as that, not as damaged; nothing is decoded for it.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, kPngChunkLimit);
    // 1 keeps no chunk (0 would keep any number).
    png_set_chunk_cache_max(png, 1);
    // Text, profiles, gamma, background and the rest: skipped unread, so
    // the stored values are what is compared.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    declaredWidth = png_get_image_width(png, info);
    declaredHeight = png_get_image_height(png, info);
    if (declaredWidth != png_uint_32(width) || declaredHeight != png_uint_32(height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    // Alpha, a palette's transparency included, is stripped and never
    // blended: a reference saved with alpha compares by its colours.
    const int colour = png_get_color_type(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_COLOR)) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    png_set_scale_16(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 3) png_error(png, "not readable as 8-bit RGB");
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool pngReadPicture(const std::string& path, Picture& picture, std::string& error, int width, int height) {
    picture = Picture{};
    if (width <= 0 || height <= 0) {
        error = "no size to read at";
        return false;
    }
    int openError = 0;
    const int fd = fileOpenRegular(path.c_str(), O_RDONLY, &openError);
    if (fd < 0) {
        error = fileErrorText(openError);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > kPngReadLimit) {
        ::close(fd);
        error = "larger than 64 MiB";
        return false;
    }
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        std::fclose(file);
        error = "not a PNG picture (no PNG signature)";
        return false;
    }
    std::vector<png_byte> pixels(size_t(width) * size_t(height) * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = &pixels[size_t(y) * size_t(width) * 3];
    png_uint_32 declaredWidth = 0, declaredHeight = 0;
    std::string reason;
    const bool read = readRows(file, width, height, rows.data(), declaredWidth, declaredHeight, reason);
    std::fclose(file);
    if (!read) {
        error = "damaged PNG picture (" + reason + ")";
        return false;
    }
    picture.width = int(declaredWidth);
    picture.height = int(declaredHeight);
    if (picture.width != width || picture.height != height) return true;
    picture.rgb.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = uint32_t(pixels[i * 3]) << 16 | uint32_t(pixels[i * 3 + 1]) << 8 | pixels[i * 3 + 2];
    return true;
}
