// The ROM Finder: the table of image names read from the current directory
// at start, the panel that lists sixteen of them, and its scroll areas.
#include "shell/rom_finder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "shell/window.h"

char romList[kRomSlots][kRomSlotSize];
int32_t romListLast = 0;
int32_t romListTop = 0;
int32_t romSelected = 0;
int32_t scrollUpHeld = 0;
int32_t scrollDownHeld = 0;

namespace {

constexpr uint32_t kWhite = canvasRgb(255, 255, 255);
constexpr int32_t kRows = 16;
constexpr int32_t kNameCharacters = 12;
constexpr int32_t kLongestName = kRomSlotSize - 1;  // the slot keeps room for the terminator

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool hasNesExtension(const std::string& name) {
    constexpr const char* kExtension = ".nes";
    if (name.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (asciiLower(name[name.size() - 4 + i]) != kExtension[i]) return false;
    return true;
}

// The list reads as a user expects from a file dialog: letters compare
// without regard to case ("b.nes" between "A.nes" and "C.nes"), and names
// that differ only in case keep byte order, so the order is total.
bool nameBefore(const std::string& a, const std::string& b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(asciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(asciiLower(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// The name of a slot: its bytes up to the first NUL, all 100 without one.
// A slot outside the table has no name (an empty one that still points
// somewhere, so that callers may copy from it).
std::string_view slotName(int32_t slot) {
    if (slot < 0 || slot >= kRomSlots) return std::string_view("", 0);
    const char* bytes = romList[slot];
    const void* end = std::memchr(bytes, '\0', kRomSlotSize);
    return {bytes, end ? static_cast<size_t>(static_cast<const char*>(end) - bytes) : size_t{kRomSlotSize}};
}

// The first characters of a name, as bytes. Names are UTF-8 on this
// platform; the cut falls between characters so that none is split.
int32_t leadingBytes(std::string_view name, int32_t characters) {
    int32_t counted = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(name[i]) & 0xC0) != 0x80;
        if (startsCharacter && counted++ == characters) return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(name.size());
}

}  // namespace

void clearRomList() { std::memset(romList, ' ', sizeof romList); }

void scanRomDirectory() {
    // Regular files of the current directory (links to them included) whose
    // names end in ".nes" in any case; a name that would not fit a slot is
    // left out, as are files past the table's 3000.
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator entry(".", error); !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.size() > kLongestName || !hasNesExtension(name)) continue;
        std::error_code statError;
        if (!entry->is_regular_file(statError)) continue;
        names.push_back(std::move(name));
    }
    if (names.empty()) {
        romListLast = 0;
        return;
    }
    std::sort(names.begin(), names.end(), nameBefore);
    if (names.size() > kRomSlots) names.resize(kRomSlots);
    for (size_t slot = 0; slot < names.size(); ++slot)
        std::memcpy(romList[slot], names[slot].c_str(), names[slot].size() + 1);
    romListLast = static_cast<int32_t>(names.size()) - 1;
}

void romFinderPaint(Panel* panel) {
    const PlatformPoint file = canvasTargetSize(fileDC);
    canvasCopy(panel->dc, panel->x + 3, panel->y + 18, file.x, file.y, fileDC, 0, 0);
    panelText(panel, 5, 2, "Find Rom", kPanelGrey);
    static const char kBlankRow[kNameCharacters + 1] = "            ";
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t slot = romListTop + row;
        const uint32_t background = slot == romSelected ? kHighlightBlue : kWhite;
        // A slot past the table (only a position set from outside can reach
        // one) shows as a free slot.
        std::string_view name = slot >= 0 && slot < kRomSlots ? slotName(slot) : std::string_view(kBlankRow);
        panelText(panel, 8, 24 + 20 * row, name.substr(0, leadingBytes(name, kNameCharacters)), background);
    }
}

void romFinderClick(Panel* panel, int32_t x, int32_t y) {
    const int32_t dx = x - panel->x;
    const int32_t dy = y - panel->y;
    // Row 16 lies below the drawn list, so with the list scrolled to its end
    // this can name slot 3000, one past the table; selectedRomName then gives
    // an empty name.
    if (dx > 0 && dx < panel->width - 10 && dy > 18 && dy < panel->height) romSelected = (dy - 18) / 20 + romListTop;
    if (dx >= 120 && dx <= 130) {
        if (dy > 18 && dy < 118)
            scrollUpHeld = 1;
        else if (dy > 299 && dy < 350)
            scrollDownHeld = 1;
    }
}

void scrollStep() {
    if (scrollUpHeld)
        scrollListUp();
    else if (scrollDownHeld)
        scrollListDown();
}

void scrollListUp() {
    if (romListTop > 0) --romListTop;
}

void scrollListDown() {
    if (romListTop < romListLast - 15) ++romListTop;
}

std::string_view selectedRomName() { return slotName(romSelected); }
