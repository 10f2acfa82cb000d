// The program page's entry point: the desktop program as it stands, on the
// layer's web part. The program's folder is the browser's (kept in
// IndexedDB, with the demo in it); the page's animation callback runs the
// main loop's passes at their 8 ms.
#include <emscripten/emscripten.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "driver/log.h"
#include "driver/loop.h"
#include "driver/session.h"
#include "platform/layer_web.h"
#include "platform/layer_window.h"
#include "shell/panels.h"
#include "shell/rom_finder.h"
#include "shell/window.h"

namespace {

constexpr const char* kFolder = "/vop";
// Built into the module beside the font (cmake/web.cmake).
constexpr const char* kDemo = "/demo/vopdemo.nes";

// The page's own answers (web/program.js).
EM_JS(void, pageStarted, (), { Module.vopStarted(); });
// Nothing is left to run: the code the program ended with, -1 when it could not start.
EM_JS(void, pageEnded, (int code), { Module.vopEnded(code); });

int32_t exitCode = 0;
bool ended = false;
uint32_t passesRun = 0;  // for the bench: 125 a second at the page's own pace

void end() {
    ended = true;
    closeLog();
    layerShutdown();
    pageEnded(exitCode);
}

bool pass() {
    // Due now: the page's callback has paced it, so the pass's own wait
    // ends at once (a wait on the page's thread would stop the page).
    lastPassTime = platformTicks() - kPassIntervalMs;
    ++passesRun;
    if (mainLoopPass(&exitCode)) return true;
    end();
    return false;
}

void start() {
    // The demo is always there, as "build.sh run" puts it beside the program.
    std::error_code error;
    std::filesystem::copy_file(kDemo, "vopdemo.nes", std::filesystem::copy_options::overwrite_existing, error);
    if (!layerInit() || !startUp(SW_SHOWNORMAL)) {
        // The log and the layer are closed as on any end (both allow what
        // was never opened).
        exitCode = -1;
        end();
        return;
    }
    webRunPaced(pass, kPassIntervalMs);
    pageStarted();
}

}  // namespace

extern "C" {

// The page added images to the folder, or took them out: the ROM Finder
// lists the folder from now on, an open one at once, its selection kept on
// the name it was on (a new name may sort before it).
EMSCRIPTEN_KEEPALIVE void programRomsChanged() {
    const std::string selected(selectedRomName());
    // Blank slots first: the page may also take an image out again.
    clearRomList();
    scanRomDirectory();
    for (int32_t slot = 0; slot <= romListLast && !selected.empty(); ++slot) {
        if (std::string_view(romList[slot], strnlen(romList[slot], kRomSlotSize)) != selected) continue;
        romSelected = slot;
        break;
    }
    // During a game the shell is drawn again when it ends.
    if (windowDC && !isRunning) composeScreen();
}

// For tests: the page's pacing stops, and each call runs `passes` passes
// (a frame in each while a game runs). False once the program has ended.
EMSCRIPTEN_KEEPALIVE int programStep(int32_t passes) {
    webStopPacing();
    for (int32_t i = 0; i < passes && !ended; ++i) pass();
    return ended ? 0 : 1;
}

// The passes run so far.
EMSCRIPTEN_KEEPALIVE uint32_t programPasses() { return passesRun; }

// The log's held lines go to "Log.txt", for the page's download link.
EMSCRIPTEN_KEEPALIVE void programFlushLog() { logFlush(); }
}  // extern "C"

int main() {
    webOpenFolder(kFolder, start);
    return 0;
}
