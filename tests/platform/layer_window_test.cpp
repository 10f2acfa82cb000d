// The window, its queue, keys, the mouse and the clock, headless.
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/platform_fixture.h"

using namespace platform_test;

namespace {

// Drives the platform layer through a headless window and checks which messages leave its queue,
// in what order and with what parameters. Input enters as posted messages or as SDL events pushed
// with the window's id; platformGetMessage or drain takes it out, and platformDispatchMessage
// hands it to recordingProc, which appends to the shared received vector. Fixture tests begin with
// the window shown and received empty, so a paint message waits from the start and later ends each
// drain. The two plain TEST cases start and shut down the layer themselves. The later suites check
// capture, window sizes and drawn pixels.
class PlatformMessages : public PlatformFixture {};

TEST(PlatformCreate, CreateArrivesDuringCreationAndCanRefuseIt) {
    ASSERT_TRUE(layerInit());
    // received outlives each test and no fixture empties it here; messages left by an earlier test
    // would spoil the count below.
    received.clear();
    WindowHandle window = platformCreateWindow(shellWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_CREATE);
    EXPECT_EQ(received[0].window, window);
    // The last field of the WindowDesc reaches the handler directly as lParam, not wrapped in a
    // creation structure.
    EXPECT_EQ(received[0].lParam, reinterpret_cast<intptr_t>(&createParam));
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(platformSdlWindowId())), kWindowTitle);
    // A hidden window gets no paint messages.
    PlatformMessage message;
    EXPECT_FALSE(platformPeekMessage(&message));
    platformDestroyWindow(window);

    // -1 from the creation handler: the window is destroyed again.
    received.clear();
    WindowDesc refusing = shellWindow();
    // recordingProc runs for its record and its side effect, the quit it posts on WM_DESTROY; its
    // result is dropped so that WM_CREATE can answer -1.
    refusing.wndProc = [](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        recordingProc(w, m, wp, lp);
        return m == WM_CREATE ? -1 : 0;
    };
    EXPECT_EQ(platformCreateWindow(refusing), nullptr);
    // WM_CREATE and then WM_DESTROY. The assertion also guards the index 1 used next.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].message, WM_DESTROY);
    layerShutdown();
}

TEST_F(PlatformMessages, PaintComesWheneverNothingElseWaitsAndNeverStops) {
    PlatformMessage message;
    // recordingProc returns 0 for WM_PAINT without calling the default handling, so dispatching
    // never validates the window and every pass finds a paint message again.
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_TRUE(platformGetMessage(&message));
        EXPECT_EQ(message.message, WM_PAINT);
        platformDispatchMessage(message);
    }
    EXPECT_EQ(received.size(), 3u);
    ASSERT_TRUE(platformPostMessage(window, WM_USER, 1, 0));
    ASSERT_TRUE(platformPostMessage(window, WM_USER + 1, 2, 0));
    // Posted messages keep their order and go ahead of paint; the second WM_PAINT shows that
    // taking one without dispatching it does not use it up either.
    const uint32_t expected[] = {WM_USER, WM_USER + 1, WM_PAINT, WM_PAINT};
    for (uint32_t id : expected) {
        ASSERT_TRUE(platformGetMessage(&message));
        EXPECT_EQ(message.message, id);
    }
    // The default handling validates: then nothing waits.
    platformDefWindowProc(window, WM_PAINT, 0, 0);
    EXPECT_FALSE(platformPeekMessage(&message));
}

TEST_F(PlatformMessages, PeekLeavesTheMessageAndGetTakesOneAtATime) {
    platformPostMessage(window, WM_USER, 5, -7);
    platformPostMessage(window, WM_USER + 1, 0, 0);
    PlatformMessage message;
    // The second look must find the same message: a peek that removed it would show WM_USER + 1.
    for (int look = 0; look < 2; ++look) {
        ASSERT_TRUE(platformPeekMessage(&message));
        EXPECT_EQ(message.message, WM_USER);
    }
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_USER);
    platformDispatchMessage(message);
    ASSERT_EQ(received.size(), 1u);
    // 5 and -7 check both parameters on their way through the queue: wParam is unsigned, lParam is
    // signed and must keep its sign.
    EXPECT_EQ(received[0].wParam, 5u);
    EXPECT_EQ(received[0].lParam, -7);
    ASSERT_TRUE(platformPeekMessage(&message));
    EXPECT_EQ(message.message, WM_USER + 1);
}

// The main loop's pass is a peek and then a get: the get takes the message
// the peek saw, and an event that came between them waits for the next look.
// A get with no peek before it looks at the window system's events first:
// input comes before the paint message.
TEST_F(PlatformMessages, GetAfterPeekTakesWhatThePeekSaw) {
    PlatformMessage message;
    ASSERT_TRUE(platformPeekMessage(&message));
    ASSERT_EQ(message.message, WM_PAINT);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    // The window id ties the event to this window, as with real input from SDL.
    close.window.windowID = platformSdlWindowId();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_PAINT);
    // The close messages in this test are taken but never dispatched, so the default handling does
    // not destroy the window and it can serve the later steps.
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_CLOSE);

    // Once the pass has waited, the next get looks for itself.
    ASSERT_TRUE(platformPeekMessage(&message));
    ASSERT_EQ(message.message, WM_PAINT);
    SDL_PushEvent(&close);
    // The deadline is the current tick, so there is nothing to sleep for. The call matters because
    // it ends the pass: the paint message peeked before it no longer decides what the next get
    // returns.
    platformWaitUntil(platformTicks());
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_CLOSE);

    // So does one after a peek that found nothing.
    platformDefWindowProc(window, WM_PAINT, 0, 0);
    // Paint has to be validated first, as above; otherwise this peek would find WM_PAINT and the
    // case of an empty peek would not be reached.
    EXPECT_FALSE(platformPeekMessage(&message));
    SDL_PushEvent(&close);
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_CLOSE);
}

TEST_F(PlatformMessages, QuitComesAfterWaitingMessagesBeforePaintAndOnce) {
    platformPostMessage(window, WM_USER, 0, 0);
    platformPostQuit(3);
    PlatformMessage message;
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_USER);
    // For the quit, get returns false but still fills in the message: wParam holds the exit code
    // given to platformPostQuit, here 3.
    EXPECT_FALSE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    // The quit is used up by one get, so the next one succeeds and paint has its turn again.
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_PAINT);
}

// SDL's events outlive a start of the layer (its joysticks stay up): what
// waited when the layer shut down never reaches the next start's window.
TEST_F(PlatformMessages, ALaterStartOfTheLayerGetsNoEventOfTheLastOne) {
    SDL_Event quit{};
    // SDL_QUIT names no window, so a window id cannot keep it from the new window; it has to be
    // gone before that window looks for events.
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    layerShutdown();
    ASSERT_TRUE(layerInit());
    // The fixture's handle belonged to the layer that was shut down. The member takes the new one,
    // and TearDown shuts down this second start.
    window = platformCreateWindow(shellWindow());
    ASSERT_NE(window, nullptr);
    platformShowWindow(window, SW_SHOWNORMAL);
    for (const PlatformMessage& m : drain()) EXPECT_NE(m.message, WM_CLOSE);
}

TEST_F(PlatformMessages, CloseButtonDestroysTheWindow) {
    // Posted before the close event, so it must also come out before WM_CLOSE.
    platformPostMessage(window, WM_USER, 0, 0);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = platformSdlWindowId();
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    PlatformMessage message;
    ASSERT_TRUE(platformGetMessage(&message));
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_TRUE(platformGetMessage(&message));
    ASSERT_EQ(message.message, WM_CLOSE);
    // recordingProc records WM_CLOSE and passes it to the default handling, which destroys the
    // window; that sends WM_DESTROY through the same procedure, which posts the quit. WM_USER was
    // taken but not dispatched, so received holds just these two.
    platformDispatchMessage(message);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].message, WM_DESTROY);
    EXPECT_FALSE(platformGetMessage(&message));   // the quit the destruction posted
    EXPECT_FALSE(platformPeekMessage(&message));  // no window, no paint
    EXPECT_FALSE(platformPostMessage(window, WM_USER, 0, 0));
    // 0 stands for no window, now that it is destroyed.
    EXPECT_EQ(platformSdlWindowId(), 0u);
}

// A key by its position on the keyboard and the virtual-key code expected in wParam.
struct KeyCase {
    SDL_Scancode scancode;
    uint32_t vk;
};
// GoogleTest finds PrintTo through the argument's namespace, so it must stay in the same one as
// KeyCase; a failure then names the key instead of dumping bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << SDL_GetScancodeName(c.scancode) << ": virtual key " << c.vk; }

class PlatformKeys : public PlatformFixture, public ::testing::WithParamInterface<KeyCase> {};

// A press, its auto-repeat and the release, each a message with the key's
// virtual-key code.
TEST_P(PlatformKeys, KeyDownAndUpCarryTheVirtualKey) {
    const KeyCase& key = GetParam();
    pushKey(key.scancode, true);
    // The last argument marks the event as an auto-repeat.
    pushKey(key.scancode, true, true);
    pushKey(key.scancode, false);
    std::vector<PlatformMessage> messages = drain();
    ASSERT_EQ(messages.size(), 3u);
    // The repeat arrives as a plain second WM_KEYDOWN, with the same wParam as the first.
    const uint32_t kinds[] = {WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].message, kinds[i]);
        EXPECT_EQ(messages[i].wParam, key.vk);
    }
}

// Letters and digits use the character code of the capital or digit, and both shift keys give 16,
// so wParam does not tell left from right.
INSTANTIATE_TEST_SUITE_P(Keyboard, PlatformKeys,
                         ::testing::Values(KeyCase{SDL_SCANCODE_ESCAPE, 27}, KeyCase{SDL_SCANCODE_UP, 38},
                                           KeyCase{SDL_SCANCODE_DOWN, 40}, KeyCase{SDL_SCANCODE_LEFT, 37},
                                           KeyCase{SDL_SCANCODE_F1, 112}, KeyCase{SDL_SCANCODE_F2, 113},
                                           KeyCase{SDL_SCANCODE_F5, 116}, KeyCase{SDL_SCANCODE_F12, 123},
                                           KeyCase{SDL_SCANCODE_A, 'A'}, KeyCase{SDL_SCANCODE_S, 'S'},
                                           KeyCase{SDL_SCANCODE_Z, 'Z'}, KeyCase{SDL_SCANCODE_1, '1'},
                                           KeyCase{SDL_SCANCODE_0, '0'}, KeyCase{SDL_SCANCODE_RETURN, 13},
                                           KeyCase{SDL_SCANCODE_LSHIFT, 16}, KeyCase{SDL_SCANCODE_RSHIFT, 16}),
                         [](const ::testing::TestParamInfo<KeyCase>& paramInfo) {
                             // Test names must be unique and may not hold spaces, so only letters
                             // and digits of SDL's name are kept: "Left Shift" becomes
                             // KeyLeftShift. The cast matters because isalnum is undefined for
                             // negative char values.
                             std::string name = "Key";
                             for (const char* c = SDL_GetScancodeName(paramInfo.param.scancode); *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// SDL counts the presses of a series (its double-click hints give the
// original's 500 ms and 4 x 4 box); every second press of a series in the
// client area is a double-click, and a press on the menu bar breaks the pair.
struct PressSeries {
    // Also used as the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<int> clicks;  // SDL's count of each press; 0: a press on the menu bar's title
    // The messages for presses in the client area alone; an entry of 0 in clicks adds nothing
    // here.
    std::vector<uint32_t> expected;
};
void PrintTo(const PressSeries& c, std::ostream* os) { *os << c.name; }

class PlatformDoubleClick : public PlatformFixture, public ::testing::WithParamInterface<PressSeries> {};

TEST_P(PlatformDoubleClick, EverySecondPressOfASeriesIsADoubleClick) {
    // A radius of 2 to either side makes the box 4 wide and 4 high.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME), "500");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS), "2");
    PlatformRect title;
    // The rectangle goes to click as client coordinates, in which the menu bar lies at negative y.
    ASSERT_TRUE(platformMenuTitleRect(0, &title));
    std::vector<uint32_t> presses;
    for (int clicks : GetParam().clicks) {
        if (clicks == 0) {
            // Opened and at once closed again: the bar takes both presses.
            click(centre(title).x, centre(title).y, 1);
            click(centre(title).x, centre(title).y, 1);
            // -1 means that no popup is open, so the series goes on with the menu closed.
            ASSERT_EQ(platformMenuOpenPopup(), -1);
            continue;
        }
        // The count is set by hand: pushed events bypass SDL's own counting, so the cases depend
        // on no timing.
        click(120, 50, static_cast<uint8_t>(clicks));
    }
    for (const PlatformMessage& m : drain()) {
        // Each click also pushes a release, which is no part of the expected list.
        if (m.message == WM_LBUTTONUP) continue;
        presses.push_back(m.message);
        // A menu bar press that slipped through to the client would show here by its position.
        EXPECT_EQ(platformMouseX(m.lParam), 120);
        EXPECT_EQ(platformMouseY(m.lParam), 50);
        EXPECT_EQ(m.wParam, MK_LBUTTON);
    }
    EXPECT_EQ(presses, GetParam().expected);
}

constexpr uint32_t kDown = WM_LBUTTONDOWN;
constexpr uint32_t kDouble = WM_LBUTTONDBLCLK;
// MenuBreaksThePair shows that SDL's count alone does not decide: after the menu the press counted
// 2 is a plain press and the one counted 3 is the double-click. In TwoSeries the second count of 1
// starts a new series, so it does not pair with the first.
INSTANTIATE_TEST_SUITE_P(
    Series, PlatformDoubleClick,
    ::testing::Values(PressSeries{"Pair", {1, 2}, {kDown, kDouble}},
                      PressSeries{"ThirdIsAPressAgain", {1, 2, 3, 4, 5}, {kDown, kDouble, kDown, kDouble, kDown}},
                      PressSeries{"TwoSeries", {1, 1, 2}, {kDown, kDown, kDouble}},
                      PressSeries{"MenuBreaksThePair", {1, 0, 2, 3}, {kDown, kDown, kDouble}},
                      PressSeries{"SeriesSeenFromItsMiddle", {3, 4}, {kDown, kDouble}}),
    [](const ::testing::TestParamInfo<PressSeries>& paramInfo) { return std::string(paramInfo.param.name); });

class PlatformMouse : public PlatformFixture {};

TEST_F(PlatformMouse, CaptureKeepsMovesAndReleaseOutsideTheClientArea) {
    pushMouse(SDL_MOUSEMOTION, 30, -5);  // over the menu bar: not the client's
    pushMouse(SDL_MOUSEBUTTONDOWN, 30, 40);
    std::vector<PlatformMessage> messages = drain();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_LBUTTONDOWN);
    // From here events outside the client area reach the window as well, with negative coordinates
    // that must survive packing into lParam.
    platformSetCapture(window);
    pushMouse(SDL_MOUSEMOTION, -20, -5);
    pushMouse(SDL_MOUSEBUTTONUP, -20, -5);
    messages = drain();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(messages[0].wParam, MK_LBUTTON);
    EXPECT_EQ(platformMouseX(messages[0].lParam), -20);
    EXPECT_EQ(platformMouseY(messages[0].lParam), -5);
    EXPECT_EQ(messages[1].message, WM_LBUTTONUP);
    EXPECT_EQ(platformMouseY(messages[1].lParam), -5);
    platformReleaseCapture();
    // With the capture gone, a move over the menu bar gives no message again, as in the first
    // step.
    pushMouse(SDL_MOUSEMOTION, 40, -5);
    EXPECT_TRUE(drain().empty());
}

// Moves merge only while nothing lies between them. The first three become one at (15, 17) with no
// button held; the press keeps its place, and the move after it stays separate with MK_LBUTTON
// set. Merging across the press would lose that order and the button state.
TEST_F(PlatformMouse, WaitingMovesMergeIntoTheLatest) {
    pushMouse(SDL_MOUSEMOTION, 10, 10);
    pushMouse(SDL_MOUSEMOTION, 11, 12);
    pushMouse(SDL_MOUSEMOTION, 15, 17);
    pushMouse(SDL_MOUSEBUTTONDOWN, 15, 17);
    pushMouse(SDL_MOUSEMOTION, 16, 18);
    std::vector<PlatformMessage> messages = drain();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(platformMouseX(messages[0].lParam), 15);
    EXPECT_EQ(platformMouseY(messages[0].lParam), 17);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[1].message, WM_LBUTTONDOWN);
    EXPECT_EQ(messages[2].message, WM_MOUSEMOVE);
    EXPECT_EQ(messages[2].wParam, MK_LBUTTON);
}

TEST_F(PlatformMouse, HiddenCursorComesBackWhenTheMouseMoves) {
    platformHideCursor();
    // SDL_QUERY reads the cursor's state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    pushMouse(SDL_MOUSEMOTION, 10, 10);
    // Pushing the event is not enough: the layer shows the cursor again when it takes the move
    // from SDL, which drain makes it do.
    drain();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

// An outer rectangle as given to platformSetWindowPos, with the client size and the client origin
// on the screen that must follow from it.
struct Placement {
    int32_t x, y, width, height;
    int32_t clientWidth, clientHeight;
    int32_t originX, originY;
};
void PrintTo(const Placement& p, std::ostream* os) {
    *os << "outer " << p.width << " x " << p.height << " at (" << p.x << ", " << p.y << "): client " << p.clientWidth
        << " x " << p.clientHeight << " at (" << p.originX << ", " << p.originY << ")";
}

class PlatformWindowPlacement : public PlatformFixture, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlatformWindowPlacement, OuterSizeGivesClientAreaAndOrigin) {
    const Placement& p = GetParam();
    platformSetWindowPos(window, p.x, p.y, p.width, p.height);
    PlatformPoint client = platformGetClientSize(window);
    EXPECT_EQ(client.x, p.clientWidth);
    EXPECT_EQ(client.y, p.clientHeight);
    PlatformPoint origin = platformClientToScreen(window, {0, 0});
    EXPECT_EQ(origin.x, p.originX);
    EXPECT_EQ(origin.y, p.originY);
    // Client pixels map one to one to screen pixels, so the point is the origin plus its own
    // offset.
    PlatformPoint inside = platformClientToScreen(window, {10, 20});
    EXPECT_EQ(inside.x, p.originX + 10);
    EXPECT_EQ(inside.y, p.originY + 20);
    PlatformRect outer = platformGetWindowRect(window);
    EXPECT_EQ(outer.left, p.x);
    EXPECT_EQ(outer.bottom, p.y + p.height);
    // The SDL window holds the menu bar and the client area.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(platformSdlWindowId()), &width, &height);
    EXPECT_EQ(width, p.clientWidth);
    EXPECT_EQ(height, p.clientHeight + kMenuBarHeight);
    // The canvas target covers the client area alone, so it is lower than the SDL window by the
    // menu bar's height.
    CanvasTarget screen = canvasWindowTarget(window);
    EXPECT_EQ(canvasTargetSize(screen).x, p.clientWidth);
    EXPECT_EQ(canvasTargetSize(screen).y, p.clientHeight);
    canvasDeleteTarget(screen);
}

// The frame takes 8 from the width and 46 from the height: 512 x 412 leaves 504 x 366. The origin
// lies 4 right of and 42 below the outer corner, so (30, 30) gives (34, 72), which leaves 4 at the
// right and at the bottom.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PlatformWindowPlacement,
    ::testing::Values(Placement{30, 30, 512, 412, 504, 366, 34, 72}, Placement{30, 30, 542, 412, 534, 366, 34, 72},
                      Placement{60, 60, 265, 280, 257, 234, 64, 102}, Placement{60, 60, 520, 520, 512, 474, 64, 102}),
    [](const ::testing::TestParamInfo<Placement>& paramInfo) {
        // The name holds the size but not the position: two placements of equal outer size would
        // clash.
        return "Outer" + std::to_string(paramInfo.param.width) + "x" + std::to_string(paramInfo.param.height);
    });

class PlatformWindowPicture : public PlatformFixture {};

TEST_F(PlatformWindowPicture, ResizeKeepsWhatFitsAndTheRestIsBlack) {
    CanvasTarget screen = canvasWindowTarget(window);
    canvasSetPen(screen, 0xFFFFFF);
    canvasSetBrush(screen, 0x336699);
    // Right and bottom are exclusive: the white outline's last pixel is (503, 365), the corner of
    // the 504 x 366 client area.
    canvasRectangle(screen, 0, 0, 504, 366);
    // The client area grows to 512 x 474 while screen stays in use. Column 504 is the first new
    // one and reads black; column 512 is the first outside and reads kCanvasInvalid.
    platformSetWindowPos(window, 60, 60, 520, 520);
    EXPECT_EQ(canvasGetPixel(screen, 100, 100), 0x336699u);
    EXPECT_EQ(canvasGetPixel(screen, 503, 365), 0xFFFFFFu);
    EXPECT_EQ(canvasGetPixel(screen, 504, 100), 0u);
    EXPECT_EQ(canvasGetPixel(screen, 100, 400), 0u);
    EXPECT_EQ(canvasGetPixel(screen, 512, 0), kCanvasInvalid);
}

TEST_F(PlatformWindowPicture, PresentedPictureIsTheMenuBarOverTheClientArea) {
    CanvasTarget screen = canvasWindowTarget(window);
    canvasSetPen(screen, 0xFF0000);
    canvasLine(screen, 0, 0, 504, 0);
    // Row 365 is the last of the 366 client rows. With the line on row 0 it marks both edges, so a
    // picture shifted by one row would be noticed.
    canvasLine(screen, 0, 365, 504, 365);
    platformPresent();
    // Presented pixels count from the top of the menu bar, so client row 0 is found at
    // kMenuBarHeight.
    EXPECT_EQ(platformPresentedPixel(0, kMenuBarHeight), 0xFF0000u);
    EXPECT_EQ(platformPresentedPixel(503, kMenuBarHeight + 365), 0xFF0000u);
    EXPECT_EQ(platformPresentedPixel(200, kMenuBarHeight + 100), 0u);
    EXPECT_EQ(platformPresentedPixel(500, 1), canvasRgb(192, 192, 192));  // the bar right of its titles
    EXPECT_EQ(platformPresentedPixel(0, kMenuBarHeight + 366), kCanvasInvalid);
}

TEST(PlatformClock, WaitReturnsAtTheDeadlineAndAtOnceForAPastOne) {
    ASSERT_TRUE(layerInit());
    uint32_t start = platformTicks();
    platformWaitUntil(start + 30);
    // Only a lower bound is checked, since the system may wake the thread later than the deadline.
    EXPECT_GE(platformTicks(), start + 30);
    platformWaitUntil(start);  // already past: returns at once
    platformWaitUntil(0);      // compared unsigned: past as well
    layerShutdown();
}

}  // namespace
