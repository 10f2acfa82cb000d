// The menu bar and its popups in the original's grey style. Only a chosen
// item reaches the program, as WM_COMMAND. A popup is always drawn whole:
// inside the window when it fits, else in a borderless window of its own.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/layer_canvas.h"
#include "platform/layer_canvas_sdl.h"
#include "platform/layer_menu.h"
#include "platform/layer_picture.h"
#include "platform/layer_window_sdl.h"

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

// The bar as menuSetBar sets it.
struct MenuState {
    // Borrowed from the menuSetBar caller and read again on each paint and hit test, so the array,
    // its items and their texts must outlive their use here.
    const MenuPopup* bar = nullptr;
    int32_t barCount = 0;
    // Index into bar, -1 while closed. It changes through openMenu, which also clears the
    // highlight, or through a whole reset in menuSetBar.
    int32_t openPopup = -1;
    // Index into the open popup's items, -1 for none. It may rest on a grayed item, which is then
    // neither painted as selected nor chosen.
    int32_t hoverItem = -1;
    bool swallowRelease = false;  // the press that closed a popup takes its release along
};
MenuState current;

// The open popup's own window, while it does not fit in the SDL window.
struct {
    // Window, renderer and texture stand or fall together: placeOwnWindow either makes all three
    // or undoes what it made, so testing the window alone is enough elsewhere.
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    int32_t width, height;
    // width * height pixels, row after row without padding. presentOwnWindow paints straight into
    // them and uploads them to the texture.
    std::vector<uint32_t> pixels;
} own{};

// A text with its "&" marks taken out; mnemonic is the byte offset of the
// marked character, -1 without one.
struct Label {
    std::string text;
    int32_t mnemonic;
    int32_t mnemonicBytes;
};

// Only the first marked character becomes the mnemonic; later marks are just dropped. "Save &As"
// gives "Save As" with mnemonic 5 and 1 byte. A doubled "&&" yields one plain "&", a lone "&" at
// the very end stays in the text, and null gives an empty label.
Label parseLabel(const char* source) {
    Label label{{}, -1, 0};
    if (!source) return label;
    for (const char* p = source; *p; ++p) {
        if (*p == '&' && p[1] != '\0') {
            ++p;
            if (*p != '&' && label.mnemonic < 0) {
                label.mnemonic = static_cast<int32_t>(label.text.size());
                // The lead byte of a UTF-8 character tells its length, so the underline spans the
                // whole character: 0xC3 means 2 bytes, 0xE2 means 3. The remaining bytes are
                // copied by the next rounds of the loop.
                unsigned char lead = static_cast<unsigned char>(*p);
                label.mnemonicBytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            }
        }
        label.text.push_back(*p);
    }
    return label;
}

// The underline runs between the widths of two prefixes, without and with the marked character.
// For "Save As" with mnemonic 5 it goes from the end of "Save " to the end of "Save A", one pixel
// row below the ascent.
void paintLabel(const PixelView& view, int32_t x, int32_t y, const Label& label, uint32_t colour, uint32_t background) {
    canvasDrawText(view, x, y, label.text, colour, background);
    if (label.mnemonic < 0) return;
    const std::string_view text = label.text;
    int32_t from = canvasTextWidth(text.substr(0, label.mnemonic));
    int32_t to = canvasTextWidth(text.substr(0, label.mnemonic + label.mnemonicBytes));
    canvasFill(view, x + from, y + canvasFontAscent() + 1, to - from, 1, colour);
}

// The guard before any current.bar[popup]: it refuses -1, indexes past the end and the time before
// a bar is set. titleRect, popupSize, popupRect and itemRect do not check for themselves.
bool validPopup(int32_t popup) { return current.bar && popup >= 0 && popup < current.barCount; }

int32_t itemHeight(const MenuItem& item) { return (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight; }

// Titles lie side by side from x 0, each as wide as its text plus 12. With texts 30 and 40 wide,
// the second title covers x 42 to 93 and its right edge is 94.
PlatformRect titleRect(int32_t popup) {
    int32_t left = 0;
    for (int32_t i = 0; i < popup; ++i) left += canvasTextWidth(parseLabel(current.bar[i].title).text) + 2 * kTitlePad;
    int32_t width = canvasTextWidth(parseLabel(current.bar[popup].title).text) + 2 * kTitlePad;
    return {left, 0, left + width, kMenuBarHeight};
}

// The point is a width and a height, not a place. Separators add height but no width: two items
// whose widest text is 100, with a separator between them, give 100 + 36 + 6 = 142 by 6 + 18 + 8 +
// 18 = 50.
PlatformPoint popupSize(int32_t popup) {
    const MenuPopup& menu = current.bar[popup];
    int32_t widest = 0;
    int32_t height = 2 * kPopupBorder;
    for (int32_t i = 0; i < menu.itemCount; ++i) {
        if (!(menu.items[i].flags & MF_SEPARATOR))
            widest = std::max(widest, canvasTextWidth(parseLabel(menu.items[i].text).text));
        height += itemHeight(menu.items[i]);
    }
    return {widest + 2 * kItemIndent + 2 * kPopupBorder, height};
}

// popupRect, paintBar and presentOwnWindow all decide by this one test, so a popup is painted
// either in the content or in its own window, not in both. The bar's height counts because the
// popup hangs below it.
bool fitsInWindow(int32_t popup) {
    const PlatformPoint size = popupSize(popup);
    return size.x <= platformContentWidth() && kMenuBarHeight + size.y <= platformContentHeight();
}

// Under its title, moved left to stay inside the window, or one that cannot
// fit there only to stay on the display.
PlatformRect popupRect(int32_t popup) {
    const PlatformPoint size = popupSize(popup);
    int32_t left = titleRect(popup).left;
    if (fitsInWindow(popup)) {
        // With a content width of 300, a popup 120 wide and its title at 200, left becomes
        // min(200, 180) = 180.
        left = std::max(0, std::min(left, platformContentWidth() - size.x));
    } else if (SDL_Window* window = platformSdlWindow()) {
        // The result stays in window coordinates, so the display's edges are shifted by the
        // window's position, and left may be negative. On a display 1000 wide starting at 0, with
        // the window at 800, a popup 300 wide moves to 1000 - 800 - 300 = -100. Without display
        // bounds it stays under its title.
        int windowX = 0;
        int windowY = 0;
        SDL_GetWindowPosition(window, &windowX, &windowY);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &display) == 0)
            left = std::max(display.x - windowX, std::min(left, display.x + display.w - windowX - size.x));
    }
    return {left, kMenuBarHeight, left + size.x, kMenuBarHeight + size.y};
}

// Rows stack from inside the border, in popupRect's coordinates. Each starts where the one before
// ends, and inside() leaves out the bottom edge, so a point belongs to one row at most.
PlatformRect itemRect(int32_t popup, int32_t item) {
    PlatformRect box = popupRect(popup);
    int32_t top = box.top + kPopupBorder;
    for (int32_t i = 0; i < item; ++i) top += itemHeight(current.bar[popup].items[i]);
    return {box.left + kPopupBorder, top, box.right - kPopupBorder, top + itemHeight(current.bar[popup].items[item])};
}

bool inside(const PlatformRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Drawn with the popup's top-left corner at (left, top) of the view.
void paintPopup(const PixelView& view, int32_t popup, int32_t left, int32_t top) {
    const PlatformRect at = popupRect(popup);
    // popupRect and itemRect answer in window coordinates; this offset moves them to where the
    // view wants them. In the content it is 0; in the popup's own window it is minus the popup's
    // place, bringing its corner to (0, 0).
    const int32_t dx = left - at.left;
    const int32_t dy = top - at.top;
    const PlatformRect box{left, top, at.right + dx, at.bottom + dy};
    int32_t w = box.right - box.left;
    int32_t h = box.bottom - box.top;
    canvasFill(view, box.left, box.top, w, h, kFace);
    canvasFill(view, box.left + 1, box.top + 1, w - 2, 1, kLight);
    canvasFill(view, box.left + 1, box.top + 1, 1, h - 2, kLight);
    canvasFill(view, box.left + 1, box.bottom - 2, w - 2, 1, kShadow);
    canvasFill(view, box.right - 2, box.top + 1, 1, h - 2, kShadow);
    canvasFill(view, box.left, box.bottom - 1, w, 1, kDark);
    canvasFill(view, box.right - 1, box.top, 1, h, kDark);
    const MenuPopup& menu = current.bar[popup];
    for (int32_t i = 0; i < menu.itemCount; ++i) {
        const MenuItem& item = menu.items[i];
        PlatformRect row = itemRect(popup, i);
        row = {row.left + dx, row.top + dy, row.right + dx, row.bottom + dy};
        if (item.flags & MF_SEPARATOR) {
            // The groove is a dark line over a light one in the middle of the 8 high row, at
            // offsets 3 and 4.
            int32_t middle = row.top + kSeparatorHeight / 2 - 1;
            canvasFill(view, row.left, middle, row.right - row.left, 1, kShadow);
            canvasFill(view, row.left, middle + 1, row.right - row.left, 1, kLight);
            continue;
        }
        // The highlight skips grayed items even when hoverItem rests on one, matching commandOf,
        // which refuses them.
        bool selected = i == current.hoverItem && !(item.flags & MF_GRAYED);
        uint32_t background = selected ? kSelected : kFace;
        uint32_t colour = (item.flags & MF_GRAYED) ? kGrayedText : selected ? kSelectedText : kDark;
        canvasFill(view, row.left, row.top, row.right - row.left, row.bottom - row.top, background);
        paintLabel(view, row.left + kItemIndent, row.top + kTextTop, parseLabel(item.text), colour, background);
    }
}

void openMenu(int32_t popup) {
    // Any invalid index closes the menu, so titleAt's -1 can be passed straight in.
    int32_t next = validPopup(popup) ? popup : -1;
    // Leaving early keeps the highlight when the same popup is asked for again, as motion does for
    // every move over the open title.
    if (next == current.openPopup) return;
    current.openPopup = next;
    current.hoverItem = -1;
    pictureSetMenuOpen(next >= 0);
    pictureChanged();
}

int32_t titleAt(int32_t x, int32_t y) {
    for (int32_t i = 0; i < current.barCount; ++i)
        if (inside(titleRect(i), x, y)) return i;
    return -1;
}

bool inPopup(int32_t x, int32_t y) {
    return validPopup(current.openPopup) && inside(popupRect(current.openPopup), x, y);
}

int32_t itemAt(int32_t x, int32_t y) {
    if (!validPopup(current.openPopup)) return -1;
    for (int32_t i = 0; i < current.bar[current.openPopup].itemCount; ++i)
        if (inside(itemRect(current.openPopup, i), x, y)) return i;
    return -1;
}

// The id of an item that may be chosen, else -1. Callers take only answers from 0 up as commands,
// so an item with a negative id would never be sent.
int32_t commandOf(int32_t popup, int32_t item) {
    if (!validPopup(popup) || item < 0 || item >= current.bar[popup].itemCount) return -1;
    const MenuItem& entry = current.bar[popup].items[item];
    if (entry.flags & (MF_SEPARATOR | MF_GRAYED)) return -1;
    return entry.id;
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Grayed items count too: the keys can step onto them, and commandOf then refuses the choice.
bool choosable(const MenuItem& item) { return !(item.flags & MF_SEPARATOR); }

// For these keys the virtual-key code equals the ASCII capital or digit, so the callers can cast
// it to char and compare it with upper().
bool letterKey(uint32_t vk) { return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'); }

// Needs a valid popup, since it reads the items without a check.
void openWithFirstItem(int32_t popup) {
    openMenu(popup);
    // openMenu leaves the old highlight when this popup is already open, and the loop below only
    // searches while there is none.
    current.hoverItem = -1;
    for (int32_t i = 0; i < current.bar[popup].itemCount && current.hoverItem < 0; ++i)
        if (choosable(current.bar[popup].items[i])) current.hoverItem = i;
    pictureChanged();
}

// The popup whose title underlines the letter; failing that, the one whose
// title begins with it.
int32_t titleForLetter(char letter) {
    // Two passes, so a mnemonic in a later title wins over a first letter in an earlier one: with
    // "Edit" and "Vi&ew", E opens the second.
    for (int32_t i = 0; i < current.barCount; ++i) {
        const Label label = parseLabel(current.bar[i].title);
        if (label.mnemonic >= 0 && upper(label.text[label.mnemonic]) == letter) return i;
    }
    for (int32_t i = 0; i < current.barCount; ++i) {
        const Label label = parseLabel(current.bar[i].title);
        if (!label.text.empty() && upper(label.text[0]) == letter) return i;
    }
    return -1;
}

// Up and Down step over the separators, round the ends.
void stepHover(int32_t step) {
    const int32_t count = current.bar[current.openPopup].itemCount;
    int32_t item = current.hoverItem;
    for (int32_t tries = 0; tries < count; ++tries) {
        // With nothing highlighted, Up starts at the last item and Down at (-1 + 1 + count) %
        // count = 0. Adding count keeps the remainder from going negative: from item 0 of 3, Up
        // gives (0 - 1 + 3) % 3 = 2.
        item = item < 0 && step < 0 ? count - 1 : (item + step + count) % count;
        if (choosable(current.bar[current.openPopup].items[item])) break;
    }
    current.hoverItem = item;
    pictureChanged();
}

// Items without a mnemonic answer to their first letter, as the original's
// do: the only one is chosen, of several the next is highlighted.
int32_t letterInPopup(char letter) {
    const MenuPopup& menu = current.bar[current.openPopup];
    for (int32_t i = 0; i < menu.itemCount; ++i) {
        const Label label = parseLabel(menu.items[i].text);
        // A matching mnemonic settles it even on a grayed item: commandOf then gives -1 and the
        // first letters are not tried.
        if (label.mnemonic >= 0 && upper(label.text[label.mnemonic]) == letter) return commandOf(current.openPopup, i);
    }
    std::vector<int32_t> starting;
    for (int32_t i = 0; i < menu.itemCount; ++i) {
        const Label label = parseLabel(menu.items[i].text);
        if (choosable(menu.items[i]) && label.mnemonic < 0 && !label.text.empty() && upper(label.text[0]) == letter)
            starting.push_back(i);
    }
    if (starting.size() == 1) return commandOf(current.openPopup, starting[0]);
    if (starting.empty()) return -1;
    // starting is in ascending order, so this finds the first match below the highlight. With
    // matches 1, 4 and 6, a highlight on 4 moves to 6, one on 6 wraps to 1, and none (-1) goes to
    // 1.
    const auto next = std::upper_bound(starting.begin(), starting.end(), current.hoverItem);
    current.hoverItem = next == starting.end() ? starting[0] : *next;
    pictureChanged();
    return -1;
}

void closeOwnWindow() {
    // The focus it took goes back to the window whose menu it was.
    SDL_Window* main = platformSdlWindow();
    // Asked before the window is destroyed, while SDL can still name it as the focus.
    if (own.window && main && SDL_GetKeyboardFocus() == own.window) SDL_SetWindowInputFocus(main);
    // The order matters: destroying a renderer frees its textures too, so the texture must go
    // first, and the window last. Each may be null when placeOwnWindow gave up halfway.
    if (own.texture) SDL_DestroyTexture(own.texture);
    if (own.renderer) SDL_DestroyRenderer(own.renderer);
    if (own.window) SDL_DestroyWindow(own.window);
    own = {};
}

// At the popup's place on the display; false when it cannot be made.
bool placeOwnWindow(const PlatformRect& box) {
    SDL_Window* main = platformSdlWindow();
    if (!main) return false;
    int x = 0;
    int y = 0;
    // box is relative to the main window, so adding that window's position gives the place on the
    // display.
    SDL_GetWindowPosition(main, &x, &y);
    x += box.left;
    y += box.top;
    const int32_t width = box.right - box.left;
    const int32_t height = box.bottom - box.top;
    // Texture and pixels have the size they were made with, so another size needs a new window;
    // the same size is only moved, which follows the main window about.
    if (own.window && (own.width != width || own.height != height)) closeOwnWindow();
    if (!own.window) {
        // A popup-menu window is left alone by a window manager (no frame,
        // no focus), as the original's popups are.
        own.window = SDL_CreateWindow(
            "", x, y, width, height,
            SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR);
        if (own.window) own.renderer = SDL_CreateRenderer(own.window, -1, SDL_RENDERER_SOFTWARE);
        if (own.renderer)
            own.texture =
                SDL_CreateTexture(own.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        // Each step above runs only if the one before succeeded, so a missing texture stands for a
        // failure of any of them.
        if (!own.texture) {
            closeOwnWindow();
            return false;
        }
        own.width = width;
        own.height = height;
        own.pixels.assign(static_cast<size_t>(width) * height, kFace);
    } else {
        SDL_SetWindowPosition(own.window, x, y);
    }
    return true;
}

void paintBar(const PixelView& content) {
    canvasFill(content, 0, 0, content.width, kMenuBarHeight, kFace);
    for (int32_t i = 0; i < current.barCount; ++i) {
        PlatformRect r = titleRect(i);
        bool open = i == current.openPopup;
        uint32_t background = open ? kSelected : kFace;
        canvasFill(content, r.left, r.top, r.right - r.left, r.bottom - r.top, background);
        paintLabel(content, r.left + kTitlePad, kTextTop, parseLabel(current.bar[i].title),
                   open ? kSelectedText : kDark, background);
    }
    // A popup that does not fit is left out here and painted by presentOwnWindow instead.
    if (validPopup(current.openPopup) && fitsInWindow(current.openPopup)) {
        const PlatformRect box = popupRect(current.openPopup);
        paintPopup(content, current.openPopup, box.left, box.top);
    }
}

// Brings the extra window in line with the menu's state: it closes the window when no popup is
// open or the popup fits after all, else places, paints and shows it.
void presentOwnWindow() {
    if (!validPopup(current.openPopup) || fitsInWindow(current.openPopup)) {
        closeOwnWindow();
        return;
    }
    const PlatformRect box = popupRect(current.openPopup);
    if (!placeOwnWindow(box)) return;
    // The surface wraps own.pixels without copying, so the painting lands there and freeing the
    // surface leaves the pixels for the texture. The pitch is in bytes, 4 to a pixel.
    SDL_Surface* view =
        SDL_CreateRGBSurfaceWithFormatFrom(own.pixels.data(), own.width, own.height, 32, own.width * 4, kLayerFormat);
    if (!view) return;
    paintPopup({view, own.width, own.height}, current.openPopup, 0, 0);
    SDL_FreeSurface(view);
    SDL_UpdateTexture(own.texture, nullptr, own.pixels.data(), own.width * 4);
    SDL_RenderCopy(own.renderer, own.texture, nullptr, nullptr);
    SDL_RenderPresent(own.renderer);
    // Showing and handing back the focus happen once per window, after its first picture has been
    // presented; later calls only refresh the picture.
    if (SDL_GetWindowFlags(own.window) & SDL_WINDOW_SHOWN) return;
    SDL_ShowWindow(own.window);
    // Without a window manager SDL hands a window it shows the input focus;
    // the keys belong to the window whose menu this is.
    if (SDL_Window* main = platformSdlWindow()) SDL_SetWindowInputFocus(main);
}

// The popup's corner in the main window's coordinates, the offset between a point in the popup's
// own window and the points motion, press and release test.
PlatformPoint ownOrigin() {
    if (!validPopup(current.openPopup)) return {0, 0};
    const PlatformRect box = popupRect(current.openPopup);
    return {box.left, box.top};
}

// False when no title answers to the key, so that key() can leave it to others.
bool altLetter(uint32_t vk) {
    const int32_t popup = letterKey(vk) ? titleForLetter(static_cast<char>(vk)) : -1;
    if (popup < 0) return false;
    openWithFirstItem(popup);
    return true;
}

// Returns the command chosen, or -1 when the key only moved, closed or did nothing.
int32_t keyInPopup(uint32_t vk, bool alt) {
    if (!validPopup(current.openPopup)) return -1;
    switch (vk) {
        case VK_ESCAPE: openMenu(-1); return -1;
        case VK_UP: stepHover(-1); return -1;
        case VK_DOWN: stepHover(1); return -1;
        // Adding barCount - 1 steps back without going negative: from 0 of 3 popups, (0 + 3 - 1) %
        // 3 = 2. validPopup above ensures barCount is not 0.
        case VK_LEFT: openWithFirstItem((current.openPopup + current.barCount - 1) % current.barCount); return -1;
        case VK_RIGHT: openWithFirstItem((current.openPopup + 1) % current.barCount); return -1;
        case VK_RETURN: {
            const int32_t command = commandOf(current.openPopup, current.hoverItem);
            // Enter on a grayed item, or with nothing highlighted, leaves the popup open.
            if (command >= 0) openMenu(-1);
            return command;
        }
        default: break;
    }
    if (!letterKey(vk)) return -1;
    // With Alt the letter picks among the titles, without it among the open popup's items. An Alt
    // letter that matches no title changes nothing.
    if (alt) {
        altLetter(vk);
        return -1;
    }
    const int32_t command = letterInPopup(static_cast<char>(vk));
    if (command >= 0) openMenu(-1);
    return command;
}

// An open popup takes no input while pictureScreenShown() is true, though openPopup keeps its
// value.
bool active() { return !pictureScreenShown() && validPopup(current.openPopup); }

void closeMenu() { openMenu(-1); }

// While a popup is open every move is taken, also outside the menu. Passing over another title
// switches to its popup, and the item is looked up afterwards so that it belongs to the new one.
// Off the items the highlight goes.
bool motion(int32_t x, int32_t y) {
    if (!active()) return false;
    const int32_t title = titleAt(x, y);
    if (title >= 0) openMenu(title);
    const int32_t item = itemAt(x, y);
    if (item != current.hoverItem) {
        current.hoverItem = item;
        pictureChanged();
    }
    return true;
}

bool press(int32_t x, int32_t y, bool onBar) {
    if (active()) {
        const int32_t title = titleAt(x, y);
        if (title >= 0) {
            // Pressing the open title again closes its popup; another title switches to its own.
            openMenu(title == current.openPopup ? -1 : title);
        } else if (!inPopup(x, y)) {
            // A press outside the menu only closes it, as the original's does.
            openMenu(-1);
            current.swallowRelease = true;
        }
        return true;
    }
    // With no popup active only presses on the bar are taken. They are taken even while
    // pictureScreenShown() is true, but then open nothing.
    if (!onBar) return false;
    if (!pictureScreenShown()) openMenu(titleAt(x, y));
    return true;
}

// Items are chosen on the release, so that both a click and a drag from the
// title choose.
bool release(int32_t x, int32_t y, int32_t* command) {
    // Tested before active(), because the press that set the flag has already closed the popup.
    // The exchange clears it, so just one release is swallowed, and *command is left as it was.
    if (std::exchange(current.swallowRelease, false)) return true;
    if (!active()) return false;
    *command = commandOf(current.openPopup, itemAt(x, y));
    // A release on a title, a separator or a grayed item gives -1 and keeps the popup open, which
    // is how a plain click on a title leaves its menu standing.
    if (*command >= 0) openMenu(-1);
    return true;
}

bool key(uint32_t vk, bool alt, int32_t* command) {
    // An open popup takes every key, including those it has no use for, so none reaches the
    // program behind it.
    if (active()) {
        *command = keyInPopup(vk, alt);
        return true;
    }
    return vk != 0 && alt && !pictureScreenShown() && altLetter(vk);
}

// Filled by position, so the order must match the members of PlatformMenuHooks. Being static, it
// outlives the pointer menuStart hands out.
const PlatformMenuHooks kHooks = {menuSetBar,       closeMenu,         motion,   press, release, key,
                                  presentOwnWindow, menuPopupWindowId, ownOrigin};

}  // namespace

// Starts from a clean state: the old popup's window, the highlight and a pending swallowed release
// all go with the old bar. Null popups count as an empty bar whatever count says.
void menuSetBar(const MenuPopup* popups, int32_t count) {
    closeOwnWindow();
    current = {};
    current.bar = popups;
    current.barCount = popups ? count : 0;
    pictureSetMenuOpen(false);
}

int32_t menuOpenPopup() { return current.openPopup; }

bool menuTitleRect(int32_t popup, PlatformRect* rect) {
    if (!validPopup(popup)) return false;
    *rect = titleRect(popup);
    return true;
}

// The popup need not be open; the rectangle is where the item would show.
bool menuItemRect(int32_t popup, int32_t item, PlatformRect* rect) {
    if (!validPopup(popup) || item < 0 || item >= current.bar[popup].itemCount) return false;
    *rect = itemRect(popup, item);
    return true;
}

uint32_t menuPopupWindowId() { return own.window ? SDL_GetWindowID(own.window) : 0; }

// Connects both ways in: input and the popup's own window through the hooks, the bar and fitting
// popups through the painter.
void menuStart() {
    platformSetMenuHooks(&kHooks);
    pictureSetBarPainter(paintBar);
}
