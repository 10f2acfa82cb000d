#include "tools/png_file.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/files.h"
#include "video/memory_display.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 240;

void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Kept apart from the caller so that no object with a destructor lives in
// the frame that longjmp leaves.
bool writeRows(FILE* file, png_bytepp rows, std::string& error) {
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
    png_init_io(png, file);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writeFramePng(const std::string& path, std::string& error) {
    const std::vector<uint32_t> frame = memoryDisplayPresentedRgb();
    if (frame.empty()) {
        error = "no frame has been presented";
        return false;
    }
    std::vector<png_byte> pixels(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        pixels[i * 3] = png_byte(frame[i] >> 16);
        pixels[i * 3 + 1] = png_byte(frame[i] >> 8);
        pixels[i * 3 + 2] = png_byte(frame[i]);
    }
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) rows[y] = &pixels[size_t(y) * kWidth * 3];
    // An existing file is emptied only once it is known to be a regular
    // one; a pipe or a device of that name is refused, not waited on.
    int openError = 0;
    const int fd = fileOpenRegular(path.c_str(), O_WRONLY | O_CREAT, &openError);
    if (fd < 0) {
        error = fileErrorText(openError);
        return false;
    }
    FILE* file = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    const bool written = writeRows(file, rows.data(), error);
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) error = std::strerror(errno);
    if (!written || !closed) std::remove(path.c_str());
    return written && closed;
}
