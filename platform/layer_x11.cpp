// The window's X11 side: noticing that someone else destroyed it. A window
// manager that crashes, or a tool such as xdotool windowclose, can destroy
// the window under SDL; SDL 2.26 has no event for that, and the X errors that
// its next requests on the window draw end the process through Xlib's
// default handler. Here the window's DestroyNotify, or an error naming the
// window, marks it lost; the layer then destroys it the program's own way.
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "platform/layer_sdl.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using Sync = int (*)(Display*, int);

Display* display = nullptr;
Window watched = 0;  // the window's X id
bool lost = false;
ErrorHandler previous = nullptr;
Sync sync = nullptr;

// Errors about the watched window mean that it is gone (the program makes
// no request that could be wrong otherwise); once it is gone, the requests
// SDL still sends for it while tearing it down fail too. Everything else
// goes to the handler that was there before (SDL's, which ends the program).
int onError(Display* connection, XErrorEvent* error) {
    const bool aboutWindow = watched && error->resourceid == watched;
    const bool afterLoss = lost && (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (aboutWindow || afterLoss) {
        lost = true;
        return 0;
    }
    return previous ? previous(connection, error) : 0;
}

}  // namespace

void layerWatchX11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL loads Xlib itself; its handler is set through the copy SDL loaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    auto* setHandler = xlib ? reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")) : nullptr;
    sync = xlib ? reinterpret_cast<Sync>(dlsym(xlib, "XSync")) : nullptr;
    if (xlib) dlclose(xlib);  // SDL still holds it
    if (!setHandler) return;
    const ErrorHandler before = setHandler(onError);
    if (before != onError) previous = before;
    display = info.info.x11.display;
    watched = info.info.x11.window;
    lost = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void layerForgetX11Window() {
    // The errors SDL's last requests on a lost window draw come back later;
    // SDL puts Xlib's own handler back before it closes the connection, so
    // they are collected now, while this handler still takes them.
    if (display && sync) sync(display, 0);
    display = nullptr;
    watched = 0;
    lost = false;
}

bool layerX11WindowLost(const SDL_Event* event) {
    if (event && event->type == SDL_SYSWMEVENT && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && watched && x.xdestroywindow.window == watched) lost = true;
    }
    return lost;
}

#else

void layerWatchX11Window(SDL_Window*) {}
void layerForgetX11Window() {}
bool layerX11WindowLost(const SDL_Event*) { return false; }

#endif
