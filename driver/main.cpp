// VopNES entry point. It takes no arguments: it works in the current
// directory, which holds the cartridges, "vop.ini" and "Log.txt".
#include <cstdio>
#include <cstdlib>

#include "driver/driver.h"
#include "driver/loop.h"
#include "platform/layer_window.h"

int main() {
    // Without a display SDL would quietly pick its off-screen driver and the
    // window could never be seen or closed; say so instead.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "VopNES: no display (DISPLAY is not set); start it on a desktop or under Xvfb\n");
        return 1;
    }
    if (!startUp(SW_SHOWNORMAL)) {
        std::fprintf(stderr, "VopNES: cannot open the window\n");
        closeLog();
        platformShutdown();
        return 1;
    }
    const int32_t exitCode = runMainLoop();
    platformShutdown();
    return exitCode;
}
