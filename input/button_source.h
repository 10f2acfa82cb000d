// Shared between the input files only: how the button source reaches the
// devices. The button source (button_source.cpp) is part of every port read,
// so it calls no platform code and knows no platform type: the machine links
// and runs without one, and then the keyboard is keyState as it stands. The
// device set-up (input_device_setup.cpp, in the program) puts the platform's
// devices behind it.
#pragma once
#include <cstdint>

// A joystick as the button source reads it: the X and Y axes (only their
// signs count) and the first ten buttons, bit 7 set while down.
constexpr int32_t kPadJoystickButtons = 10;
struct PadJoystickState {
    int32_t x;
    int32_t y;
    uint8_t buttons[kPadJoystickButtons];
};

struct InputDeviceOps {
    // The keyboard's whole state into keyState (input/input.h); false when
    // the fetch failed, and nothing is written then.
    bool (*fetchKeyboard)();
    void (*acquireKeyboard)();
    // The joystick of a port (0 or 1), or none.
    void (*pollJoystick)(int port);
    bool (*fetchJoystick)(int port, PadJoystickState* state);
    void (*acquireJoystick)(int port);
};
extern const InputDeviceOps* inputDeviceOps;
