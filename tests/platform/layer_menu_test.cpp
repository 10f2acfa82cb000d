// The menu bar: popups open on a click, enabled items deliver their ids,
// the rest deliver nothing, and the bar shows its mnemonics.
#include "tests/platform/platform_fixture.h"

using namespace platform_test;

namespace {

class PlatformMenu : public PlatformFixture {
protected:
    void openPopup(int32_t popup) {
        PlatformRect title;
        ASSERT_TRUE(platformMenuTitleRect(popup, &title));
        PlatformPoint at = centre(title);
        click(at.x, at.y);
        ASSERT_TRUE(drain().empty());
        ASSERT_EQ(platformMenuOpenPopup(), popup);
    }
    void clickItem(int32_t popup, int32_t item) {
        PlatformRect rect;
        ASSERT_TRUE(platformMenuItemRect(popup, item, &rect));
        PlatformPoint at = centre(rect);
        click(at.x, at.y);
    }
    // The presented pixels of one row of the SDL window, from x to x + width.
    std::vector<uint32_t> presentedRow(int32_t x, int32_t y, int32_t width) {
        std::vector<uint32_t> row;
        for (int32_t i = 0; i < width; ++i) row.push_back(platformPresentedPixel(x + i, y));
        return row;
    }
};

struct Choice {
    int32_t popup;
    int32_t item;
    uint32_t id;
};

TEST_F(PlatformMenu, ClickingATitleThenAnEnabledItemDeliversItsCommand) {
    const Choice choices[] = {{0, 0, 40014},  {0, 2, 40003}, {0, 9, 40019}, {1, 0, 40005}, {1, 2, 40012},
                              {1, 11, 40018}, {2, 4, 40010}, {2, 7, 40017}, {3, 1, 40013}, {3, 5, 40016}};
    for (const Choice& c : choices) {
        openPopup(c.popup);
        clickItem(c.popup, c.item);
        std::vector<PlatformMessage> messages = drain();
        ASSERT_EQ(messages.size(), 1u) << "popup " << c.popup << " item " << c.item;
        EXPECT_EQ(messages[0].message, WM_COMMAND);
        EXPECT_EQ(messages[0].wParam & 0xFFFF, c.id);
        EXPECT_EQ(platformMenuOpenPopup(), -1);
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
    pushKey(SDL_SCANCODE_ESCAPE, true);
    std::vector<PlatformMessage> messages = drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_KEYDOWN);
    EXPECT_EQ(messages[0].wParam, VK_ESCAPE);
}

TEST_F(PlatformMenu, APressElsewhereOnlyClosesThePopup) {
    openPopup(2);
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
            EXPECT_EQ(rect.top, top);
            EXPECT_GT(rect.bottom, rect.top);
            top = rect.bottom;
        }
    }
    PlatformRect unused;
    EXPECT_FALSE(platformMenuTitleRect(4, &unused));
    EXPECT_FALSE(platformMenuItemRect(0, 10, &unused));
}

TEST_F(PlatformMenu, TheMnemonicIsUnderlinedAndNothingElse) {
    // "&File" has no descenders: its lowest dark row is the underline, under the F only.
    PlatformRect title;
    platformMenuTitleRect(0, &title);
    int32_t underline = -1;
    for (int32_t y = kMenuBarHeight - 1; y >= 0 && underline < 0; --y)
        for (uint32_t p : presentedRow(title.left, y, title.right - title.left))
            if (p == 0) underline = y;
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
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x) {
                uint32_t p = platformPresentedPixel(x, y + kMenuBarHeight);
                if ((p & 0xFF) + ((p >> 8) & 0xFF) + (p >> 16) < (dark & 0xFF) + ((dark >> 8) & 0xFF) + (dark >> 16))
                    dark = p;
            }
        return dark;
    };
    EXPECT_EQ(darkest(6), canvasRgb(128, 128, 128));  // "Debug"
    EXPECT_EQ(darkest(0), 0u);                        // "Run    (F5)"
}

}  // namespace
