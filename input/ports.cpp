#include "input/input.h"

ControllerPort controllerPorts[2];

namespace {

// After the eight buttons each port answers 1 once: port 1 on its 20th
// read, port 2 on its 19th.
constexpr uint8_t kMarkerRead[2] = {20, 19};

uint8_t readPort(int port) {
    ControllerPort& p = controllerPorts[port];
    if (!p.armed) return 0;
    ++p.readCount;
    if (p.readCount >= 1 && p.readCount <= 8) return pollButton(port);
    return p.readCount == kMarkerRead[port] ? 1 : 0;
}

uint8_t peekPort(int port) {
    const ControllerPort& p = controllerPorts[port];
    if (!p.armed) return 0;
    const uint8_t next = static_cast<uint8_t>(p.readCount + 1);
    return next == kMarkerRead[port] ? 1 : 0;
}

}  // namespace

uint8_t readPort1(uint16_t, const ReadRange*) { return readPort(0); }
uint8_t readPort2(uint16_t, const ReadRange*) { return readPort(1); }
uint8_t peekPort1(uint16_t, const ReadRange*) { return peekPort(0); }
uint8_t peekPort2(uint16_t, const ReadRange*) { return peekPort(1); }

// Either address strobes both ports; only the whole values 1 and 0 count.
void writeStrobe(uint16_t, uint8_t value, const WriteRange*) {
    for (ControllerPort& p : controllerPorts) {
        if (p.strobeHigh && value == 0) {
            p.armed = 1;
            p.strobeHigh = 0;
            p.readCount = 0;
        } else if (value == 1) {
            p.strobeHigh = 1;
        }
    }
}
