// VopNES entry point. It takes no arguments: it works in the current
// directory, which holds the cartridges, "vop.ini" and "Log.txt".
#include <cstdio>
#include <cstdlib>

#include "driver/log.h"
#include "driver/loop.h"
#include "platform/layer_window.h"

int main() {
    // Before anything else is touched: a program that cannot show its window
    // says so and ends, rather than run where no one can see or close it.
    if (!layerInit()) {
        const char* display = std::getenv("DISPLAY");
        if (display)
            std::fprintf(stderr,
                         "VopNES: cannot reach the display (DISPLAY is '%s'); start it on a desktop or under Xvfb\n",
                         display);
        else
            std::fprintf(
                stderr, "VopNES: cannot reach the display (DISPLAY is not set); start it on a desktop or under Xvfb\n");
        return 1;
    }
    if (!startUp(SW_SHOWNORMAL)) {
        std::fprintf(stderr, "VopNES: cannot open the window\n");
        closeLog();
        layerShutdown();
        return 1;
    }
    const int32_t exitCode = runMainLoop();
    layerShutdown();
    return exitCode;
}
