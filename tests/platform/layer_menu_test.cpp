// The menu bar: popups open on a click or with Alt and a letter, enabled
// items deliver their ids (chosen with the mouse or the keys), the rest
// deliver nothing, the bar shows its mnemonics, and a popup is always drawn
// whole.
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/platform_fixture.h"

using namespace platform_test;

namespace {

// Drives the menu with made-up SDL events aimed at the rectangles the menu reports. Those are in
// client coordinates, so the bar lies at negative y, while presented pixels count from the top of
// the window and need kMenuBarHeight added.
class PlatformMenu : public PlatformFixture {
protected:
    // Opening a popup sends the program nothing, so the queue must be empty after the click.
    // Messages left over from before fail this check as well: drain first. An ASSERT in here
    // leaves only the helper, and the calling test goes on.
    void openPopup(int32_t popup) {
        PlatformRect title;
        ASSERT_TRUE(platformMenuTitleRect(popup, &title));
        PlatformPoint at = centre(title);
        click(at.x, at.y);
        ASSERT_TRUE(drain().empty());
        ASSERT_EQ(platformMenuOpenPopup(), popup);
    }
    // Leaves the queue alone, so that the caller can look at what the click delivered.
    void clickItem(int32_t popup, int32_t item) {
        PlatformRect rect;
        ASSERT_TRUE(platformMenuItemRect(popup, item, &rect));
        PlatformPoint at = centre(rect);
        click(at.x, at.y);
    }
    // Alt held, the letter pressed and let go, Alt let go.
    static void altKey(SDL_Scancode letter) {
        // The letter's events carry the Alt modifier themselves, as real ones do while the key is
        // held; the release of Alt comes last and without it.
        pushKey(SDL_SCANCODE_LALT, true, false, KMOD_LALT);
        pushKey(letter, true, false, KMOD_LALT);
        pushKey(letter, false, false, KMOD_LALT);
        pushKey(SDL_SCANCODE_LALT, false);
    }
    static void tap(SDL_Scancode key) {
        pushKey(key, true);
        pushKey(key, false);
    }
    // The popup's outline in client coordinates, from its items.
    static PlatformRect popupBox(int32_t popup) {
        PlatformRect first{};
        PlatformRect last{};
        platformMenuItemRect(popup, 0, &first);
        platformMenuItemRect(popup, shellMenu[popup].itemCount - 1, &last);
        constexpr int32_t kBorder = 3;
        // The items are stacked, so the first gives the top and both sides and the last gives the
        // bottom. The border of 3 pixels is then added all round.
        return {first.left - kBorder, first.top - kBorder, first.right + kBorder, last.bottom + kBorder};
    }
    // The presented pixels of one row of the SDL window, from x to x + width.
    std::vector<uint32_t> presentedRow(int32_t x, int32_t y, int32_t width) {
        // The row counts from the top of the window, so rows below kMenuBarHeight belong to the
        // bar.
        std::vector<uint32_t> row;
        for (int32_t i = 0; i < width; ++i) row.push_back(platformPresentedPixel(x + i, y));
        return row;
    }
};

// Popup and item are positions counted from 0, and separators count as items. The id is the
// command expected; for items that deliver nothing it is 0 and not read.
struct Choice {
    int32_t popup;
    int32_t item;
    uint32_t id;
};

TEST_F(PlatformMenu, ClickingATitleThenAnEnabledItemDeliversItsCommand) {
    const Choice choices[] = {{0, 0, 40014},  {0, 2, 40003}, {0, 9, 40019}, {1, 0, 40005}, {1, 2, 40012},
                              {1, 11, 40018}, {2, 4, 40010}, {2, 7, 40017}, {3, 1, 40013}, {3, 5, 40016}};
    // The popups share one window. That works because a choice closes its popup, so the next round
    // starts with none open.
    for (const Choice& c : choices) {
        openPopup(c.popup);
        clickItem(c.popup, c.item);
        std::vector<PlatformMessage> messages = drain();
        // Exactly one message: the press and release that made the choice do not reach the program
        // as mouse messages.
        ASSERT_EQ(messages.size(), 1u) << "popup " << c.popup << " item " << c.item;
        EXPECT_EQ(messages[0].message, WM_COMMAND);
        // The command id is the low 16 bits of wParam.
        EXPECT_EQ(messages[0].wParam & 0xFFFF, c.id);
        EXPECT_EQ(platformMenuOpenPopup(), -1);
        // Draining only collects messages; the window's procedure sees this one when it is
        // dispatched.
        platformDispatchMessage(messages[0]);
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back().message, WM_COMMAND);
    }
}

TEST_F(PlatformMenu, GrayedItemsAndSeparatorsDeliverNothing) {
    const Choice inert[] = {{1, 6, 0}, {2, 2, 0}, {0, 1, 0}, {1, 3, 0}, {3, 6, 0}};
    for (const Choice& c : inert) {
        openPopup(c.popup);
        clickItem(c.popup, c.item);
        EXPECT_TRUE(drain().empty()) << "popup " << c.popup << " item " << c.item;
        // A click on an inert item leaves the popup open, so it has to be closed by its title
        // before the next round can open one.
        EXPECT_EQ(platformMenuOpenPopup(), c.popup);
        PlatformRect title;
        platformMenuTitleRect(c.popup, &title);
        click(centre(title).x, centre(title).y);  // the title again closes it
        EXPECT_TRUE(drain().empty());
        EXPECT_EQ(platformMenuOpenPopup(), -1);
    }
}

TEST_F(PlatformMenu, EscClosesThePopupAndReachesNobody) {
    openPopup(1);
    pushKey(SDL_SCANCODE_ESCAPE, true);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(platformMenuOpenPopup(), -1);
    // With the popup gone the same key is an ordinary one again. Only presses are pushed here,
    // hence a single message.
    pushKey(SDL_SCANCODE_ESCAPE, true);
    std::vector<PlatformMessage> messages = drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[0].wParam, VK_ESCAPE);
}

TEST_F(PlatformMenu, APressElsewhereOnlyClosesThePopup) {
    openPopup(2);
    // The press that closes the popup is swallowed, and so is its release: the queue stays empty.
    click(400, 300);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(platformMenuOpenPopup(), -1);
    click(400, 300, 2);  // SDL sees the second press of a series
    std::vector<PlatformMessage> messages = drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_LBUTTONDOWN);  // not a double-click with the swallowed press
    EXPECT_EQ(messages[1].message, WM_LBUTTONUP);
}

TEST_F(PlatformMenu, MovingOverAnotherTitleSwitchesPopups) {
    openPopup(0);
    PlatformRect title;
    platformMenuTitleRect(3, &title);
    // Movement alone, without a button, is enough once a popup is open.
    pushMouse(SDL_MOUSEMOTION, centre(title).x, centre(title).y);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(platformMenuOpenPopup(), 3);
}

TEST_F(PlatformMenu, PopupsListTheirItemsInOrderUnderTheirTitles) {
    for (int32_t popup = 0; popup < kShellMenuPopups; ++popup) {
        PlatformRect title;
        ASSERT_TRUE(platformMenuTitleRect(popup, &title));
        EXPECT_EQ(title.bottom, 0);  // the bar ends where the client area begins
        PlatformRect first;
        ASSERT_TRUE(platformMenuItemRect(popup, 0, &first));
        EXPECT_GE(first.top, 0);
        int32_t top = first.top;
        for (int32_t item = 0; item < shellMenu[popup].itemCount; ++item) {
            PlatformRect rect;
            ASSERT_TRUE(platformMenuItemRect(popup, item, &rect));
            // Each item starts where the one before ends, so there is no gap between them for a
            // click to fall into.
            EXPECT_EQ(rect.top, top);
            EXPECT_GT(rect.bottom, rect.top);
            top = rect.bottom;
        }
    }
    PlatformRect unused;
    // One past the end in both cases: the popups are 0 to 3, and the first has items 0 to 9.
    EXPECT_FALSE(platformMenuTitleRect(4, &unused));
    EXPECT_FALSE(platformMenuItemRect(0, 10, &unused));
}

TEST_F(PlatformMenu, TheMnemonicIsUnderlinedAndNothingElse) {
    // "&File" has no descenders: its lowest dark row is the underline, under the F only.
    PlatformRect title;
    platformMenuTitleRect(0, &title);
    int32_t underline = -1;
    // Searches upwards from the bottom of the bar and stops at the first row with a black pixel.
    // The inner loop needs no break, since further black pixels set the same row again.
    for (int32_t y = kMenuBarHeight - 1; y >= 0 && underline < 0; --y)
        for (uint32_t p : presentedRow(title.left, y, title.right - title.left))
            if (p == 0) underline = y;
    // Fails if no black row was found, or only one in the upper half, where it could not be the
    // underline.
    ASSERT_GT(underline, kMenuBarHeight / 2);
    std::vector<uint32_t> row = presentedRow(title.left, underline, title.right - title.left);
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(row.size()); ++i)
        if (row[i] == 0) {
            if (first < 0) first = i;
            last = i;
        }
    EXPECT_GE(first, 4);
    EXPECT_LT(last - first, 9);                       // one letter wide
    EXPECT_LT(last, (title.right - title.left) / 2);  // under the first letter
    // No gaps between the ends: it is a line and not the feet of several letters.
    for (int32_t i = first; i <= last; ++i) EXPECT_EQ(row[i], 0u);
}

TEST_F(PlatformMenu, GrayedItemsShowGreyTextAndEnabledOnesBlack) {
    openPopup(1);
    // Text is drawn in its colour where a glyph covers a pixel wholly, and
    // blended with the background elsewhere: the darkest pixel is the colour.
    auto darkest = [&](int32_t item) {
        PlatformRect rect;
        platformMenuItemRect(1, item, &rect);
        uint32_t dark = 0xFFFFFF;
        // The rectangle is in client coordinates, hence the menu bar's height added to the row
        // when the pixel is read.
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x) {
                uint32_t p = platformPresentedPixel(x, y + kMenuBarHeight);
                // Pixels are compared by the sum of red, green and blue; the grey expected below
                // sums to 384 and black to 0.
                if ((p & 0xFF) + ((p >> 8) & 0xFF) + (p >> 16) < (dark & 0xFF) + ((dark >> 8) & 0xFF) + (dark >> 16))
                    dark = p;
            }
        return dark;
    };
    EXPECT_EQ(darkest(6), canvasRgb(128, 128, 128));  // "Debug"
    EXPECT_EQ(darkest(0), 0u);                        // "Run    (F5)"
}

// The popup's background, used to tell whether a popup was drawn at a place.
constexpr uint32_t kMenuFace = canvasRgb(192, 192, 192);
// The background of the highlighted item.
constexpr uint32_t kMenuSelected = canvasRgb(0, 0, 128);

struct AltCase {
    SDL_Scancode letter;
    int32_t popup;  // -1: none opens
};
// gtest finds this by the argument's type and uses it in failure messages in place of the raw
// bytes, so it has to stay in the namespace of AltCase.
void PrintTo(const AltCase& c, std::ostream* os) { *os << "Alt+" << SDL_GetScancodeName(c.letter); }

class PlatformMenuAlt : public PlatformMenu, public ::testing::WithParamInterface<AltCase> {};

// The underlined letter opens its menu with the first item highlighted;
// "O&ptions" also answers to O, which no title underlines. Alt and the keys
// with it come as the window system's system keys, never as WM_KEYDOWN.
TEST_P(PlatformMenuAlt, AltAndALetterOpenTheMenuItNames) {
    const AltCase& c = GetParam();
    altKey(c.letter);
    // The queue is emptied before the popup is looked at, and none of the messages may be a plain
    // key press or a command: opening a menu chooses nothing.
    for (const PlatformMessage& m : drain()) {
        EXPECT_NE(m.message, WM_KEYDOWN) << "key " << m.wParam;
        EXPECT_NE(m.message, WM_COMMAND);
    }
    ASSERT_EQ(platformMenuOpenPopup(), c.popup);
    // For a letter no title answers to there is no popup to examine or close.
    if (c.popup < 0) return;
    PlatformRect first;
    ASSERT_TRUE(platformMenuItemRect(c.popup, 0, &first));
    // Sampled 2 pixels from the item's left edge at half its height, where the highlight shows.
    EXPECT_EQ(platformPresentedPixel(first.left + 2, centre(first).y + kMenuBarHeight), kMenuSelected)
        << "the first item is highlighted";
    tap(SDL_SCANCODE_ESCAPE);
    for (const PlatformMessage& m : drain()) EXPECT_NE(m.message, WM_KEYDOWN) << "Esc went to the program";
    EXPECT_EQ(platformMenuOpenPopup(), -1);
}

INSTANTIATE_TEST_SUITE_P(Letters, PlatformMenuAlt,
                         ::testing::Values(AltCase{SDL_SCANCODE_F, 0}, AltCase{SDL_SCANCODE_C, 1},
                                           AltCase{SDL_SCANCODE_P, 2}, AltCase{SDL_SCANCODE_O, 2},
                                           AltCase{SDL_SCANCODE_H, 3}, AltCase{SDL_SCANCODE_Z, -1},
                                           AltCase{SDL_SCANCODE_S, -1}),
                         [](const ::testing::TestParamInfo<AltCase>& paramInfo) {
                             // Test names may hold only letters, digits and underscores, so the
                             // plus sign that PrintTo writes cannot be used here.
                             return std::string("Alt") + SDL_GetScancodeName(paramInfo.param.letter);
                         });

TEST_F(PlatformMenu, AltLettersStillReachTheKeyboardState) {
    // The keys themselves are not lost: the program sees system keys, with
    // the virtual-key code of each.
    altKey(SDL_SCANCODE_S);
    std::vector<PlatformMessage> messages = drain();
    ASSERT_EQ(messages.size(), 4u);
    // Press and release of S lie inside those of Alt, and all four come as system keys, the
    // release of Alt included. A letter's key code is its capital.
    const uint32_t kinds[] = {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSKEYUP};
    const uintptr_t keys[] = {VK_MENU, 'S', 'S', VK_MENU};
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].message, kinds[i]) << i;
        EXPECT_EQ(messages[i].wParam, keys[i]) << i;
    }
}

// The name becomes the test's name, so it must be unique and made of letters, digits and
// underscores.
struct KeyChoice {
    const char* name;
    SDL_Scancode alt;                // the menu opened with Alt and this
    std::vector<SDL_Scancode> keys;  // then these, pressed and let go
    int32_t command;                 // -1: none, the popup stays open
};
void PrintTo(const KeyChoice& c, std::ostream* os) { *os << c.name; }

class PlatformMenuKeys : public PlatformMenu, public ::testing::WithParamInterface<KeyChoice> {};

TEST_P(PlatformMenuKeys, LettersArrowsAndEnterChooseInTheOpenPopup) {
    const KeyChoice& c = GetParam();
    // The popup opens with its first item highlighted, and the keys that follow start from there.
    altKey(c.alt);
    // The key events are all queued before the drain below takes them, so they are handled in
    // order in one go.
    for (SDL_Scancode key : c.keys) tap(key);
    std::vector<uint32_t> commands;
    for (const PlatformMessage& m : drain()) {
        EXPECT_NE(m.message, WM_KEYDOWN) << "a key pressed in the menu reached the program: " << m.wParam;
        if (m.message == WM_COMMAND) commands.push_back(static_cast<uint32_t>(m.wParam & 0xFFFF));
    }
    // With no command expected some popup must still be open; which one is not checked.
    if (c.command < 0) {
        EXPECT_TRUE(commands.empty());
        EXPECT_GE(platformMenuOpenPopup(), 0);
    } else {
        EXPECT_EQ(commands, std::vector<uint32_t>{static_cast<uint32_t>(c.command)});
        EXPECT_EQ(platformMenuOpenPopup(), -1);
    }
}

// A letter that fits one item chooses it at once; one that fits several only moves the highlight
// to the next of them, and Enter chooses. Down passes over separators but stops at grayed items:
// in popup 2 one step reaches item 2, the grayed Sound, where Enter does nothing, and a second
// reaches item 4, which delivers 40010. Up from the first item, and Left from the first menu, go
// round to the last.
INSTANTIATE_TEST_SUITE_P(
    Choices, PlatformMenuKeys,
    ::testing::Values(
        KeyChoice{"UnderlinedX_Exit", SDL_SCANCODE_F, {SDL_SCANCODE_X}, 40003},
        KeyChoice{"OnlyItemStartingWithR_RomFinder", SDL_SCANCODE_F, {SDL_SCANCODE_R}, 40014},
        KeyChoice{"EnterOnTheFirstItem_RomFinder", SDL_SCANCODE_F, {SDL_SCANCODE_RETURN}, 40014},
        KeyChoice{"RunIsHighlighted_RGoesOnToReset", SDL_SCANCODE_C, {SDL_SCANCODE_R, SDL_SCANCODE_RETURN}, 40004},
        KeyChoice{
            "RAgainComesRoundToRun", SDL_SCANCODE_C, {SDL_SCANCODE_R, SDL_SCANCODE_R, SDL_SCANCODE_RETURN}, 40005},
        KeyChoice{"TwoStartWithS_OnlyHighlighted", SDL_SCANCODE_C, {SDL_SCANCODE_S}, -1},
        KeyChoice{"TwoStartWithS_Stop", SDL_SCANCODE_C, {SDL_SCANCODE_S, SDL_SCANCODE_RETURN}, 40012},
        KeyChoice{"GrayedDebugIsNotChosen", SDL_SCANCODE_C, {SDL_SCANCODE_D}, -1},
        KeyChoice{"DownOverSeparators_Input",
                  SDL_SCANCODE_O,
                  {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN},
                  40010},
        KeyChoice{"EnterOnGrayedSound", SDL_SCANCODE_P, {SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN}, -1},
        KeyChoice{"UpFromTheFirstGoesRound_ReadMe", SDL_SCANCODE_H, {SDL_SCANCODE_UP, SDL_SCANCODE_RETURN}, 40016},
        KeyChoice{"RightToCpu_Run", SDL_SCANCODE_F, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_RETURN}, 40005},
        KeyChoice{"LeftRoundToHelp_About", SDL_SCANCODE_F, {SDL_SCANCODE_LEFT, SDL_SCANCODE_RETURN}, 40011},
        KeyChoice{"NoSuchLetter", SDL_SCANCODE_F, {SDL_SCANCODE_Q}, -1}),
    [](const ::testing::TestParamInfo<KeyChoice>& paramInfo) { return std::string(paramInfo.param.name); });

// In the shell's window and in a session's "Windowed x1" window: every popup
// shows all of its border, inside the window when it fits (moved left as far
// as needed), else in a window of its own where its items work as well.
TEST_F(PlatformMenu, APopupIsDrawnWholeInsideTheWindowOrInAWindowOfItsOwn) {
    struct Size {
        int32_t width, height;
    };
    for (const Size size : {Size{512, 412}, Size{265, 280}}) {
        // In the large window all the popups fit; the small one leaves a client area of 257 by
        // 234, too small for some.
        platformSetWindowPos(window, 60, 60, size.width, size.height);
        // Takes away whatever the resize left in the queue, which openPopup would otherwise trip
        // over.
        drain();
        // Read after the resize, because whether a popup fits is judged against the new client
        // area.
        const PlatformPoint client = platformGetClientSize(window);
        // These two counters prove at the end that the small window really led to both cases.
        int32_t movedLeft = 0;
        int32_t ownWindows = 0;
        for (int32_t popup = 0; popup < kShellMenuPopups; ++popup) {
            // Adds the window size and the popup to the messages of failures in this round,
            // including those inside openPopup.
            SCOPED_TRACE("window " + std::to_string(size.width) + " x " + std::to_string(size.height) + ", popup " +
                         std::to_string(popup));
            openPopup(popup);
            // The pixels read below are those of the last frame presented, so one is made with the
            // popup open.
            platformPresent();
            const PlatformRect box = popupBox(popup);
            const int32_t w = box.right - box.left;
            const int32_t h = box.bottom - box.top;
            // Both sides must fit; a popup that is only too tall gets a window of its own as well.
            const bool fits = w <= client.x && h <= client.y;
            PlatformRect title;
            platformMenuTitleRect(popup, &title);
            if (fits) {
                // An id of 0 means that no popup has its own window.
                EXPECT_EQ(platformPopupWindowId(), 0u);
                EXPECT_GE(box.left, 0);
                EXPECT_LE(box.right, client.x);
                // A popup starts under the left edge of its title unless it had to be moved to
                // stay inside.
                if (box.left < title.left) ++movedLeft;
                auto at = [&](int32_t x, int32_t y) { return platformPresentedPixel(x, y + kMenuBarHeight); };
                // The box's right and bottom are exclusive, so the outermost border pixels are at
                // right - 1 and bottom - 1.
                EXPECT_EQ(at(box.right - 1, box.top + h / 2), 0u) << "the right border";
                EXPECT_EQ(at(box.left + w / 2, box.bottom - 1), 0u) << "the bottom border";
                EXPECT_EQ(at(box.left + 1, box.top + h / 2), canvasRgb(255, 255, 255)) << "the left border";
                EXPECT_EQ(at(box.right - 2, box.top + h / 2), canvasRgb(128, 128, 128)) << "the right shadow";
                // Client coordinates put the middle of the bar at minus half its height. The click
                // is not drained here; that happens in the next openPopup or after the next
                // resize.
                click(title.left + 2, -kMenuBarHeight / 2);  // the title again closes it
                continue;
            }
            ++ownWindows;
            const uint32_t id = platformPopupWindowId();
            ASSERT_NE(id, 0u);
            // A popup in its own window may reach past the edge of the main one, so it is not
            // moved left.
            EXPECT_EQ(box.left, title.left) << "under its title";
            int ownWidth = 0;
            int ownHeight = 0;
            SDL_GetWindowSize(SDL_GetWindowFromID(id), &ownWidth, &ownHeight);
            EXPECT_EQ(ownWidth, w);
            EXPECT_EQ(ownHeight, h);
            // Pixels here count from the popup window's own corner, so neither the box's position
            // nor the menu bar's height is added.
            EXPECT_EQ(platformPopupWindowPixel(w - 1, h / 2), 0u) << "the right border";
            EXPECT_EQ(platformPopupWindowPixel(w / 2, h - 1), 0u) << "the bottom border";
            EXPECT_EQ(platformPopupWindowPixel(1, h / 2), canvasRgb(255, 255, 255)) << "the left border";
            EXPECT_EQ(platformPopupWindowPixel(w - 2, h / 2), canvasRgb(128, 128, 128)) << "the right shadow";
            // Looks 10 pixels into the box and 30 rows below the bar, held to the last client
            // column in case the box starts near the right edge.
            EXPECT_NE(platformPresentedPixel(std::min(box.left + 10, client.x - 1), kMenuBarHeight + 30), kMenuFace)
                << "the popup is not also drawn into the window";
            // The first item, clicked in the popup's own window.
            PlatformRect item;
            ASSERT_TRUE(platformMenuItemRect(popup, 0, &item));
            for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                // Built by hand because the event has to carry the popup window's id, which tells
                // the menu where it happened.
                SDL_Event event{};
                event.type = type;
                event.button.windowID = id;
                event.button.button = SDL_BUTTON_LEFT;
                event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                event.button.clicks = 1;
                // Mouse positions are relative to the window the event names, so the box's corner
                // is taken off the item's client coordinates.
                event.button.x = centre(item).x - box.left;
                event.button.y = centre(item).y - box.top;
                SDL_PushEvent(&event);
            }
            std::vector<PlatformMessage> messages = drain();
            // As in the main window, a choice gives the command alone and no mouse messages.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].message, WM_COMMAND);
            EXPECT_EQ(messages[0].wParam, shellMenu[popup].items[0].id);
            platformPresent();
            EXPECT_EQ(platformPopupWindowId(), 0u) << "closed with its popup";
        }
        if (size.width == 512) {
            EXPECT_EQ(ownWindows, 0);
        } else {
            // Without these two checks the test would still pass if the small window stopped
            // producing one of the cases.
            EXPECT_GT(ownWindows, 0) << "no popup was too wide for the small window";
            EXPECT_GT(movedLeft, 0) << "no popup had to move left";
        }
    }
}

}  // namespace
