// The device set-up behind the controller ports: the input object, the
// joysticks and the keyboard on the platform layer. Part of the program, not
// of the machine; the window and each port's chosen device come from the
// caller.
#pragma once
#include <cstdint>

#include "input/input.h"
#include "platform/layer_input.h"
#include "platform/layer_window.h"

// Once, while the main window is created: finds the joysticks, builds the
// device list (inputDeviceNames, input/input.h).
void inputInit(WindowHandle window);
// At every session start: reset the port and make the device ready that the
// list entry `device` names (pad1Device, pad2Device of the settings).
void acquirePad1(WindowHandle window, uint32_t device);
void acquirePad2(WindowHandle window, uint32_t device);
// At Stop, Reset, Exit and window destruction.
void inputRelease();

// The keyboard's data format: the keys the ports read (input/input.h's
// codes) by the layer's virtual keys.
inline constexpr KeyboardCode kPortKeyCodes[] = {
    {'S', DIK_S},    {'A', DIK_A},        {VK_LSHIFT, DIK_LSHIFT}, {VK_RETURN, DIK_RETURN},
    {VK_UP, DIK_UP}, {VK_DOWN, DIK_DOWN}, {VK_LEFT, DIK_LEFT},     {VK_RIGHT, DIK_RIGHT},
};
