// PNG files for the reader's tests and the PNG fuzz target's seeds: each
// colour type and bit depth a PNG may have, written with libpng together
// with the 8-bit RGB a reader that strips alpha gives for it; and files put
// together chunk by chunk, for headers libpng would not write for us (a
// picture declared far larger than its data).
#pragma once
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct PngForm {
    const char* name;
    int colourType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool transparency;  // a tRNS chunk: an alpha for each palette entry, or one grey or RGB colour
    bool interlaced;
};

inline constexpr PngForm kPngForms[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false},
    {"grey2", PNG_COLOR_TYPE_GRAY, 2, false, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, true, false},
    {"grey8", PNG_COLOR_TYPE_GRAY, 8, false, false},
    {"grey8-transparent", PNG_COLOR_TYPE_GRAY, 8, true, false},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false, false},
    {"grey-alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
    {"grey-alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, true, false},
    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false, false},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, true, false},
    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false, false},
    {"palette8-transparent", PNG_COLOR_TYPE_PALETTE, 8, true, false},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false},
    {"rgb8-transparent", PNG_COLOR_TYPE_RGB, 8, true, false},
    {"rgb16", PNG_COLOR_TYPE_RGB, 16, true, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
    {"rgba8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true},
    {"palette4-interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true},
};

// A colour for each pixel, and an alpha that is seldom whole: half, none,
// whole, a quarter, most.
inline uint32_t pngFormColour(uint32_t i) { return (i * 2654435761u >> 5) & 0xFFFFFF; }
inline uint8_t pngFormAlpha(uint32_t i) {
    constexpr uint8_t alphas[5] = {128, 0, 255, 64, 200};
    return alphas[i % 5];
}

// An 8-bit sample as 16 bits, off by up to 100 either way: a reader that
// rounds to 8 bits gets the 8-bit one back, one that cuts does not always.
inline uint16_t pngFormWide(uint8_t v, uint32_t i) {
    const int wide = v * 257 + int(i * 37 % 201) - 100;
    return uint16_t(wide < 0 ? 0 : wide > 65535 ? 65535 : wide);
}

// The file of the form at width x height, and in rgb the pixels it holds:
// a colour and an alpha for each tile x tile square (1: each pixel; larger
// squares compress to a small file). libpng's own error handling aborts:
// these are our own well-formed files.
inline std::vector<uint8_t> pngFormFile(const PngForm& form, int width, int height, std::vector<uint32_t>& rgb,
                                        int tile = 1) {
    const bool palette = form.colourType == PNG_COLOR_TYPE_PALETTE;
    const bool grey = !(form.colourType & PNG_COLOR_MASK_COLOR);
    const bool alpha = form.colourType & PNG_COLOR_MASK_ALPHA;
    const int samples = (grey ? 1 : palette ? 1 : 3) + (alpha ? 1 : 0);
    const uint32_t levels = 1u << (form.bitDepth < 8 ? form.bitDepth : 8);
    const uint32_t entries = palette ? (levels < 200 ? levels : 200) : 0;

    std::vector<png_color> colours(entries);
    std::vector<png_byte> entryAlpha(entries);
    for (uint32_t k = 0; k < entries; ++k) {
        const uint32_t c = pngFormColour(k * 7 + 3);
        colours[k] = {png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
        entryAlpha[k] = pngFormAlpha(k);
    }

    rgb.assign(size_t(width) * height, 0);
    const size_t rowBytes = (size_t(width) * samples * form.bitDepth + 7) / 8;
    std::vector<png_byte> pixels(rowBytes * height, 0);
    for (int y = 0; y < height; ++y) {
        png_byte* row = &pixels[rowBytes * y];
        for (int x = 0; x < width; ++x) {
            const uint32_t i = uint32_t(y * width + x);
            const uint32_t square = uint32_t(y / tile * width + x / tile);
            const uint32_t c = pngFormColour(square);
            uint32_t values[4] = {};
            if (palette) {
                const uint32_t k = c % entries;
                values[0] = k;
                rgb[i] = uint32_t(colours[k].red) << 16 | uint32_t(colours[k].green) << 8 | colours[k].blue;
            } else if (grey) {
                const uint32_t level = c % levels;
                // Fewer bits than 8 widen to 8 by repeating them.
                const uint32_t g = level * 255 / (levels - 1);
                values[0] = level;
                rgb[i] = g << 16 | g << 8 | g;
            } else {
                values[0] = c >> 16;
                values[1] = c >> 8 & 0xFF;
                values[2] = c & 0xFF;
                rgb[i] = c;
            }
            if (alpha) values[samples - 1] = pngFormAlpha(square);
            for (int s = 0; s < samples; ++s) {
                if (form.bitDepth == 16) {
                    const uint16_t wide = pngFormWide(uint8_t(values[s]), square + uint32_t(s));
                    row[(size_t(x) * samples + s) * 2] = png_byte(wide >> 8);
                    row[(size_t(x) * samples + s) * 2 + 1] = png_byte(wide);
                } else if (form.bitDepth == 8) {
                    row[size_t(x) * samples + s] = png_byte(values[s]);
                } else {
                    const size_t bit = size_t(x) * form.bitDepth;
                    row[bit / 8] = png_byte(row[bit / 8] | values[0] << (8 - form.bitDepth - bit % 8));
                }
            }
        }
    }

    std::vector<uint8_t> file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, size_t size) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), form.bitDepth, form.colourType,
                 form.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, colours.data(), int(entries));
    if (form.transparency) {
        // The first pixel's colour is the transparent one.
        png_color_16 key{};
        const uint32_t c = pngFormColour(0);
        key.gray = png_uint_16(c % levels);
        key.red = png_uint_16(c >> 16);
        key.green = png_uint_16(c >> 8 & 0xFF);
        key.blue = png_uint_16(c & 0xFF);
        if (form.bitDepth == 16) {
            key.gray = pngFormWide(uint8_t(key.gray), 0);
            key.red = pngFormWide(uint8_t(key.red), 0);
            key.green = pngFormWide(uint8_t(key.green), 1);
            key.blue = pngFormWide(uint8_t(key.blue), 2);
        }
        png_set_tRNS(png, info, palette ? entryAlpha.data() : nullptr, int(entries), palette ? nullptr : &key);
    }
    // A colour space and a background, which a reader that composites or
    // corrects would use.
    png_set_gAMA_fixed(png, info, PNG_FP_1);
    png_color_16 background{};
    background.red = background.green = background.blue = background.gray = form.bitDepth == 16 ? 65535 : 255;
    background.index = 0;
    if (form.bitDepth < 8 && grey) background.gray = png_uint_16(levels - 1);
    png_set_bKGD(png, info, &background);
    png_write_info(png, info);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = &pixels[rowBytes * y];
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// One chunk, its length and CRC-32 around it.
inline void pngAppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(length >> shift));
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(crc32(0, file.data() + start, uInt(file.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(crc >> shift));
}

// A well-formed 8-bit RGB file that declares width x height and holds the
// compressed bytes of one row of zeros: what a PNG bomb looks like.
inline std::vector<uint8_t> pngDeclaring(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (const uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
    pngAppendChunk(file, "IHDR", header);
    const std::vector<uint8_t> zeros(16, 0);
    std::vector<uint8_t> data(compressBound(uLong(zeros.size())));
    uLongf size = uLongf(data.size());
    compress2(data.data(), &size, zeros.data(), uLong(zeros.size()), 9);
    data.resize(size);
    pngAppendChunk(file, "IDAT", data);
    pngAppendChunk(file, "IEND", {});
    return file;
}
