// Input devices on SDL2: the key array kept from the window's key messages,
// and SDL joysticks scaled the way DirectInput's axis properties scale them.
#include "platform/layer_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/layer_sdl.h"

struct PlatformInput {
    bool joysticks;  // SDL's joystick subsystem was up when it was made
};

namespace {

constexpr int32_t kAxisSlots = 8;  // lX .. lRz, then the two sliders
constexpr int32_t kHatSlots = 4;
constexpr int32_t kButtonSlots = 32;
constexpr uint32_t kFullDeadZone = 10000;
constexpr uint32_t kHatCentred = 0xFFFFFFFF;
// Pause has the scan code of Num Lock without the extended flag; DirectInput
// keeps the two apart with Pause at 0xC5.
constexpr uint8_t kDikPause = 0xC5;

struct AxisProperties {
    int32_t minimum;
    int32_t maximum;
    uint32_t deadZone;
};

}  // namespace

struct PlatformInputDevice {
    bool keyboard;
    SDL_Joystick* joystick;  // null for the keyboard, and once SDL has let it go
    WindowHandle window;
    uint32_t cooperation;
    bool acquired;
    uint32_t activation;  // the window's activation the acquisition belongs to
    AxisProperties axes[kAxisSlots];
};

namespace {

uint8_t keys[256];
bool joysticksUp = false;
std::vector<PlatformInputDevice*> devices;  // every device not yet released

bool foreground(const PlatformInputDevice& device) { return (device.cooperation & DISCL_FOREGROUND) != 0; }

// A foreground device keeps its acquisition only while the window stays
// active without a break; the first fetch after a break fails.
bool stillAcquired(PlatformInputDevice& device) {
    if (!device.acquired) return false;
    if (foreground(device) && layerWindowActivation(device.window) != device.activation) device.acquired = false;
    return device.acquired;
}

int32_t scaleAxis(int16_t raw, const AxisProperties& axis) {
    // Distance from the centre of the travel, full deflection 65535 either way.
    const int32_t fromCentre = (static_cast<int32_t>(raw) + 32768) * 2 - 65535;
    const double deadZone = 65535.0 * std::min(axis.deadZone, kFullDeadZone) / kFullDeadZone;
    const double distance = std::abs(fromCentre);
    double position = 0.5;  // along the range, 0 to 1
    if (distance > deadZone && deadZone < 65535.0) {
        // Past the dead zone the rest of the travel spreads over the whole
        // half range, so the edge of the dead zone reads just off the centre.
        const double beyond = (distance - deadZone) / (65535.0 - deadZone);
        position += (fromCentre < 0 ? -beyond : beyond) / 2;
    }
    const double span = static_cast<double>(axis.maximum) - axis.minimum;
    return static_cast<int32_t>(std::lround(axis.minimum + span * position));
}

uint32_t hatDegrees(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return kHatCentred;
    }
}

void readJoystick(const PlatformInputDevice& device, DIJOYSTATE* state) {
    std::memset(state, 0, sizeof *state);
    int32_t* axes[kAxisSlots] = {&state->lX,  &state->lY,  &state->lZ,           &state->lRx,
                                 &state->lRy, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
    const int32_t axisCount = std::min(SDL_JoystickNumAxes(device.joystick), kAxisSlots);
    for (int32_t i = 0; i < axisCount; ++i)
        *axes[i] = scaleAxis(SDL_JoystickGetAxis(device.joystick, i), device.axes[i]);
    const int32_t hatCount = SDL_JoystickNumHats(device.joystick);
    for (int32_t i = 0; i < kHatSlots; ++i)
        state->rgdwPOV[i] = i < hatCount ? hatDegrees(SDL_JoystickGetHat(device.joystick, i)) : kHatCentred;
    const int32_t buttonCount = std::min(SDL_JoystickNumButtons(device.joystick), kButtonSlots);
    for (int32_t i = 0; i < buttonCount; ++i)
        state->rgbButtons[i] = SDL_JoystickGetButton(device.joystick, i) ? 0x80 : 0;
}

PlatformInputDevice* newDevice(bool keyboard, SDL_Joystick* joystick) {
    auto* device = new PlatformInputDevice{};
    device->keyboard = keyboard;
    device->joystick = joystick;
    device->cooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    for (AxisProperties& axis : device->axes) axis = {0, 65535, 0};
    devices.push_back(device);
    return device;
}

int32_t axisSlot(uint32_t offset) {
    return offset % 4 == 0 && offset / 4 < static_cast<uint32_t>(kAxisSlots) ? static_cast<int32_t>(offset / 4) : -1;
}

}  // namespace

// --- the keyboard state, fed by the window -----------------------------------
void layerInputKeyMessage(const PlatformMessage& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_KEYUP) return;
    const bool extended = platformKeyExtended(message.lParam);
    uint8_t code = static_cast<uint8_t>(platformKeyScanCode(message.lParam) | (extended ? 0x80 : 0));
    if (message.wParam == VK_PAUSE) code = kDikPause;
    if (code == 0) return;  // a key the window system has no scan code for
    keys[code] = message.message == WM_KEYDOWN ? 0x80 : 0;
}

// SDL_Quit closes every joystick it opened: the devices still held keep
// their records (their owner releases them) but have nothing behind them.
void layerInputShutdown() {
    std::memset(keys, 0, sizeof keys);
    for (PlatformInputDevice* device : devices) {
        device->joystick = nullptr;
        device->acquired = false;
    }
    joysticksUp = false;
}

// --- the input object and the joystick list ----------------------------------
InputObject platformInputCreate() {
    // The joystick subsystem stays up until the layer shuts down, not just as
    // long as one input object lives: SDL renumbers its joysticks when it
    // starts them again, and a later input object must find the same ones.
    if (!joysticksUp) {
        // Foreground devices are stopped by their window's activation here;
        // SDL's own holding back of joystick changes without a focused
        // window would also stop them headless, where no window ever has it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        joysticksUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    }
    return new PlatformInput{joysticksUp};
}

void platformInputRelease(InputObject input) { delete input; }

void platformInputEnumJoysticks(InputObject input, JoystickFoundRoutine found, void* context) {
    if (!input || !found || !input->joysticks || !joysticksUp) return;
    // SDL lists attached joysticks only.
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        JoystickInstance instance{};
        instance.id = SDL_JoystickGetDeviceInstanceID(index);
        if (instance.id < 0) continue;
        const char* name = SDL_JoystickNameForIndex(index);
        std::snprintf(instance.name, sizeof instance.name, "%s", name ? name : "");
        if (found(instance, context) == DIENUM_STOP) return;
    }
}

// --- devices and their properties --------------------------------------------
InputDevice platformInputCreateKeyboard(InputObject input) {
    if (!input) return nullptr;
    return newDevice(true, nullptr);
}

InputDevice platformInputCreateJoystick(InputObject input, const JoystickInstance& instance) {
    if (!input || !input->joysticks || !joysticksUp) return nullptr;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) != instance.id) continue;
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        return joystick ? newDevice(false, joystick) : nullptr;
    }
    return nullptr;
}

void platformInputReleaseDevice(InputDevice device) {
    if (!device) return;
    std::erase(devices, device);
    if (device->joystick) SDL_JoystickClose(device->joystick);
    delete device;
}

bool platformInputSetCooperativeLevel(InputDevice device, WindowHandle window, uint32_t flags) {
    if (!device) return false;
    const bool background = (flags & DISCL_BACKGROUND) != 0;
    if (background == ((flags & DISCL_FOREGROUND) != 0)) return false;  // exactly one of the two
    if (((flags & DISCL_EXCLUSIVE) != 0) == ((flags & DISCL_NONEXCLUSIVE) != 0)) return false;
    device->window = window;
    device->cooperation = flags;
    device->acquired = false;
    return true;
}

bool platformInputSetRange(InputDevice device, uint32_t axisOffset, int32_t minimum, int32_t maximum) {
    const int32_t slot = axisSlot(axisOffset);
    if (!device || device->keyboard || slot < 0 || minimum >= maximum) return false;
    device->axes[slot].minimum = minimum;
    device->axes[slot].maximum = maximum;
    return true;
}

bool platformInputSetDeadZone(InputDevice device, uint32_t axisOffset, uint32_t deadZone) {
    const int32_t slot = axisSlot(axisOffset);
    if (!device || device->keyboard || slot < 0 || deadZone > kFullDeadZone) return false;
    device->axes[slot].deadZone = deadZone;
    return true;
}

// --- acquisition, polling and the state --------------------------------------
bool platformInputAcquire(InputDevice device) {
    if (!device || (!device->keyboard && !device->joystick)) return false;
    if (foreground(*device)) {
        const uint32_t activation = layerWindowActivation(device->window);
        if (!activation) return false;
        device->activation = activation;
    }
    device->acquired = true;
    return true;
}

void platformInputPoll(InputDevice device) {
    if (device && device->joystick) SDL_JoystickUpdate();
}

bool platformInputGetState(InputDevice device, uint32_t size, void* state) {
    if (!device || !state || !stillAcquired(*device)) return false;
    if (device->keyboard) {
        if (size != kKeyboardStateSize) return false;
        std::memcpy(state, keys, sizeof keys);
        return true;
    }
    if (size != sizeof(DIJOYSTATE) || !device->joystick || !SDL_JoystickGetAttached(device->joystick)) return false;
    readJoystick(*device, static_cast<DIJOYSTATE*>(state));
    return true;
}
