// The window's X11 side: noticing that someone else destroyed it. A window
// manager that crashes, or a tool such as xdotool windowclose, can destroy
// the window under SDL; SDL 2.26 has no event for that, and the X errors that
// its next requests on the window draw end the process through Xlib's
// default handler. Here the window's DestroyNotify, or an error naming the
// window, marks it lost; the layer then destroys it the program's own way.
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/layer_ending.h"
#include "platform/layer_x11.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using IoErrorHandler = int (*)(Display*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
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

// Xlib calls this once the connection is broken (the server gone, or our
// client killed by xkill or xdotool windowkill); it must not return.
int onConnectionLost(Display*) { endingWithoutDisplay("the connection to the display was lost", 1); }

}  // namespace

void x11WatchConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    auto* setHandler = xlib ? reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler")) : nullptr;
    if (setHandler) setHandler(onConnectionLost);
    if (xlib) dlclose(xlib);  // SDL still holds it
}

void x11WatchWindow(SDL_Window* window) {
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

void x11ForgetWindow() {
    // The errors SDL's last requests on a lost window draw come back later;
    // SDL puts Xlib's own handler back before it closes the connection, so
    // they are collected now, while this handler still takes them.
    if (display && sync) sync(display, 0);
    display = nullptr;
    watched = 0;
    lost = false;
}

bool x11WindowLost(const SDL_Event* event) {
    if (event && event->type == SDL_SYSWMEVENT && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && watched && x.xdestroywindow.window == watched) lost = true;
    }
    return lost;
}

// A window manager that follows the desktop conventions names its check
// window on the root window; without one nothing answers a full-screen
// request (and SDL waits a tenth of a second for an answer).
bool x11WindowManagerRuns(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    using InternAtom = Atom (*)(Display*, const char*, int);
    using RootWindowOf = Window (*)(Display*);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                                unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return true;
    auto* internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    auto* rootWindow = reinterpret_cast<RootWindowOf>(dlsym(xlib, "XDefaultRootWindow"));
    auto* getProperty = reinterpret_cast<GetProperty>(dlsym(xlib, "XGetWindowProperty"));
    auto* xfree = reinterpret_cast<Free>(dlsym(xlib, "XFree"));
    dlclose(xlib);  // SDL still holds it
    if (!internAtom || !rootWindow || !getProperty || !xfree) return true;
    Display* connection = info.info.x11.display;
    const Atom check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK", 1);
    if (check == None) return false;  // never named: no such window manager ever ran here
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool named = getProperty(connection, rootWindow(connection), check, 0, 1, 0, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) xfree(data);
    return named;
}

#else

void x11WatchConnection() {}
void x11WatchWindow(SDL_Window*) {}
void x11ForgetWindow() {}
bool x11WindowLost(const SDL_Event*) { return false; }
bool x11WindowManagerRuns(SDL_Window*) { return true; }

#endif
