// Input devices, after DirectInput: an input object that finds the attached
// joysticks, and devices (the system keyboard, a joystick) with a cooperative
// level, axis properties, acquisition, polling and a state fetch.
//
// The keyboard's state is a 256-byte array by DirectInput key code (the PC
// scan code, plus 0x80 for extended keys), bit 7 set while a key is down. It
// follows the window's key messages as the program takes them from the queue
// (platformGetMessage), so a press and a release that both come between two
// fetches are seen one after the other, as the program handles them.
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

// Cooperative levels.
constexpr uint32_t DISCL_EXCLUSIVE = 0x01;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x02;
constexpr uint32_t DISCL_FOREGROUND = 0x04;
constexpr uint32_t DISCL_BACKGROUND = 0x08;

// What an enumeration callback answers.
constexpr int32_t DIENUM_STOP = 0;
constexpr int32_t DIENUM_CONTINUE = 1;

// The joystick state in DirectInput's layout, 80 bytes. Axes are given by
// their byte offset in it (DIJOFS_X, DIJOFS_Y, ...). An axis without a range
// of its own reads 0 to 65535; a hat reads hundredths of degrees clockwise
// from up, 0xFFFFFFFF when centred; a button byte has bit 7 set while down.
struct DIJOYSTATE {
    int32_t lX;
    int32_t lY;
    int32_t lZ;
    int32_t lRx;
    int32_t lRy;
    int32_t lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "the joystick state is DirectInput's 80-byte record");

constexpr uint32_t DIJOFS_X = 0;
constexpr uint32_t DIJOFS_Y = 4;
constexpr uint32_t DIJOFS_Z = 8;
constexpr uint32_t kKeyboardStateSize = 256;

// One attached joystick as the enumeration reports it.
struct JoystickInstance {
    int32_t id;  // stays the same for that joystick until the layer shuts down
    char name[64];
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

// A device starts as DISCL_NONEXCLUSIVE | DISCL_BACKGROUND with no window.
// A foreground device needs a window that is active.
bool platformInputSetCooperativeLevel(InputDevice device, WindowHandle window, uint32_t flags);
// Axis properties of a joystick, by the axis's offset: the range the axis is
// scaled to, and the dead zone in ten-thousandths of the travel around the
// centre, which reads exactly the middle of the range.
bool platformInputSetRange(InputDevice device, uint32_t axisOffset, int32_t minimum, int32_t maximum);
bool platformInputSetDeadZone(InputDevice device, uint32_t axisOffset, uint32_t deadZone);

// False when a foreground device's window is not active.
bool platformInputAcquire(InputDevice device);
// A joystick reads its hardware; the keyboard has nothing to poll.
void platformInputPoll(InputDevice device);
// The keyboard takes kKeyboardStateSize bytes, a joystick a DIJOYSTATE.
// False, with nothing written, for a wrong size or a device that is not
// acquired (or has just lost its acquisition).
bool platformInputGetState(InputDevice device, uint32_t size, void* state);
