// The layer's web part, built in place of layer_ending.cpp: a page has no
// signals (the ending's calls for them are empty, in layer_ending_sdl.h); it
// ends when it is left, and the rescue saves what the close would have.
#include "platform/layer_web.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/layer_ending_sdl.h"
#include "platform/layer_window_sdl.h"

namespace {

struct PageState {
    void (*whenReady)() = nullptr;
    EndingRescueRoutine rescue = nullptr;
    // Left once already: the page's other leaving events find the rescue done.
    // A page kept in the back/forward cache is shown again and then left anew.
    bool left = false;
    bool (*paced)() = nullptr;
    double intervalMs = 8;
    double due = 0;
};
PageState page;

// A page that stalled (hidden, or busy) goes on from where it was rather
// than running the missed passes at once.
constexpr double kLongestCatchUpMs = 100;

void onAnimationFrame() {
    const double now = emscripten_get_now();
    if (now - page.due > kLongestCatchUpMs) page.due = now;
    while (now >= page.due) {
        page.due += page.intervalMs;
        if (!page.paced()) {
            emscripten_cancel_main_loop();
            return;
        }
    }
}

}  // namespace

extern "C" {

// In layer_web.js.
void jsMountFolder(const char* folder);
void jsKeepNow();
void jsWatchLeaving();
void jsWatchFullScreen();
void jsStandardPads();

EMSCRIPTEN_KEEPALIVE void webFolderRead() {
    if (page.whenReady) page.whenReady();
}

EMSCRIPTEN_KEEPALIVE void webLeaving() {
    if (page.left || !page.rescue) return;
    page.left = true;
    page.rescue();
    jsKeepNow();
}

EMSCRIPTEN_KEEPALIVE void webShownAgain() { page.left = false; }

// When the browser left full screen by itself (its own Esc, which a page
// never gets to answer), the program is told as by F2; when the program
// asked, SDL has already let go.
EMSCRIPTEN_KEEPALIVE void webFullScreenLeft() {
    SDL_Window* window = platformSdlWindow();
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return;
    SDL_Event event{};
    event.key.windowID = SDL_GetWindowID(window);
    event.key.keysym.scancode = SDL_SCANCODE_F2;
    event.key.keysym.sym = SDLK_F2;
    for (const uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }
}

// The browser has entered full screen and emscripten has sized the canvas
// for it: setting a canvas's size clears it, even to the size it had (SDL's
// own, set as the program asked), and then SDL sees no change to answer. A
// desktop's window is exposed there: so is this one, and the shell's
// picture is drawn again over the screen.
EMSCRIPTEN_KEEPALIVE void webFullScreenEntered() {
    SDL_Window* window = platformSdlWindow();
    if (!window) return;
    if (!platformFullScreen()) {
        // The program left full screen before the browser said it had
        // entered (an Esc right after F2 on a busy page): SDL has just taken
        // that late word as full screen again, which its leave would answer
        // as F2. Both are put back out of it.
        SDL_SetWindowFullscreen(window, 0);
        emscripten_exit_fullscreen();
        return;
    }
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(window);
    event.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&event);
}

// The program placed its window while the browser was still leaving full
// screen, and emscripten then gave the canvas its size of before.
EMSCRIPTEN_KEEPALIVE void webCanvasToWindow() {
    SDL_Window* window = platformSdlWindow();
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) return;
    SDL_SetWindowSize(window, platformContentWidth(), platformContentHeight());
}

}  // extern "C"

// --- the ending -------------------------------------------------------------
void endingSetRescue(EndingRescueRoutine routine) { page.rescue = routine; }

void endingWithoutDisplay(const char* why, int exitCode) {
    webLeaving();
    std::fprintf(stderr, "VopNES: %s; ending without it\n", why);
    emscripten_force_exit(exitCode);
    __builtin_unreachable();
}

// --- the page's folder and pace ---------------------------------------------

void webOpenFolder(const char* folder, void (*ready)()) {
    // Only the browser's window will do (the desktop asks for x11 or wayland).
    setenv("SDL_VIDEODRIVER", "emscripten", 1);
    // A software canvas keeps the picture between frames (a WebGL one only
    // while it is drawn), and its pixels are the desktop window's.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    page.whenReady = ready;
    jsWatchLeaving();
    jsWatchFullScreen();
    jsStandardPads();
    jsMountFolder(folder);
}

void webRunPaced(bool (*pass)(), uint32_t interval) {
    page.paced = pass;
    page.intervalMs = interval;
    page.due = emscripten_get_now();
    emscripten_set_main_loop(onAnimationFrame, 0, 0);
}

void webStopPacing() { emscripten_cancel_main_loop(); }
