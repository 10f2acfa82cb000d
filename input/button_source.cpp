// The button source: whether the button a port's read names is down, from
// the keyboard or from that port's joystick, asked afresh on every read.
#include "input/button_source.h"
#include "input/input.h"

uint8_t keyState[256];
char inputDeviceNames[4][20];
uint32_t joystickCount = 0;

namespace {

// Without devices the keyboard state is whatever keyState holds and no
// joystick answers.
void keyStateAsItIs(uint8_t*) {}
bool noJoystick(int, JoystickReading*) { return false; }
constexpr InputDeviceOps kNoDevices = {keyStateAsItIs, noJoystick};

bool joystickButtonDown(const JoystickReading& state, uint8_t count) {
    switch (count) {
        case 1: return (state.buttons[0] & 0x80) != 0;  // A
        case 2: return (state.buttons[1] & 0x80) != 0;  // B
        case 3: return (state.buttons[9] & 0x80) != 0;  // Select
        case 4: return (state.buttons[8] & 0x80) != 0;  // Start
        case 5: return state.y < 0;                     // Up
        case 6: return state.y > 0;                     // Down
        case 7: return state.x < 0;                     // Left
        case 8: return state.x > 0;                     // Right
        default: return false;
    }
}

uint8_t keyboardButton(uint8_t count) {
    // A failed fetch leaves keyState as it was: the read answers from the
    // last state the keyboard gave.
    inputDeviceOps->readKeys(keyState);
    if (count < 1 || count > 8) return 0;
    return (keyState[kButtonKeys[count - 1]] & 0x80) ? kButtonDown : 0;
}

uint8_t joystickButton(int port, uint8_t count) {
    JoystickReading state{};
    // Nothing fresh to go by: the button counts as up this time.
    if (!inputDeviceOps->readJoystick(port, &state)) return 0;
    return joystickButtonDown(state, count) ? kButtonDown : 0;
}

}  // namespace

const InputDeviceOps* inputDeviceOps = &kNoDevices;

uint8_t pollButton(int port) {
    if (port < 0 || port > 1) return 0;
    const ControllerPort& p = controllerPorts[port];
    return p.useJoystick ? joystickButton(port, p.readCount) : keyboardButton(p.readCount);
}
