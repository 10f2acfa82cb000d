// The layer's start and end.
#include <SDL.h>

#include "platform/layer_calls.h"
#include "platform/layer_canvas_sdl.h"
#include "platform/layer_ending_sdl.h"
#include "platform/layer_input_sdl.h"
#include "platform/layer_menu.h"
#include "platform/layer_sound_sdl.h"
#include "platform/layer_surfaces.h"
#include "platform/layer_window_sdl.h"
#include "platform/layer_x11.h"

namespace {

bool started = false;

}  // namespace

bool layerInit() {
    if (started) return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The software renderer draws into the window's surface; left to itself
    // SDL backs that surface with a GPU renderer's texture, which on a
    // machine without a GPU is a software GL's threads doing the same copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The original's double-click: 500 ms, a 4 x 4 box around the first press.
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, "500");
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "2");
    // Else SDL falls back to its off-screen driver, a window no one can see.
    if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();  // what the attempt set up (its D-Bus connection) goes too
        return false;
    }
    x11WatchConnection();
    endingStart();
    canvasFontOpen();
    menuStart();
    platformWindowStart();
    started = true;
    return true;
}

void layerShutdown() {
    if (!started) return;
    platformInputShutdown();
    platformSoundShutdown();
    layerCalls.surfacesReset();
    platformWindowStop();
    menuSetBar(nullptr, 0);
    canvasFreeTargets();
    canvasFontClose();
    // The joysticks stay up, and with them the event queue: no event of
    // this start may reach the next.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    endingStop();
    started = false;
}
