// The device set-up: the input object and the joysticks found at start, the
// input-device list, each port's device at a session start, and the release.
//
// The release at Stop and Reset lets go of everything, as the one at exit
// does, so no released device can be used afterwards. The next session start
// sets the input object and the joysticks up again, in the slots they had at
// start (a joystick unplugged since leaves its slot empty); the list and the
// joystick count stay as the start fixed them.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "input/button_source.h"
#include "input/input.h"
#include "input/input_device_setup.h"
#include "platform/layer_input.h"

namespace {

InputObject directInput = nullptr;
JoystickInstance joystickInstances[2];  // what was found at start, by slot
// Slot 0 belongs to port 1, slot 1 to port 2. Null when empty or released.
InputDevice joystickDevices[2] = {nullptr, nullptr};
InputDevice keyboardDevice = nullptr;  // shared by both ports

static_assert(sizeof keyState == kKeyboardStateSize);

// A failed fetch acquires the device again, so that the next one finds it
// acquired (a foreground device only once its window is active).
void readKeys(uint8_t* keys) {
    if (!platformInputGetState(keyboardDevice, kKeyboardStateSize, keys)) platformInputAcquire(keyboardDevice);
}

bool readJoystick(int port, JoystickReading* reading) {
    InputDevice device = joystickDevices[port];
    platformInputPoll(device);
    JoystickState state{};
    if (!platformInputGetState(device, sizeof state, &state)) {
        platformInputAcquire(device);
        return false;
    }
    reading->x = state.x;
    reading->y = state.y;
    static_assert(sizeof reading->buttons == sizeof state.buttons);
    std::memcpy(reading->buttons, state.buttons, sizeof state.buttons);
    return true;
}

const InputDeviceOps kPlatformDevices = {readKeys, readJoystick};

InputDevice setUpJoystick(WindowHandle window, const JoystickInstance& instance) {
    InputDevice device = platformInputCreateJoystick(directInput, instance);
    platformInputSetCooperativeLevel(device, window, true);
    return device;
}

int32_t joystickFound(const JoystickInstance& instance, void* window) {
    // There is room for two; a third is left out and the search ends there.
    if (joystickCount >= 2) return DIENUM_STOP;
    joystickInstances[joystickCount] = instance;
    joystickDevices[joystickCount] = setUpJoystick(static_cast<WindowHandle>(window), instance);
    ++joystickCount;
    return joystickCount < 2 ? DIENUM_CONTINUE : DIENUM_STOP;
}

// After a release: the input object and the joysticks of the start again.
void restoreDevices(WindowHandle window) {
    inputDeviceOps = &kPlatformDevices;
    if (directInput) return;
    directInput = platformInputCreate();
    for (uint32_t slot = 0; slot < joystickCount; ++slot) {
        platformInputReleaseDevice(joystickDevices[slot]);
        joystickDevices[slot] = setUpJoystick(window, joystickInstances[slot]);
    }
}

void setUpKeyboard(WindowHandle window) {
    // A keyboard device from before is let go, not dropped.
    platformInputReleaseDevice(keyboardDevice);
    keyboardDevice = platformInputCreateKeyboard(directInput, kPortKeyCodes, std::size(kPortKeyCodes));
    platformInputSetCooperativeLevel(keyboardDevice, window, false);
    platformInputAcquire(keyboardDevice);
}

void acquirePad(WindowHandle window, int port, uint32_t choice) {
    restoreDevices(window);
    ControllerPort& p = controllerPorts[port];
    p.armed = 0;
    p.strobeHigh = 0;
    p.readCount = 0;
    // An index past the list counts as an empty entry: the keyboard. So does
    // a joystick entry when this port's slot has no joystick (port 2 with one
    // joystick attached): there is nothing else to read.
    const bool joystickEntry = choice < 4 && inputDeviceNames[choice][0] == 'J';
    if (joystickEntry && joystickDevices[port]) {
        platformInputAcquire(joystickDevices[port]);
        p.useJoystick = 1;
        return;
    }
    if (port == 0 || !keyboardDevice) setUpKeyboard(window);
    p.useJoystick = 0;
}

}  // namespace

void inputInit(WindowHandle window) {
    inputRelease();  // harmless the first time; a second call starts over
    joystickCount = 0;
    std::memset(joystickInstances, 0, sizeof joystickInstances);
    inputDeviceOps = &kPlatformDevices;
    directInput = platformInputCreate();
    platformInputEnumJoysticks(directInput, joystickFound, window);
    std::memset(inputDeviceNames, 0, sizeof inputDeviceNames);
    for (uint32_t i = 0; i < joystickCount; ++i)
        std::snprintf(inputDeviceNames[i], sizeof inputDeviceNames[i], "Joystick %u", static_cast<unsigned>(i + 1));
    std::snprintf(inputDeviceNames[joystickCount], sizeof inputDeviceNames[joystickCount], "KeyBoard");
}

void acquirePad1(WindowHandle window, uint32_t device) { acquirePad(window, 0, device); }
void acquirePad2(WindowHandle window, uint32_t device) { acquirePad(window, 1, device); }

void inputRelease() {
    for (InputDevice& device : joystickDevices) {
        platformInputReleaseDevice(device);
        device = nullptr;
    }
    platformInputReleaseDevice(keyboardDevice);
    keyboardDevice = nullptr;
    platformInputRelease(directInput);
    directInput = nullptr;
}
