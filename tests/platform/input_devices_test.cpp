// The input devices behind the controller ports, headless: the keyboard
// through real key messages, SDL's virtual joysticks, the device list, the
// window's activation and the release and set-up again of a session start.
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/input_device_setup.h"
#include "platform/layer_input.h"
#include "tests/platform/platform_fixture.h"
#include "tests/platform/support/layer_support.h"

using namespace platform_test;

namespace {

constexpr uint16_t kPort1 = 0x4016;
constexpr uint16_t kPort2 = 0x4017;
constexpr int32_t kButtons = 12;

void strobe() {
    writeStrobe(kPort1, 1);
    writeStrobe(kPort1, 0);
}

// The eight button reads of a port after a strobe: true where 0x41 came back.
std::array<bool, 8> buttons(int port) {
    strobe();
    std::array<bool, 8> down{};
    for (bool& b : down) {
        const uint8_t value = port == 0 ? readPort1(kPort1) : readPort2(kPort2);
        EXPECT_TRUE(value == kButtonDown || value == 0) << int(value);
        b = value == kButtonDown;
    }
    return down;
}

std::array<bool, 8> only(int read) {
    std::array<bool, 8> down{};
    if (read >= 1) down[read - 1] = true;
    return down;
}

// The first read after a strobe, A.
bool aDown(int port) {
    strobe();
    return (port == 0 ? readPort1(kPort1) : readPort2(kPort2)) == kButtonDown;
}

void pushFocus(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = platformSdlWindowId();
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
}

// The main loop's way: one message taken from the queue per pass.
uint32_t takeOne() {
    PlatformMessage message;
    platformGetMessage(&message);
    platformDispatchMessage(message);
    return message.message;
}

// A window of the shell's kind, with joysticks attached before the input
// devices are set up, as at the program's start.
class InputDevices : public PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
        std::memset(controllerPorts, 0, sizeof controllerPorts);
        std::memset(keyState, 0, sizeof keyState);
    }
    void TearDown() override {
        inputRelease();
        for (SDL_Joystick* j : joysticks) SDL_JoystickClose(j);
        joysticks.clear();
        detachVirtualJoysticks();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        PlatformFixture::TearDown();
    }

    void attach(int count) {
        for (int i = 0; i < count; ++i) {
            const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, kButtons, 0);
            ASSERT_GE(index, 0) << SDL_GetError();
            SDL_Joystick* j = SDL_JoystickOpen(index);
            ASSERT_NE(j, nullptr) << SDL_GetError();
            joysticks.push_back(j);
        }
    }
    void start(uint32_t pad1, uint32_t pad2) {
        acquirePad1(window, pad1);
        acquirePad2(window, pad2);
    }
    void setButton(int joystick, int button, bool down) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joysticks[joystick], button, down ? 1 : 0), 0);
    }
    void setAxis(int joystick, int axis, int16_t value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joysticks[joystick], axis, value), 0);
    }
    // Held or let go through the window's key messages, all taken.
    void key(SDL_Scancode scancode, bool down) {
        pushKey(scancode, down);
        drain();
    }

    std::vector<SDL_Joystick*> joysticks;
};

using Names = std::array<const char*, 4>;
struct ListCase {
    int attached;
    uint32_t count;
    Names names;
};
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.attached << " attached, " << c.count << " listed:";
    for (const char* name : c.names) *os << " \"" << name << '"';
}
class InputDevicesList : public InputDevices, public ::testing::WithParamInterface<ListCase> {};

TEST_P(InputDevicesList, JoysticksFirstThenKeyBoardAtMostTwoJoysticks) {
    const ListCase& c = GetParam();
    attach(c.attached);
    std::memset(inputDeviceNames, 0x55, sizeof inputDeviceNames);
    inputInit(window);
    EXPECT_EQ(joystickCount, c.count);
    for (int i = 0; i < 4; ++i) {
        char expected[20] = {};
        std::strcpy(expected, c.names[i]);
        EXPECT_EQ(std::memcmp(inputDeviceNames[i], expected, 20), 0) << "entry " << i << ": " << inputDeviceNames[i];
    }
    if (c.attached < 3) return;
    // The third joystick is read by neither port.
    start(0, 1);
    setButton(2, 0, true);
    EXPECT_FALSE(aDown(0));
    EXPECT_FALSE(aDown(1));
    setButton(1, 0, true);
    EXPECT_TRUE(aDown(1));
}

INSTANTIATE_TEST_SUITE_P(InputDevices, InputDevicesList,
                         ::testing::Values(ListCase{0, 0, {"KeyBoard", "", "", ""}},
                                           ListCase{1, 1, {"Joystick 1", "KeyBoard", "", ""}},
                                           ListCase{2, 2, {"Joystick 1", "Joystick 2", "KeyBoard", ""}},
                                           ListCase{3, 2, {"Joystick 1", "Joystick 2", "KeyBoard", ""}}));

TEST_F(InputDevices, JoystickButtonsAndAxesByRead) {
    attach(1);
    inputInit(window);
    start(0, 1);
    struct Case {
        int button;  // -1: an axis instead
        int axis;
        int16_t value;
        int read;  // the one read that is down, 0 for none
    };
    const Case cases[] = {
        {0, 0, 0, 1},
        {1, 0, 0, 2},
        {9, 0, 0, 3},
        {8, 0, 0, 4},
        {2, 0, 0, 0},
        {3, 0, 0, 0},
        {7, 0, 0, 0},
        {10, 0, 0, 0},
        {11, 0, 0, 0},
        {-1, 1, -32768, 5},
        {-1, 1, 32767, 6},
        {-1, 0, -32768, 7},
        {-1, 0, 32767, 8},
        // Inside the dead zone (half the travel) neither direction; just
        // past it the direction shows.
        {-1, 0, 0, 0},
        {-1, 0, 1, 0},
        {-1, 0, -1, 0},
        {-1, 0, 16000, 0},
        {-1, 0, -16000, 0},
        {-1, 1, 16383, 0},
        {-1, 1, -16384, 0},
        {-1, 0, 17000, 8},
        {-1, 0, -17000, 7},
        {-1, 1, -17000, 5},
        {-1, 1, 17000, 6},
    };
    for (const Case& c : cases) {
        if (c.button >= 0)
            setButton(0, c.button, true);
        else
            setAxis(0, c.axis, c.value);
        EXPECT_EQ(buttons(0), only(c.read)) << "button " << c.button << " axis " << c.axis << " at " << c.value;
        if (c.button >= 0)
            setButton(0, c.button, false);
        else
            setAxis(0, c.axis, 0);
    }
}

TEST_F(InputDevices, BothPortsReadTheKeyboardThroughKeyMessages) {
    inputInit(window);
    start(0, 0);
    const SDL_Scancode keys[8] = {SDL_SCANCODE_S,  SDL_SCANCODE_A,    SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RETURN,
                                  SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT};
    for (int i = 0; i < 8; ++i) {
        key(keys[i], true);
        EXPECT_EQ(buttons(0), only(i + 1)) << SDL_GetScancodeName(keys[i]);
        EXPECT_EQ(buttons(1), only(i + 1)) << SDL_GetScancodeName(keys[i]);
        key(keys[i], false);
        EXPECT_EQ(buttons(0), only(0)) << SDL_GetScancodeName(keys[i]);
        EXPECT_EQ(buttons(1), only(0)) << SDL_GetScancodeName(keys[i]);
    }
    // Other keys are not buttons: right Shift is not left Shift, keypad
    // Enter not Enter, keypad 8 not the Up arrow.
    for (SDL_Scancode other : {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_KP_8, SDL_SCANCODE_D}) {
        key(other, true);
        EXPECT_EQ(buttons(0), only(0)) << SDL_GetScancodeName(other);
        key(other, false);
    }
}

// The main loop takes one message per pass and runs a frame in between: a
// key pressed and let go between two frames is down for the frame after the
// press and up for the one after the release.
TEST_F(InputDevices, PressAndReleaseBetweenTwoFramesAreBothSeen) {
    inputInit(window);
    start(0, 0);
    pushKey(SDL_SCANCODE_S, true);
    pushKey(SDL_SCANCODE_S, false);
    PlatformMessage waiting;
    ASSERT_TRUE(platformPeekMessage(&waiting));  // both events are in the queue now
    EXPECT_FALSE(aDown(0)) << "counted before the program took the message";
    EXPECT_EQ(takeOne(), WM_KEYDOWN);
    EXPECT_TRUE(aDown(0));
    EXPECT_TRUE(aDown(1));
    EXPECT_EQ(takeOne(), WM_KEYUP);
    EXPECT_FALSE(aDown(0));
    EXPECT_FALSE(aDown(1));
}

TEST_F(InputDevices, EntriesThatNameNoJoystickGiveTheKeyboard) {
    attach(1);
    inputInit(window);  // "Joystick 1", "KeyBoard", "", ""
    key(SDL_SCANCODE_S, true);
    setButton(0, 1, true);  // B on the joystick: a joystick port reads it
    struct Case {
        uint32_t pad1, pad2;
        bool keyboard1, keyboard2;
    };
    const Case cases[] = {
        {0, 0, false, true},                                                   // port 2's slot is empty: the keyboard
        {1, 1, true, true},  {2, 3, true, true}, {7, 0xFFFFFFFF, true, true},  // past the list
        {3, 0, true, true},
    };
    for (const Case& c : cases) {
        start(c.pad1, c.pad2);
        EXPECT_EQ(buttons(0), c.keyboard1 ? only(1) : only(2)) << c.pad1 << " " << c.pad2;
        EXPECT_EQ(buttons(1), c.keyboard2 ? only(1) : only(2)) << c.pad1 << " " << c.pad2;
    }
}

TEST_F(InputDevices, WithoutJoysticksEveryEntryIsTheKeyboard) {
    inputInit(window);
    key(SDL_SCANCODE_A, true);
    for (uint32_t entry = 0; entry < 4; ++entry) {
        start(entry, 3 - entry);
        EXPECT_EQ(buttons(0), only(2)) << entry;
        EXPECT_EQ(buttons(1), only(2)) << entry;
    }
}

// The port's slot decides, not which joystick entry was chosen.
TEST_F(InputDevices, EachPortReadsTheJoystickOfItsSlot) {
    attach(2);
    inputInit(window);
    setButton(0, 0, true);  // A on the first joystick
    setButton(1, 1, true);  // B on the second
    start(1, 0);
    EXPECT_EQ(buttons(0), only(1));
    EXPECT_EQ(buttons(1), only(2));
}

TEST_F(InputDevices, ReleasedDevicesAreNotReadAndAStartSetsThemUpAgain) {
    attach(1);
    inputInit(window);
    start(0, 1);
    setButton(0, 0, true);
    key(SDL_SCANCODE_S, true);
    EXPECT_TRUE(aDown(0));
    EXPECT_TRUE(aDown(1));
    for (int session = 0; session < 3; ++session) {
        inputRelease();
        inputRelease();  // twice is harmless
        // Nothing is held now: the joystick port has nothing to say and the
        // keyboard port answers from the last keyboard state.
        EXPECT_FALSE(aDown(0));
        EXPECT_TRUE(aDown(1));
        key(SDL_SCANCODE_S, false);
        EXPECT_TRUE(aDown(1)) << "a released keyboard was read";
        start(0, 1);
        EXPECT_EQ(inputDeviceNames[0], std::string("Joystick 1"));
        EXPECT_TRUE(aDown(0)) << "session " << session;
        EXPECT_FALSE(aDown(1)) << "session " << session;
        key(SDL_SCANCODE_S, true);
        EXPECT_TRUE(aDown(1)) << "session " << session;
    }
}

TEST_F(InputDevices, JoysticksNeedTheActiveWindowTheKeyboardDoesNot) {
    attach(1);
    inputInit(window);
    start(0, 1);
    setButton(0, 0, true);
    key(SDL_SCANCODE_S, true);
    EXPECT_TRUE(aDown(0));

    pushFocus(false);
    drain();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(aDown(0)) << "read while the window is not active";
        EXPECT_TRUE(aDown(1)) << "the keyboard works in the background";
    }
    pushFocus(true);
    drain();
    EXPECT_FALSE(aDown(0)) << "the fetch that finds the acquisition lost";
    EXPECT_TRUE(aDown(0)) << "acquired again through the failed fetch";

    // Lost and regained between two reads: the acquisition is lost all the same.
    pushFocus(false);
    pushFocus(true);
    drain();
    EXPECT_FALSE(aDown(0));
    EXPECT_TRUE(aDown(0));
}

// The layer itself: DirectInput key codes from the key messages, and the
// X and Y axes as the range and dead-zone properties scale them.
class PlatformInputDevices : public InputDevices {};

TEST_F(PlatformInputDevices, KeysThePortsReadSetTheirDirectInputCodesAndNoOthersDo) {
    InputObject input = platformInputCreate();
    InputDevice keyboard = platformInputCreateKeyboard(input, kPortKeyCodes, std::size(kPortKeyCodes));
    ASSERT_TRUE(platformInputAcquire(keyboard));
    uint8_t state[256];
    EXPECT_FALSE(platformInputGetState(keyboard, 80, state)) << "the keyboard's state is 256 bytes";
    struct Case {
        SDL_Scancode scancode;
        int code;  // -1: none
    };
    const Case cases[] = {
        {SDL_SCANCODE_S, 0x1F},      {SDL_SCANCODE_A, 0x1E},     {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_UP, 0xC8},    {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_RSHIFT, -1},
        {SDL_SCANCODE_KP_ENTER, -1}, {SDL_SCANCODE_KP_8, -1},    {SDL_SCANCODE_D, -1},
        {SDL_SCANCODE_ESCAPE, -1},   {SDL_SCANCODE_F2, -1},      {SDL_SCANCODE_Z, -1},
    };
    for (const Case& c : cases) {
        key(c.scancode, true);
        ASSERT_TRUE(platformInputGetState(keyboard, 256, state));
        for (int code = 0; code < 256; ++code)
            EXPECT_EQ(state[code], code == c.code ? 0x80 : 0) << SDL_GetScancodeName(c.scancode) << " code " << code;
        key(c.scancode, false);
        ASSERT_TRUE(platformInputGetState(keyboard, 256, state));
        for (int code = 0; code < 256; ++code) EXPECT_EQ(state[code], 0) << SDL_GetScancodeName(c.scancode);
    }
    // Auto-repeat keeps the key down.
    pushKey(SDL_SCANCODE_S, true);
    pushKey(SDL_SCANCODE_S, true, true);
    drain();
    ASSERT_TRUE(platformInputGetState(keyboard, 256, state));
    EXPECT_EQ(state[0x1F], 0x80);
    platformInputReleaseDevice(keyboard);
    platformInputRelease(input);
}

// A later start of the layer in the same process lists the same joysticks
// by the same instances (SDL would renumber them if it started them again).
TEST_F(PlatformInputDevices, ALaterStartOfTheLayerFindsTheSameJoysticks) {
    attach(2);
    const auto listed = [] {
        InputObject input = platformInputCreate();
        std::vector<int32_t> ids;
        platformInputEnumJoysticks(
            input,
            [](const JoystickInstance& instance, void* context) {
                static_cast<std::vector<int32_t>*>(context)->push_back(instance.id);
                return DIENUM_CONTINUE;
            },
            &ids);
        platformInputRelease(input);
        return ids;
    };
    const std::vector<int32_t> first = listed();
    ASSERT_EQ(first.size(), 2u);
    layerShutdown();
    ASSERT_TRUE(layerInit());
    EXPECT_EQ(listed(), first);
}

TEST_F(PlatformInputDevices, AxesGiveADirectionPastHalfTheirTravel) {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 9, 0);
    ASSERT_GE(index, 0);
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    joysticks.push_back(handle);
    InputObject input = platformInputCreate();
    JoystickInstance found{};
    int seen = 0;
    platformInputEnumJoysticks(
        input,
        [](const JoystickInstance& instance, void* context) {
            *static_cast<JoystickInstance*>(context) = instance;
            return DIENUM_CONTINUE;
        },
        &found);
    platformInputEnumJoysticks(
        input, [](const JoystickInstance&, void* context) { return ++*static_cast<int*>(context), DIENUM_CONTINUE; },
        &seen);
    ASSERT_EQ(seen, 1);
    InputDevice joystick = platformInputCreateJoystick(input, found);
    ASSERT_NE(joystick, nullptr);
    ASSERT_TRUE(platformInputSetCooperativeLevel(joystick, window, true));
    JoystickState state{};
    EXPECT_FALSE(platformInputGetState(joystick, sizeof state, &state)) << "not acquired yet";
    ASSERT_TRUE(platformInputAcquire(joystick));

    struct Case {
        int16_t raw;
        int32_t direction;
    };
    const Case cases[] = {{-32767, -1}, {32767, 1}, {0, 0},       {16383, 0},
                          {-16384, 0},  {16385, 1}, {-16385, -1}, {24576, 1}};
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualAxis(handle, 0, c.raw);
        SDL_JoystickSetVirtualAxis(handle, 1, int16_t(-c.raw));
        platformInputPoll(joystick);
        ASSERT_TRUE(platformInputGetState(joystick, sizeof state, &state));
        EXPECT_EQ(state.x, c.direction) << c.raw;
        EXPECT_EQ(state.y, -c.direction) << -c.raw;
    }
    SDL_JoystickSetVirtualButton(handle, 8, 1);
    platformInputPoll(joystick);
    ASSERT_TRUE(platformInputGetState(joystick, sizeof state, &state));
    EXPECT_EQ(state.buttons[8], 0x80);
    EXPECT_EQ(state.buttons[7], 0);
    EXPECT_EQ(state.buttons[9], 0) << "a button the joystick does not have";

    // Gone: the fetch fails.
    SDL_JoystickClose(handle);
    joysticks.clear();
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    platformInputPoll(joystick);
    EXPECT_FALSE(platformInputGetState(joystick, sizeof state, &state));
    platformInputReleaseDevice(joystick);
    platformInputRelease(input);
}

}  // namespace
