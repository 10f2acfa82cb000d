// Shared between the input files only: how the button source reaches the
// devices. The button source (devices.cpp) is part of every port read, so it
// calls no platform code itself: the machine links and runs without one, and
// then the keyboard is keyState as it stands. The device set-up
// (device_setup.cpp) puts the platform's devices behind it.
#pragma once
#include <cstdint>

#include "platform/layer_input.h"

struct InputDeviceOps {
    bool (*acquire)(InputDevice device);
    void (*poll)(InputDevice device);
    // False when the fetch failed; nothing is written then.
    bool (*getState)(InputDevice device, uint32_t size, void* state);
};
extern const InputDeviceOps* inputDeviceOps;

// Slot 0 belongs to port 1, slot 1 to port 2. Null when empty or released.
extern InputDevice joystickDevices[2];
// The system keyboard, shared by both ports.
extern InputDevice keyboardDevice;
