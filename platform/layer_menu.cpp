// The menu bar and its popups, drawn over the top of the window's content in
// the grey, black-on-grey style of the original's menus. The layer opens,
// highlights and closes popups itself (layer_window.cpp feeds it the mouse); only
// a chosen item reaches the program, as WM_COMMAND.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/layer_canvas.h"
#include "platform/layer_sdl.h"

namespace {

constexpr uint32_t kFace = canvasRgb(192, 192, 192);
constexpr uint32_t kShadow = canvasRgb(128, 128, 128);
constexpr uint32_t kLight = canvasRgb(255, 255, 255);
constexpr uint32_t kDark = canvasRgb(0, 0, 0);
constexpr uint32_t kSelected = canvasRgb(0, 0, 128);
constexpr uint32_t kSelectedText = canvasRgb(255, 255, 255);
constexpr uint32_t kGrayedText = canvasRgb(128, 128, 128);
constexpr int32_t kTitlePad = 6;  // each side of a title
constexpr int32_t kTextTop = 2;   // text cell inside a bar or item row
constexpr int32_t kPopupBorder = 3;
constexpr int32_t kItemIndent = 18;  // each side of an item's text
constexpr int32_t kItemHeight = 18;
constexpr int32_t kSeparatorHeight = 8;

const MenuPopup* bar = nullptr;
int32_t barCount = 0;
int32_t openPopup = -1;
int32_t hoverItem = -1;

// --- labels with their mnemonics ---------------------------------------------
// A text with its "&" marks taken out; mnemonic is the byte offset of the
// marked character, -1 without one.
struct Label {
    std::string text;
    int32_t mnemonic;
    int32_t mnemonicBytes;
};

Label parseLabel(const char* source) {
    Label label{{}, -1, 0};
    if (!source) return label;
    for (const char* p = source; *p; ++p) {
        if (*p == '&' && p[1] != '\0') {
            ++p;
            if (*p != '&' && label.mnemonic < 0) {
                label.mnemonic = static_cast<int32_t>(label.text.size());
                unsigned char lead = static_cast<unsigned char>(*p);
                label.mnemonicBytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            }
        }
        label.text.push_back(*p);
    }
    return label;
}

int32_t labelWidth(const Label& label) { return layerTextWidth(label.text); }

void paintLabel(const PixelView& view, int32_t x, int32_t y, const Label& label, uint32_t colour, uint32_t background) {
    layerText(view, x, y, label.text, colour, background);
    if (label.mnemonic < 0) return;
    const std::string_view text = label.text;
    int32_t from = layerTextWidth(text.substr(0, label.mnemonic));
    int32_t to = layerTextWidth(text.substr(0, label.mnemonic + label.mnemonicBytes));
    layerFill(view, x + from, y + layerFontAscent() + 1, to - from, 1, colour);
}

// --- where titles, popups and items lie --------------------------------------
bool validPopup(int32_t popup) { return bar && popup >= 0 && popup < barCount; }

int32_t itemHeight(const MenuItem& item) { return (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight; }

PlatformRect titleRect(int32_t popup) {
    int32_t left = 0;
    for (int32_t i = 0; i < popup; ++i) left += labelWidth(parseLabel(bar[i].title)) + 2 * kTitlePad;
    int32_t width = labelWidth(parseLabel(bar[popup].title)) + 2 * kTitlePad;
    return {left, 0, left + width, kMenuBarHeight};
}

// Where the popup shows: under its title, moved left as far as needed to
// stay inside the window.
PlatformRect popupRect(int32_t popup) {
    const MenuPopup& menu = bar[popup];
    int32_t widest = 0;
    int32_t height = 2 * kPopupBorder;
    for (int32_t i = 0; i < menu.itemCount; ++i) {
        if (!(menu.items[i].flags & MF_SEPARATOR))
            widest = std::max(widest, labelWidth(parseLabel(menu.items[i].text)));
        height += itemHeight(menu.items[i]);
    }
    int32_t width = widest + 2 * kItemIndent + 2 * kPopupBorder;
    int32_t left = titleRect(popup).left;
    left = std::max(0, std::min(left, layerContentWidth() - width));
    return {left, kMenuBarHeight, left + width, kMenuBarHeight + height};
}

PlatformRect itemRect(int32_t popup, int32_t item) {
    PlatformRect box = popupRect(popup);
    int32_t top = box.top + kPopupBorder;
    for (int32_t i = 0; i < item; ++i) top += itemHeight(bar[popup].items[i]);
    return {box.left + kPopupBorder, top, box.right - kPopupBorder, top + itemHeight(bar[popup].items[item])};
}

bool inside(const PlatformRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// --- painting ----------------------------------------------------------------
void paintPopup(const PixelView& view, int32_t popup) {
    PlatformRect box = popupRect(popup);
    int32_t w = box.right - box.left;
    int32_t h = box.bottom - box.top;
    layerFill(view, box.left, box.top, w, h, kFace);
    layerFill(view, box.left + 1, box.top + 1, w - 2, 1, kLight);
    layerFill(view, box.left + 1, box.top + 1, 1, h - 2, kLight);
    layerFill(view, box.left + 1, box.bottom - 2, w - 2, 1, kShadow);
    layerFill(view, box.right - 2, box.top + 1, 1, h - 2, kShadow);
    layerFill(view, box.left, box.bottom - 1, w, 1, kDark);
    layerFill(view, box.right - 1, box.top, 1, h, kDark);
    const MenuPopup& menu = bar[popup];
    for (int32_t i = 0; i < menu.itemCount; ++i) {
        const MenuItem& item = menu.items[i];
        PlatformRect row = itemRect(popup, i);
        if (item.flags & MF_SEPARATOR) {
            int32_t middle = row.top + kSeparatorHeight / 2 - 1;
            layerFill(view, row.left, middle, row.right - row.left, 1, kShadow);
            layerFill(view, row.left, middle + 1, row.right - row.left, 1, kLight);
            continue;
        }
        bool selected = i == hoverItem && !(item.flags & MF_GRAYED);
        uint32_t background = selected ? kSelected : kFace;
        uint32_t colour = (item.flags & MF_GRAYED) ? kGrayedText : selected ? kSelectedText : kDark;
        layerFill(view, row.left, row.top, row.right - row.left, row.bottom - row.top, background);
        paintLabel(view, row.left + kItemIndent, row.top + kTextTop, parseLabel(item.text), colour, background);
    }
}

}  // namespace

// --- the bar as the window drives it -----------------------------------------
void menuSetBar(const MenuPopup* popups, int32_t count) {
    bar = popups;
    barCount = popups ? count : 0;
    openPopup = -1;
    hoverItem = -1;
}

int32_t menuOpenPopup() { return openPopup; }

void menuOpen(int32_t popup) {
    int32_t next = validPopup(popup) ? popup : -1;
    if (next == openPopup) return;
    openPopup = next;
    hoverItem = -1;
    layerWindowChanged();
}

int32_t menuTitleAt(int32_t x, int32_t y) {
    for (int32_t i = 0; i < barCount; ++i)
        if (inside(titleRect(i), x, y)) return i;
    return -1;
}

bool menuPopupContains(int32_t x, int32_t y) { return validPopup(openPopup) && inside(popupRect(openPopup), x, y); }

int32_t menuItemAt(int32_t x, int32_t y) {
    if (!validPopup(openPopup)) return -1;
    for (int32_t i = 0; i < bar[openPopup].itemCount; ++i)
        if (inside(itemRect(openPopup, i), x, y)) return i;
    return -1;
}

int32_t menuItemCommand(int32_t popup, int32_t item) {
    if (!validPopup(popup) || item < 0 || item >= bar[popup].itemCount) return -1;
    const MenuItem& entry = bar[popup].items[item];
    if (entry.flags & (MF_SEPARATOR | MF_GRAYED)) return -1;
    return entry.id;
}

void menuHover(int32_t x, int32_t y) {
    int32_t item = menuItemAt(x, y);
    if (item == hoverItem) return;
    hoverItem = item;
    layerWindowChanged();
}

bool menuTitleRect(int32_t popup, PlatformRect* rect) {
    if (!validPopup(popup)) return false;
    *rect = titleRect(popup);
    return true;
}

bool menuItemRect(int32_t popup, int32_t item, PlatformRect* rect) {
    if (!validPopup(popup) || item < 0 || item >= bar[popup].itemCount) return false;
    *rect = itemRect(popup, item);
    return true;
}

void menuPaint(const PixelView& content) {
    layerFill(content, 0, 0, content.width, kMenuBarHeight, kFace);
    for (int32_t i = 0; i < barCount; ++i) {
        PlatformRect r = titleRect(i);
        bool open = i == openPopup;
        uint32_t background = open ? kSelected : kFace;
        layerFill(content, r.left, r.top, r.right - r.left, r.bottom - r.top, background);
        paintLabel(content, r.left + kTitlePad, kTextTop, parseLabel(bar[i].title), open ? kSelectedText : kDark,
                   background);
    }
    if (validPopup(openPopup)) paintPopup(content, openPopup);
}
