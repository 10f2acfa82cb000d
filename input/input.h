// The two controller ports at $4016/$4017 and the button source behind them.
// The port logic knows nothing of devices; pollButton asks the device layer.
#pragma once
#include <cstdint>

#include "memory/memory_map.h"

struct ControllerPort {
    uint8_t armed;       // 0 until the first completed strobe: reads give 0
    uint8_t strobeHigh;  // a 1 was written and no 0 has followed yet
    uint8_t readCount;   // reads since the last completed strobe, wraps at 256
    uint32_t useJoystick;
};

extern ControllerPort controllerPorts[2];

constexpr uint8_t kButtonDown = 0x41;

uint8_t readPort1(uint16_t address, const ReadRange* row = nullptr);
uint8_t readPort2(uint16_t address, const ReadRange* row = nullptr);
void writeStrobe(uint16_t address, uint8_t value, const WriteRange* row = nullptr);
// What the next read of the port gives when that needs no device, without
// counting it; a button read does not ask the device and gives 0.
uint8_t peekPort1(uint16_t address, const ReadRange* row = nullptr);
uint8_t peekPort2(uint16_t address, const ReadRange* row = nullptr);

// DirectInput-style key codes of the keys the ports read.
constexpr uint8_t DIK_RETURN = 0x1C;
constexpr uint8_t DIK_A = 0x1E;
constexpr uint8_t DIK_S = 0x1F;
constexpr uint8_t DIK_LSHIFT = 0x2A;
constexpr uint8_t DIK_UP = 0xC8;
constexpr uint8_t DIK_LEFT = 0xCB;
constexpr uint8_t DIK_RIGHT = 0xCD;
constexpr uint8_t DIK_DOWN = 0xD0;

// The key of each button, in read order A, B, Select, Start, Up, Down, Left,
// Right; both ports read the same keys.
inline constexpr uint8_t kButtonKeys[8] = {DIK_S, DIK_A, DIK_LSHIFT, DIK_RETURN, DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT};

// The keyboard state by key code; bit 7 set while a key is down. The device
// layer keeps it from key events.
extern uint8_t keyState[256];

// The button that port's readCount names (1 A .. 8 Right): 0x41 down, 0 up.
uint8_t pollButton(int port);

// The list Input Config shows: "Joystick 1", "Joystick 2" for the joysticks
// found at start, then "KeyBoard"; empty entries after it. An entry starting
// with 'J' means a joystick, anything else the keyboard. The device set-up
// (input/input_device_setup.h, in the program) fills it.
extern char inputDeviceNames[4][20];
extern uint32_t joystickCount;
