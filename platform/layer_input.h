// Input devices, after DirectInput, as far as the controller ports use
// them: an input object that finds the attached joysticks, and devices (the
// system keyboard, a joystick) with a cooperative level, acquisition,
// polling and a state fetch.
//
// The keyboard's state is a 256-byte array by DirectInput key code, bit 7
// set while a key is down; the layer fills in the keys the ports read. It
// follows the window's key messages as the program takes them from the
// queue (platformGetMessage), so a press and a release that both come
// between two fetches are seen one after the other, as the program handles
// them.
//
// A foreground device is usable only while its window is active: when the
// window loses the input focus the device loses its acquisition, every fetch
// fails, and an Acquire succeeds again only once the window is active. A
// background device keeps working whatever the window does.
//
// Implemented on SDL2 in platform/layer_input.cpp; no SDL in this header.
#pragma once
#include <cstdint>

#include "platform/layer_window.h"

struct PlatformInput;
struct PlatformInputDevice;
using InputObject = PlatformInput*;
using InputDevice = PlatformInputDevice*;

// What an enumeration callback answers.
constexpr int32_t DIENUM_STOP = 0;
constexpr int32_t DIENUM_CONTINUE = 1;

// A joystick's state: the X and Y axes as -1, 0 or 1 (a direction once an
// axis is past half its travel), and the first ten buttons, bit 7 set while
// down.
constexpr int32_t kJoystickButtons = 10;
struct JoystickState {
    int32_t x;
    int32_t y;
    uint8_t buttons[kJoystickButtons];
};

// One attached joystick as the enumeration reports it.
struct JoystickInstance {
    int32_t id;  // stays the same for that joystick while it stays attached, through later starts of the layer
};
using JoystickFoundRoutine = int32_t (*)(const JoystickInstance& instance, void* context);

// The input object. Where joysticks cannot be reached it finds none; the
// keyboard works without them.
InputObject platformInputCreate();
void platformInputRelease(InputObject input);  // null does nothing
// Calls found for each attached joystick, in the platform's order, until it
// answers DIENUM_STOP.
void platformInputEnumJoysticks(InputObject input, JoystickFoundRoutine found, void* context);

// Null when the input object is null or the joystick is gone.
InputDevice platformInputCreateKeyboard(InputObject input);
InputDevice platformInputCreateJoystick(InputObject input, const JoystickInstance& instance);
void platformInputReleaseDevice(InputDevice device);  // null does nothing

// A device starts in the background with no window; a foreground one needs
// its window to be active.
bool platformInputSetCooperativeLevel(InputDevice device, WindowHandle window, bool foreground);

// False when a foreground device's window is not active.
bool platformInputAcquire(InputDevice device);
// A joystick reads its hardware; the keyboard has nothing to poll.
void platformInputPoll(InputDevice device);
// The keyboard takes kKeyboardStateSize bytes, a joystick a JoystickState.
// False, with nothing written, for a wrong size or a device that is not
// acquired (or has just lost its acquisition).
bool platformInputGetState(InputDevice device, uint32_t size, void* state);

// For the layer's end: the devices still held lose what is behind them.
void platformInputShutdown();
