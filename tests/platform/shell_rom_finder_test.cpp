// The ROM Finder on the headless layer: the directory scan, the list with
// its highlight, row selection, the scroll areas and keys' limits, and the
// double-click start.
#include "shell/rom_finder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/session.h"
#include "driver/settings.h"
#include "input/input.h"
#include "memory/cartridge.h"
#include "platform/layer_canvas.h"
#include "resources/resources.h"
#include "shell/panels.h"
#include "shell/window.h"
#include "tests/platform/shell_fixture.h"
#include "tests/test_support.h"
#include "video/window_display.h"

namespace {

// A colour put on the window before a paint. If it is gone afterwards, the paint has covered the
// whole window again.
constexpr uint32_t kMarker = 0x123456;
constexpr int32_t kPanelX = 100;  // away from the corner, so that offsets count
constexpr int32_t kPanelY = 10;

// Writes empty files under relative names, so they land in the current directory. The pattern
// takes one int, and its zero padding makes name order equal to number order as long as the digits
// suffice.
void makeRoms(int count, const char* pattern = "rom%02d.nes") {
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, i);
        writeFile(name, {});
    }
}

// Takes all the bytes of the slot, past any terminator too, so that comparisons also cover the
// padding.
std::string slot(int32_t index) { return std::string(romList[index], kRomSlotSize); }

// What a slot holds after the scan stored name in it.
std::string storedSlot(const std::string& name) {
    std::string bytes = name + '\0';
    // Spaces fill the slot behind the terminator: "a.nes" gives five letters, one zero byte, then
    // blanks to the end.
    bytes.resize(kRomSlotSize, ' ');
    return bytes;
}

class ShellRomFinder : public platform_test::ShellFixture {
protected:
    void SetUp() override { ShellFixture::SetUp(); }

    Panel* openFinder() {
        // The height of 350 is the limit the click tables probe: dy 349 is still inside the panel,
        // dy 350 is not.
        openPanel(kPanelX, kPanelY, 136, 350, romFinderPaint, romFinderClick);
        return panelStack->panel;
    }
    // Takes offsets from the panel's corner. The button stays down afterwards, so a test that
    // presses an arrow area must call panelMouseUp, or later paints go on scrolling.
    void pressAt(int32_t dx, int32_t dy, int32_t doubleClick = 0) {
        panelMouseDown(kPanelX + dx, kPanelY + dy, doubleClick);
    }
    // The pixels of a list row's text cell as the window shows them.
    std::vector<uint32_t> rowCell(int32_t row) const {
        // Reads the window, not the slots, so a changed slot or selection shows only after a
        // compose. Rows lie 20 pixels apart: row 3 begins at y 10 + 24 + 60 = 94.
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < kCanvasLineHeight; ++y)
            for (int32_t x = 0; x < 108; ++x)
                pixels.push_back(canvasGetPixel(windowDC, kPanelX + 8 + x, kPanelY + 24 + 20 * row + y));
        return pixels;
    }
    int countIn(const std::vector<uint32_t>& pixels, uint32_t colour) const {
        int count = 0;
        for (uint32_t p : pixels) count += p == colour;
        return count;
    }
    void mark(int32_t x, int32_t y) {
        const uint32_t pen = canvasSetPen(windowDC, kMarker);
        canvasLine(windowDC, x, y, x + 1, y);
        canvasSetPen(windowDC, pen);
    }
    // Writes the name and its terminator only; the rest of the slot keeps its old bytes, and
    // romListLast does not change. The name must fit the slot, since nothing here checks its
    // length.
    void setSlot(int32_t index, const char* name) { std::memcpy(romList[index], name, std::strlen(name) + 1); }

    ScratchDirectory directory;
};

// --- the scan --------------------------------------------------------------

TEST_F(ShellRomFinder, ScanListsNesFilesOfAnyCaseInNameOrder) {
    // The extension matches in either case, and a name that is nothing but ".nes" counts. The last
    // four lack the ending: "notnes" has the letters but no dot.
    for (const char* name : {"b.nes", "A.nes", "c.NES", "Game.NES", "ab.nes", "AB.nes", ".nes", "readme.txt",
                             "x.nes.bak", "nes", "notnes"})
        writeFile(name, {});
    // A directory is not listed in spite of its ending, and the scan does not go down into it. Of
    // the links below, the one to a real file is listed and the dangling one is not.
    std::filesystem::create_directory("dir.nes");
    writeFile("dir.nes/inner.nes", {});
    std::filesystem::create_symlink("b.nes", "link.nes");
    std::filesystem::create_symlink("missing.bin", "broken.nes");
    scanRomDirectory();
    // Letters compare without regard to case; names equal but for case keep byte order.
    const std::vector<std::string> expected = {".nes",  "A.nes", "AB.nes",   "ab.nes",
                                               "b.nes", "c.NES", "Game.NES", "link.nes"};
    // romListLast is the index of the last name, not a count: eight names give 7.
    ASSERT_EQ(romListLast, static_cast<int32_t>(expected.size()) - 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(slot(i), storedSlot(expected[i])) << i;
    EXPECT_EQ(slot(expected.size()), std::string(kRomSlotSize, ' '));
}

TEST_F(ShellRomFinder, ScanLeavesOutNamesThatDoNotFitASlot) {
    // With its terminator this name fills the slot to the last byte, so no padding follows it. One
    // letter more would leave no room for the terminator.
    const std::string fits = std::string(95, 'y') + ".nes";     // 99 bytes
    const std::string tooLong = std::string(96, 'z') + ".nes";  // 100 bytes
    writeFile(fits, {});
    writeFile(tooLong, {});
    writeFile("a.nes", {});
    scanRomDirectory();
    EXPECT_EQ(romListLast, 1);
    EXPECT_EQ(slot(0), storedSlot("a.nes"));
    EXPECT_EQ(slot(1), fits + '\0');
    EXPECT_EQ(slot(2), std::string(kRomSlotSize, ' '));
    romSelected = 1;
    EXPECT_EQ(selectedRomName(), fits);
}

TEST_F(ShellRomFinder, ScanOfADirectoryWithoutImagesLeavesTheList) {
    writeFile("game.nez", {});
    romListLast = 7;
    // Four letters without a terminator. The scan finds nothing to store and must leave these
    // bytes, while romListLast still falls from 7 to 0.
    std::memcpy(romList[0], "kept", 4);
    scanRomDirectory();
    EXPECT_EQ(romListLast, 0);
    EXPECT_EQ(slot(0), "kept" + std::string(kRomSlotSize - 4, ' '));
}

TEST_F(ShellRomFinder, ScanKeepsTheFirst3000Names) {
    // One file more than the table holds. r3000.nes comes last in name order and is the one left
    // out.
    makeRoms(3001, "r%04d.nes");
    scanRomDirectory();
    EXPECT_EQ(romListLast, 2999);
    EXPECT_EQ(slot(0), storedSlot("r0000.nes"));
    EXPECT_EQ(slot(2999), storedSlot("r2999.nes"));
}

// --- scrolling -------------------------------------------------------------

struct ScrollCase {
    int files;
    int32_t last;    // romListLast after the scan
    int32_t bottom;  // the largest romListTop
};

TEST_F(ShellRomFinder, ListScrollsUntilTheLastNameIsInTheLastRow) {
    // Sixteen rows are drawn, so the largest top is romListLast - 15, but not below 0: 17 files
    // give 16 - 15 = 1, and 20 files give 4. No file and one file both leave romListLast at 0.
    const ScrollCase cases[] = {{0, 0, 0}, {1, 0, 0}, {16, 15, 0}, {17, 16, 1}, {20, 19, 4}};
    for (const ScrollCase& c : cases) {
        ScratchDirectory inner;
        makeRoms(c.files);
        // A scan that finds nothing keeps the old slots, so the list is emptied by hand between
        // the cases.
        clearRomList();
        romListTop = 0;
        scanRomDirectory();
        EXPECT_EQ(romListLast, c.last) << c.files << " files";
        scrollListUp();
        EXPECT_EQ(romListTop, 0) << c.files << " files";
        for (int i = 0; i < 30; ++i) scrollListDown();
        EXPECT_EQ(romListTop, c.bottom) << c.files << " files";
        // Stops one step short of the top: from 4, three steps lead to 1. With a bottom of 0 or 1
        // the loop does not run.
        for (int i = 0; i < c.bottom - 1; ++i) scrollListUp();
        EXPECT_EQ(romListTop, c.bottom > 0 ? 1 : 0) << c.files << " files";
        for (int i = 0; i < 30; ++i) scrollListUp();
        EXPECT_EQ(romListTop, 0) << c.files << " files";
    }
}

TEST_F(ShellRomFinder, HeldArrowMovesOneRowPerPaintTickUntilTheLimit) {
    makeRoms(20);
    scanRomDirectory();
    openFinder();
    // The press only sets the flag; the rows move in the paints that follow, the first of which
    // brings the top to 1.
    pressAt(125, 320);
    EXPECT_EQ(scrollDownHeld, 1);
    for (int32_t expected : {1, 2, 3, 4, 4, 4}) {
        // The point lies to the right of the panel, so only a compose of the whole window can
        // cover it, even in the ticks where the list already stands at its limit of 4.
        mark(400, 300);
        panelPaint();
        EXPECT_EQ(romListTop, expected);
        EXPECT_NE(canvasGetPixel(windowDC, 400, 300), kMarker) << "each tick composes";
    }
    panelMouseUp();
    EXPECT_EQ(scrollDownHeld, 0);
    // Below the limit of 4, so that a step still being taken would show.
    romListTop = 2;
    panelPaint();
    EXPECT_EQ(romListTop, 2) << "released: no more scrolling";

    pressAt(125, 50);
    EXPECT_EQ(scrollUpHeld, 1);
    for (int32_t expected : {1, 0, 0}) {
        panelPaint();
        EXPECT_EQ(romListTop, expected);
    }
    panelMouseUp();
    EXPECT_EQ(scrollUpHeld, 0);
}

TEST_F(ShellRomFinder, UpperAreaWinsWhenBothAreHeld) {
    // Twenty names allow a top of up to 4, so from 2 both directions are open. The result 1 shows
    // that one step up was taken and none down.
    romListLast = 19;
    romListTop = 2;
    scrollUpHeld = scrollDownHeld = 1;
    scrollStep();
    EXPECT_EQ(romListTop, 1);
}

struct AreaCase {
    int32_t dx, dy;
    int32_t up, down;
};

TEST_F(ShellRomFinder, ArrowAreasOfTheScrollBar) {
    openFinder();
    // Both areas span dx 120 to 130. The upper one takes dy 19 to 117, the lower one dy 300 to
    // 349, and the stretch between them does nothing.
    const AreaCase cases[] = {
        {125, 340, 0, 1}, {120, 300, 0, 1}, {130, 349, 0, 1}, {125, 350, 0, 0}, {125, 351, 0, 0},
        {120, 299, 0, 0}, {125, 200, 0, 0}, {130, 19, 1, 0},  {125, 117, 1, 0}, {125, 118, 0, 0},
        {125, 18, 0, 0},  {119, 50, 0, 0},  {131, 50, 0, 0},  {131, 340, 0, 0},
    };
    for (const AreaCase& c : cases) {
        pressAt(c.dx, c.dy);
        EXPECT_EQ(scrollUpHeld, c.up) << c.dx << ", " << c.dy;
        EXPECT_EQ(scrollDownHeld, c.down) << c.dx << ", " << c.dy;
        panelMouseUp();
    }
}

// --- selection and the list's picture ---------------------------------------

struct SelectCase {
    int32_t dx, dy;
    int32_t selected;  // -1: the selection stays
};

TEST_F(ShellRomFinder, PressesSelectRowsOfTheList) {
    openFinder();
    romListTop = 10;
    // The row is (dy - 18) / 20 rounded down, added to romListTop: dy 79 gives 61 / 20 = 3, hence
    // 13. From dy 338 on this is row 16, below the sixteen drawn rows but still selectable. Valid
    // dx runs from 1 to 125.
    const SelectCase cases[] = {
        {50, 79, 13},  {1, 19, 10},   {125, 19, 10}, {50, 37, 10},  {50, 38, 11}, {50, 337, 25},
        {50, 338, 26}, {50, 349, 26}, {0, 50, -1},   {126, 50, -1}, {50, 18, -1}, {50, 350, -1},
    };
    for (const SelectCase& c : cases) {
        // With the top at 10 a press can only select 10 to 26, so 777 surviving means that the
        // press was ignored.
        romSelected = 777;
        pressAt(c.dx, c.dy);
        // The press at (125, 19) selects a row and also lies in the upper scroll area; without the
        // release its held arrow could move romListTop under the later cases.
        panelMouseUp();
        EXPECT_EQ(romSelected, c.selected == -1 ? 777 : c.selected) << c.dx << ", " << c.dy;
    }
}

TEST_F(ShellRomFinder, SelectedRowIsHighlighted) {
    openFinder();
    for (int32_t s = 10; s < 26; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "game%02d.nes", s);
        setSlot(s, name);
    }
    romListTop = 10;
    pressAt(50, 18 + 20 * 3 + 5);
    panelMouseUp();
    EXPECT_EQ(romSelected, 13);
    EXPECT_GT(countIn(rowCell(3), kHighlightBlue), 100);
    for (int32_t row : {0, 2, 4, 15}) EXPECT_EQ(countIn(rowCell(row), kHighlightBlue), 0) << row;
    // The top-left of the cell is background.
    EXPECT_EQ(canvasGetPixel(windowDC, kPanelX + 8, kPanelY + 24 + 60), kHighlightBlue);
}

TEST_F(ShellRomFinder, FreeRowShowsABarOfTwelveBlanks) {
    openFinder();
    setSlot(0, "x.nes");
    romSelected = 0;
    composeScreen();
    const std::vector<uint32_t> named = rowCell(0);
    romSelected = 5;
    // A free slot is all spaces with no terminator, so the cut to twelve characters decides how
    // long its bar is.
    composeScreen();
    const std::vector<uint32_t> free = rowCell(5);
    const int blue = countIn(free, kHighlightBlue);
    EXPECT_GT(blue, 0);
    EXPECT_EQ(blue % kCanvasLineHeight, 0) << "a whole bar of cells, no glyphs";
    // Blue and black together make up the whole box of the named row, background and letters.
    EXPECT_GT(blue, countIn(named, kHighlightBlue) + countIn(named, 0x000000)) << "wider than \"x.nes\"";
}

TEST_F(ShellRomFinder, NamesAreCutToTwelveCharacters) {
    openFinder();
    romSelected = 0;  // on blue, so that even blank boxes show their length
    auto cellOf = [&](const char* name) {
        setSlot(0, name);
        composeScreen();
        return rowCell(0);
    };
    EXPECT_EQ(cellOf("ABCDEFGHIJKLMNOP.nes"), cellOf("ABCDEFGHIJKL"));
    // Guards the check above, which a cut at eleven or fewer characters would pass as well.
    EXPECT_NE(cellOf("ABCDEFGHIJKL"), cellOf("ABCDEFGHIJK"));
    // Twelve characters, not bytes: no character is split.
    const std::string twelve =
        "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4"
        "\xC3\xB6\xC3\xBC";  // ÄÖÜäöüÄÖÜäöü
    const std::vector<uint32_t> cut = cellOf((twelve + "\xC3\x9F.nes").c_str());
    EXPECT_EQ(cut, cellOf(twelve.c_str()));
    // The first 22 bytes are eleven two-byte characters. A cut after twelve bytes would leave six
    // characters in all three pictures and make them equal, which this line rules out.
    EXPECT_NE(cut, cellOf(twelve.substr(0, 22).c_str()));
}

TEST_F(ShellRomFinder, LastRowShowsTheTwentiethNameAtTheEnd) {
    makeRoms(20);
    scanRomDirectory();
    openFinder();
    // Outside the rows on show, so that no highlight makes the compared pictures differ.
    romSelected = 100;
    for (int i = 0; i < 30; ++i) scrollListDown();
    ASSERT_EQ(romListTop, 4);
    composeScreen();
    const std::vector<uint32_t> lastRow = rowCell(15);
    // Set directly, past the limit of 4 that scrolling keeps.
    romListTop = 19;  // slot 19 in the first row, for comparison
    composeScreen();
    EXPECT_EQ(lastRow, rowCell(0));
    EXPECT_NE(lastRow, rowCell(1));  // slot 20 is free
}

// --- the double-click start and the end of the table -------------------------

TEST_F(ShellRomFinder, DoubleClickOnAFreeRowStartsNothing) {
    makeRoms(3);
    scanRomDirectory();
    openFinder();
    // 105 / 20 puts this in row 5, while the three names fill rows 0 to 2. The first press
    // selects, the second carries the double-click flag.
    pressAt(50, 18 + 20 * 5 + 5);
    pressAt(50, 18 + 20 * 5 + 5, 1);
    EXPECT_EQ(romSelected, 5);
    EXPECT_EQ(selectedRomName(), std::string(kRomSlotSize, ' '));
    // The blank name is copied to imageName all the same; only the session does not start.
    EXPECT_EQ(std::string(imageName), std::string(kRomSlotSize, ' '));
    EXPECT_EQ(isRunning, 0);
}

TEST_F(ShellRomFinder, DoubleClickOnACartridgeStartsASession) {
    // Sorts before counter.nes and so moves the cartridge to row 1, which shows that the start
    // follows the selection and not the first slot.
    writeFile("a.nes", {});
    std::filesystem::copy_file(cartridgePath("shell_counter.nes"), "counter.nes");
    scanRomDirectory();
    settings.videoMode = 2;  // "Windowed x1": nothing goes full screen
    settings.windowScale = 1;
    openFinder();
    pressAt(50, 18 + 20 + 5);
    EXPECT_EQ(isRunning, 0);
    pressAt(50, 18 + 20 + 5, 1);
    EXPECT_EQ(romSelected, 1);
    EXPECT_STREQ(imageName, "counter.nes");
    EXPECT_EQ(isRunning, 1);
}

TEST_F(ShellRomFinder, SelectionPastTheTableHasNoName) {
    romListLast = kRomSlots - 1;
    setSlot(kRomSlots - 1, "last.nes");
    // More steps than the list has room for; the top stops at 2999 - 15 = 2984.
    for (int i = 0; i < 3000; ++i) scrollListDown();
    ASSERT_EQ(romListTop, 2984);
    openFinder();
    // Row 16 gives 2984 + 16 = 3000, one past the last slot. The selection takes that value, so
    // selectedRomName has to check the range before it reads the table.
    pressAt(50, 340);  // row 16, below the drawn list
    EXPECT_EQ(romSelected, kRomSlots);
    EXPECT_EQ(selectedRomName(), "");
    EXPECT_NE(selectedRomName().data(), nullptr) << "callers copy from it";
    composeScreen();
    EXPECT_EQ(countIn(rowCell(15), kHighlightBlue), 0);
    pressAt(50, 340, 1);
    EXPECT_STREQ(imageName, "");
    EXPECT_EQ(isRunning, 0);
    // And before the table.
    romSelected = -1;
    EXPECT_EQ(selectedRomName(), "");
}

TEST_F(ShellRomFinder, SelectedNameEndsAtItsTerminator) {
    setSlot(4, "four.nes");
    romSelected = 4;
    EXPECT_EQ(selectedRomName(), "four.nes");
    // Without a terminator the name ends at the slot's end and does not run on into the next slot.
    romSelected = 5;
    EXPECT_EQ(selectedRomName(), std::string(kRomSlotSize, ' '));
}

}  // namespace
