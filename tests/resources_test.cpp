/*
 * Checks the pictures that resourcePicture hands out by name: their sizes, the lookups that must
 * fail, and the pixels that other drawing depends on. The tests fetch through picture(), which
 * turns a null result into a recorded failure and an empty picture, and read single colours
 * through pixel(). The last test compares the window's icon with the icon file installed for the
 * desktop.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "tools/files/png_file.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kDarkGrey = 0x808080;
constexpr uint32_t kButtonsField = 0xB0B0B0;

const ResourcePicture& picture(const char* name) {
    const ResourcePicture* p = resourcePicture(name);
    EXPECT_NE(p, nullptr) << name;
    static const ResourcePicture empty{0, 0, {}};
    return p != nullptr ? *p : empty;
}

// Rows are stored one after another: (2, 1) in a picture 130 wide is index 132. at() throws past
// the last pixel, but an x beyond the width lands in the next row unnoticed.
uint32_t pixel(const ResourcePicture& p, int x, int y) { return p.pixels.at(static_cast<std::size_t>(y) * p.width + x); }

struct Size {
    const char* name;
    int width;
    int height;
};

TEST(ResourcesPictures, EachHasItsSize) {
    for (const Size& s :
         {Size{"logo", 512, 366}, Size{"FILE", 130, 329}, Size{"buttons", 28, 14}, Size{"ICO", 32, 32}}) {
        const ResourcePicture& p = picture(s.name);
        EXPECT_EQ(p.width, s.width) << s.name;
        EXPECT_EQ(p.height, s.height) << s.name;
        EXPECT_EQ(p.pixels.size(), static_cast<std::size_t>(s.width) * s.height) << s.name;
    }
}

TEST(ResourcesPictures, SameRecordOnEveryCall) { EXPECT_EQ(resourcePicture("logo"), resourcePicture("logo")); }

TEST(ResourcesPictures, UnknownNameGivesNull) {
    EXPECT_EQ(resourcePicture("menu"), nullptr);
    EXPECT_EQ(resourcePicture("file"), nullptr);  // names are case-sensitive
    EXPECT_EQ(resourcePicture(""), nullptr);
    EXPECT_EQ(resourcePicture(nullptr), nullptr);
}

// The ROM Finder draws names into the white field and takes presses in the scroll bar column.
TEST(ResourcesPictures, FileListFieldAndScrollBar) {
    const ResourcePicture& p = picture("FILE");
    ASSERT_EQ(p.width, 130);
    struct Corner {
        int x, y, outsideX, outsideY;
    };
    // Each corner is the last white pixel of the field, and the pixels one step out in x and in y
    // must not be white. Together they fix the field at x 3 to 116 and y 3 to 325, 114 by 323
    // pixels.
    for (const Corner& c :
         {Corner{3, 3, 2, 2}, Corner{116, 3, 117, 2}, Corner{3, 325, 2, 326}, Corner{116, 325, 117, 326}}) {
        EXPECT_EQ(pixel(p, c.x, c.y), kWhite) << c.x << "," << c.y;
        EXPECT_NE(pixel(p, c.outsideX, c.y), kWhite) << c.outsideX << "," << c.y;
        EXPECT_NE(pixel(p, c.x, c.outsideY), kWhite) << c.x << "," << c.outsideY;
    }
    const std::set<uint32_t> borderColours{0xC0C0C0, kDarkGrey, kBlack, kWhite};
    for (int x = 0; x <= 118; ++x) {
        for (int y : {0, 1, 2, 326, 327, 328}) {
            EXPECT_TRUE(borderColours.count(pixel(p, x, y))) << x << "," << y;
        }
    }
    for (int y = 0; y < p.height; ++y) {
        for (int x = 119; x <= 129; ++x) {
            ASSERT_NE(pixel(p, x, y), kWhite) << x << "," << y;
        }
    }
}

TEST(ResourcesPictures, ButtonsAreSunkenOnTheGreyField) {
    const ResourcePicture& p = picture("buttons");
    ASSERT_EQ(p.width, 28);
    EXPECT_EQ(pixel(p, 0, 0), kButtonsField);
    EXPECT_EQ(pixel(p, 13, 7), kButtonsField);
    EXPECT_EQ(pixel(p, 27, 13), kButtonsField);
    // The two buttons lie 14 pixels apart. For the one at 15 the probes are (15, 1), (16, 2) and
    // (26, 12): dark and black at the top left, white at the bottom right.
    for (int left : {1, 15}) {
        EXPECT_EQ(pixel(p, left, 1), kDarkGrey) << left;
        EXPECT_EQ(pixel(p, left + 1, 2), kBlack) << left;
        EXPECT_EQ(pixel(p, left + 11, 12), kWhite) << left;
    }
}

// The idle paint tick redraws the shell when the probe at (200, 150) reads pure black, so the
// logo has none anywhere.
TEST(ResourcesPictures, LogoHasNoPureBlack) {
    const ResourcePicture& p = picture("logo");
    ASSERT_EQ(p.width, 512);
    EXPECT_NE(pixel(p, 200, 150), kBlack);
    int black = 0;
    for (uint32_t c : p.pixels) {
        black += c == kBlack;
    }
    EXPECT_EQ(black, 0);
}

TEST(ResourcesPictures, IconHasAtMostSixteenColours) {
    const ResourcePicture& p = picture("ICO");
    const std::set<uint32_t> colours(p.pixels.begin(), p.pixels.end());
    EXPECT_LE(colours.size(), 16u);
    // A picture of one flat colour would pass the upper limit, so at least two are required.
    EXPECT_GT(colours.size(), 1u);
}

// The desktop's icon is installed from its own file into the theme's folder of VOP_ICON_SIZE:
// read at that size, the file must give the window's picture, pixel for pixel.
TEST(ResourcesPictures, DesktopIconIsTheWindowsIconAtItsFoldersSize) {
    const ResourcePicture& window = picture("ICO");
    Picture file;
    std::string error;
    ASSERT_TRUE(pngReadPicture(VOP_ICON_FILE, file, error, VOP_ICON_SIZE, VOP_ICON_SIZE)) << error;
    const std::size_t pixels = static_cast<std::size_t>(VOP_ICON_SIZE) * VOP_ICON_SIZE;
    ASSERT_EQ(file.rgb.size(), pixels) << "not " << VOP_ICON_SIZE << " square";
    EXPECT_EQ(file.rgb, window.pixels);
}

}  // namespace
