/*
 * Writes pictures of 0xRRGGBB pixels as 8-bit RGB PNG files and reads PNG files back into that
 * form. Writing uses libpng's row interface, whose errors jump back to a setjmp point, so those
 * calls are kept in a function of their own; reading uses the simplified interface, which reports
 * errors by its return value. The presented frame takes the same way out as a picture handed in. A
 * write that fails once the stream is open removes the file, so that no partial picture stays
 * behind.
 */
#include "tools/png_file.h"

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

namespace {

// A reference picture of 256 x 240 is a few KiB; this is far past any.
constexpr off_t kPngReadLimit = 64 << 20;

// libpng requires that its error handler does not return. The message is copied before the jump,
// into the caller's string that was registered when the write struct was made.
void pngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

// An empty handler keeps libpng's warnings off standard error, where its default handler would
// print them.
void pngWarning(png_structp, png_const_charp) {}

// Kept apart from the caller so that no object with a destructor lives in
// the frame that longjmp leaves.
bool writeRows(FILE* file, png_bytepp rows, int width, int height, std::string& error) {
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
    // An error in the calls below comes back here with a nonzero value and the message already in
    // error. png and info are set before this point and not changed until they are destroyed, so
    // their values still hold after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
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

bool pngWritePicture(const std::string& path, const Picture& picture, std::string& error) {
    const std::vector<uint32_t>& frame = picture.rgb;
    // The loops and row pointers below rely on exactly width x height pixels.
    if (picture.width <= 0 || picture.height <= 0 || frame.size() != size_t(picture.width) * size_t(picture.height)) {
        error = "no picture to write";
        return false;
    }
    std::vector<png_byte> pixels(frame.size() * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        // 0x123456 becomes the bytes 0x12, 0x34, 0x56; bits above the red are dropped by the
        // casts.
        pixels[i * 3] = png_byte(frame[i] >> 16);
        pixels[i * 3 + 1] = png_byte(frame[i] >> 8);
        pixels[i * 3 + 2] = png_byte(frame[i]);
    }
    // The rows point into pixels, which must keep its size and place until writeRows is done. At a
    // width of 256, row 1 starts at byte 768.
    std::vector<png_bytep> rows(size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) rows[size_t(y)] = &pixels[size_t(y) * size_t(picture.width) * 3];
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
        // Without a stream nobody else owns fd, hence the close by hand; on the path below fclose
        // closes it too.
        return false;
    }
    const bool written = writeRows(file, rows.data(), picture.width, picture.height, error);
    // Closed even after a failed write. The last buffered bytes go out only here, so a full disk
    // may show up first in this result.
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) error = std::strerror(errno);
    if (!written || !closed) std::remove(path.c_str());
    return written && closed;
}

bool pngReadPicture(const std::string& path, Picture& picture, std::string& error) {
    picture = Picture{};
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
    std::vector<uint8_t> bytes(size_t(st.st_size));
    // The file may have become shorter since fstat; the decoder then gets only the bytes that were
    // read.
    bytes.resize(fileReadFully(fd, bytes.data(), bytes.size()));
    ::close(fd);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("not a PNG picture (") + image.message + ")";
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it. libpng converts gray, palette and
    // 16-bit pictures to three 8-bit samples a pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, as the index i * 3 below expects.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = std::string("damaged PNG picture (") + image.message + ")";
        png_image_free(&image);
        return false;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(size_t(image.width) * image.height);
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}
