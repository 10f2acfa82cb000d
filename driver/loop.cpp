#include "driver/loop.h"

#include "driver/driver.h"
#include "driver/log.h"
#include "driver/session.h"
#include "driver/settings.h"
#include "platform/layer_window.h"
#include "shell/rom_finder.h"
#include "shell/window.h"

uint32_t lastPassTime = 0;

bool startUp(int32_t showCommand) {
    loadSettings();
    prepareMachine();  // zeroes cpuMemory and fills startContext
    clearRomList();
    openLog();
    if (!layerInit()) return false;
    if (!createMainWindow(showCommand)) return false;
    lastPassTime = platformTicks();
    return true;
}

bool mainLoopPass(int32_t* exitCode) {
    PlatformMessage message;
    if (platformPeekMessage(&message)) {
        if (!platformGetMessage(&message)) {
            *exitCode = static_cast<int32_t>(message.wParam);
            return false;
        }
        platformTranslateMessage(message);
        platformDispatchMessage(message);
    }
    platformWaitUntil(lastPassTime + kPassIntervalMs);
    lastPassTime = platformTicks();
    if (!isRunning) return true;
    // The frame begins with the cursor hidden; the frame itself knows no window.
    platformHideCursor();
    emulateFrame();
    return true;
}

int32_t runMainLoop() {
    int32_t exitCode = 0;
    while (mainLoopPass(&exitCode)) {}
    closeLog();
    return exitCode;
}
