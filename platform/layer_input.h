// Input devices, after DirectInput, as far as the controller ports use them.
//
// The keyboard's state is 256 bytes by the key codes the program gives the
// keyboard (its data format), bit 7 set while down, 0 where no key has the
// code. It follows the key messages as the program takes them from the
// queue, so a press and a release between two fetches are seen one after the
// other.
//
// A foreground device works only while its window is active: once the window
// loses the focus every fetch fails until it is acquired again.
#pragma once
#include <cstdint>

#include "platform/layer_window.h"

struct PlatformInput;
struct PlatformInputDevice;
using InputObject = PlatformInput*;
using InputDevice = PlatformInputDevice*;

constexpr int32_t DIENUM_STOP = 0;
constexpr int32_t DIENUM_CONTINUE = 1;

// The axes as -1, 0 or 1 (past half their travel), buttons bit 7 while down.
constexpr int32_t kJoystickButtons = 10;
struct JoystickState {
    int32_t x;
    int32_t y;
    uint8_t buttons[kJoystickButtons];
};

struct JoystickInstance {
    int32_t id;  // the same while attached, through later starts of the layer
};
using JoystickFoundRoutine = int32_t (*)(const JoystickInstance& instance, void* context);

// Where joysticks cannot be reached it finds none.
InputObject platformInputCreate();
void platformInputRelease(InputObject input);
// Until found answers DIENUM_STOP.
void platformInputEnumJoysticks(InputObject input, JoystickFoundRoutine found, void* context);

// A key by its virtual-key code (layer_window.h; VK_LSHIFT for the left
// Shift alone), and the code its byte of the state has.
struct KeyboardCode {
    uint8_t vk;
    uint8_t code;
};
constexpr uint32_t kKeyboardStateSize = 256;  // a byte for every code
// The codes are kept, not copied.
InputDevice platformInputCreateKeyboard(InputObject input, const KeyboardCode* codes, int32_t codeCount);
InputDevice platformInputCreateJoystick(InputObject input, const JoystickInstance& instance);
void platformInputReleaseDevice(InputDevice device);
// Devices start in the background with no window.
bool platformInputSetCooperativeLevel(InputDevice device, WindowHandle window, bool foreground);

bool platformInputAcquire(InputDevice device);
void platformInputPoll(InputDevice device);
// kKeyboardStateSize bytes or a JoystickState; false, with nothing written,
// for a wrong size or a device not acquired.
bool platformInputGetState(InputDevice device, uint32_t size, void* state);
