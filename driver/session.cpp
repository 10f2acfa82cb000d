// The session sequences. Each is a fixed list of calls; a sequence never runs
// inside a frame, so buffers and state can be replaced without care.
#include "driver/session.h"

#include <cstring>

#include "driver/driver.h"
#include "driver/settings.h"
#include "input/input_device_setup.h"
#include "memory/cartridge.h"
#include "platform/layer_window.h"
#include "shell/rom_finder.h"
#include "shell/window.h"
#include "sound/sound_device_setup.h"
#include "video/window_display.h"

uint8_t isRunning = 0;
char imageName[101];

namespace {

void takeSelectedName() {
    const std::string_view name = selectedRomName();
    const size_t length = name.size() < 100 ? name.size() : 100;
    if (length) std::memcpy(imageName, name.data(), length);
    imageName[length] = '\0';
}

// The devices of a session: the display, both controllers' devices and the
// sound device.
void startDevices() {
    videoInit();
    acquirePad1(mainWindow, settings.pad1Device);
    acquirePad2(mainWindow, settings.pad2Device);
    soundInit();
}

// Everything after a successful load. The PPU's reset and the display's
// set-up touch nothing of each other's, so the whole machine part can come
// first.
void startLoadedImage() {
    startMachine();
    startDevices();
    isRunning = 1;
}

// The layer has no window order to speak of; the window keeps its place on top.
void placeShell(int32_t width) { platformSetWindowPos(mainWindow, kShellX, kShellY, width, kShellHeight); }

}  // namespace

void startSession() {
    platformTimeMark("session start");
    takeSelectedName();
    if (!loadImage(imageName)) return;
    startLoadedImage();
}

void resetSession() {
    platformTimeMark("session start");
    takeSelectedName();
    inputRelease();
    if (!loadImage(imageName)) return;
    startLoadedImage();
}

void stopCommand() {
    videoShutdown();
    inputRelease();
    isRunning = 0;
    placeShell(542);  // 542, not the 512 of Esc
}

void escapeSession() {
    videoShutdown();
    isRunning = 0;
    releaseImage();
    placeShell(kShellWidth);
}

void exitCommand() {
    videoShutdown();
    inputRelease();
    soundRelease();
    isRunning = 0;
    platformPostQuit(0);  // the settings are not saved on this path
}
