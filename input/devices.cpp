#include "input/input.h"

uint8_t keyState[256];

namespace {

// Both ports read the same keys, in read order A, B, Select, Start, Up,
// Down, Left, Right.
constexpr uint8_t kButtonKeys[8] = {DIK_S, DIK_A, DIK_LSHIFT, DIK_RETURN,
                                    DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT};

}  // namespace

uint8_t pollButton(int port) {
    const uint8_t count = controllerPorts[port].readCount;
    if (count < 1 || count > 8) return 0;
    return (keyState[kButtonKeys[count - 1]] & 0x80) ? kButtonDown : 0;
}
