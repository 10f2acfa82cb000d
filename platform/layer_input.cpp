// Input devices on SDL2: the window's key state, and SDL joysticks.
#include "platform/layer_input_sdl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "platform/layer_calls_sdl.h"
#include "platform/layer_window_sdl.h"

struct PlatformInput {
    bool joysticks;  // SDL's joystick subsystem was up when it was made
};

struct PlatformInputDevice {
    bool keyboard;
    const KeyboardCode* codes;  // the keyboard's
    int32_t codeCount;
    SDL_Joystick* joystick;  // null for the keyboard, and once SDL has let it go
    WindowHandle window;
    bool foreground;
    bool acquired;
    uint32_t activation;  // the window's activation the acquisition belongs to
};

namespace {

// For the process: the joysticks stay up through the layer's starts.
struct {
    bool joysticksUp;
    bool quitAtExit;                            // SDL_Quit is registered to run at the process's exit
    std::vector<PlatformInputDevice*> devices;  // every device not yet released
} held{};

// A foreground device keeps its acquisition only while the window stays
// active without a break; the first fetch after a break fails.
bool stillAcquired(PlatformInputDevice& device) {
    if (!device.acquired) return false;
    if (device.foreground && platformWindowActivation(device.window) != device.activation) device.acquired = false;
    return device.acquired;
}

constexpr int16_t kHalfTravel = 16384;

int32_t direction(int16_t raw) { return raw > kHalfTravel ? 1 : raw < -kHalfTravel ? -1 : 0; }

void readJoystick(const PlatformInputDevice& device, JoystickState* state) {
    std::memset(state, 0, sizeof *state);
    SDL_Joystick* joystick = device.joystick;
    const int axisCount = SDL_JoystickNumAxes(joystick);
    state->x = axisCount > 0 ? direction(SDL_JoystickGetAxis(joystick, 0)) : 0;
    state->y = axisCount > 1 ? direction(SDL_JoystickGetAxis(joystick, 1)) : 0;
    const int buttonCount = std::min(SDL_JoystickNumButtons(joystick), kJoystickButtons);
    for (int i = 0; i < buttonCount; ++i) state->buttons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
}

PlatformInputDevice* newDevice(bool keyboard, SDL_Joystick* joystick) {
    auto* device = new PlatformInputDevice{};
    device->keyboard = keyboard;
    device->joystick = joystick;
    held.devices.push_back(device);
    return device;
}

}  // namespace

// The devices still held keep their records (their owner releases them) but
// have nothing behind them. The joystick subsystem itself stays up.
void platformInputShutdown() {
    for (PlatformInputDevice* device : held.devices) {
        if (device->joystick) SDL_JoystickClose(device->joystick);
        device->joystick = nullptr;
        device->acquired = false;
    }
}

InputObject platformInputCreate() {
    // Joysticks stay up for the process: SDL renumbers them when started
    // again, and each start reads its whole controller database.
    if (!held.joysticksUp || !SDL_WasInit(SDL_INIT_JOYSTICK)) {
        // Foreground devices follow the window's activation here; SDL's own
        // holding back would stop them where no window ever has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        held.joysticksUp = layerSdlCalls.initSubSystem(SDL_INIT_JOYSTICK) == 0;
        if (held.joysticksUp && !held.quitAtExit) held.quitAtExit = std::atexit(SDL_Quit) == 0;
    }
    return new PlatformInput{held.joysticksUp};
}

void platformInputRelease(InputObject input) { delete input; }

void platformInputEnumJoysticks(InputObject input, JoystickFoundRoutine found, void* context) {
    if (!input || !found || !input->joysticks || !held.joysticksUp) return;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        const JoystickInstance instance{SDL_JoystickGetDeviceInstanceID(index)};
        if (instance.id < 0) continue;
        if (found(instance, context) == DIENUM_STOP) return;
    }
}

InputDevice platformInputCreateKeyboard(InputObject input, const KeyboardCode* codes, int32_t codeCount) {
    if (!input) return nullptr;
    PlatformInputDevice* keyboard = newDevice(true, nullptr);
    keyboard->codes = codes;
    keyboard->codeCount = codes ? std::max(codeCount, 0) : 0;
    return keyboard;
}

InputDevice platformInputCreateJoystick(InputObject input, const JoystickInstance& instance) {
    if (!input || !input->joysticks || !held.joysticksUp) return nullptr;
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
    std::erase(held.devices, device);
    if (device->joystick) SDL_JoystickClose(device->joystick);
    delete device;
}

bool platformInputSetCooperativeLevel(InputDevice device, WindowHandle window, bool foreground) {
    if (!device) return false;
    device->window = window;
    device->foreground = foreground;
    device->acquired = false;
    return true;
}

bool platformInputAcquire(InputDevice device) {
    if (!device || (!device->keyboard && !device->joystick)) return false;
    if (device->foreground) {
        const uint32_t activation = platformWindowActivation(device->window);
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
        const uint8_t* down = platformKeysDown();
        auto* bytes = static_cast<uint8_t*>(state);
        std::memset(bytes, 0, kKeyboardStateSize);
        for (int32_t i = 0; i < device->codeCount; ++i) bytes[device->codes[i].code] = down[device->codes[i].vk];
        return true;
    }
    if (size != sizeof(JoystickState) || !device->joystick || !SDL_JoystickGetAttached(device->joystick)) return false;
    readJoystick(*device, static_cast<JoystickState*>(state));
    return true;
}
