// Shared between the input files only: how the button source reaches the
// devices. The button source (button_source.cpp) is part of every port read, so it
// calls no platform code itself: the machine links and runs without one, and
// then the keyboard is keyState as it stands. The device set-up
// (input_device_setup.cpp, in the program) puts the platform's devices behind it.
#pragma once
#include <cstdint>

// A joystick as the ports read it: X and Y as -1, 0 or 1, and its first ten
// buttons, bit 7 set while down.
struct JoystickReading {
    int32_t x;
    int32_t y;
    uint8_t buttons[10];
};

struct InputDeviceOps {
    // The keyboard's 256 bytes by key code into keys; a fetch that fails
    // writes nothing (and the next one may succeed).
    void (*readKeys)(uint8_t* keys);
    // The joystick of port 0 or 1, read afresh; false when there is none or
    // the fetch failed.
    bool (*readJoystick)(int port, JoystickReading* reading);
};
extern const InputDeviceOps* inputDeviceOps;
