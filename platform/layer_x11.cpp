// The window's X11 side: noticing that someone else destroyed it. A window
// manager that crashes, or a tool such as xdotool windowclose, can destroy
// the window under SDL; SDL 2.26 has no event for that, and the X errors that
// its next requests on the window draw end the process through Xlib's
// default handler. Here the window's DestroyNotify, or an error naming the
// window, marks it lost; the layer then destroys it the program's own way.
#include <SDL_syswm.h>

#include <cstring>

#include "platform/layer_ending_sdl.h"
#include "platform/layer_x11.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window watched; x11ForgetWindow resets it.
struct {
    Display* display;
    Window watched;  // the window's X id
    bool lost;
} x11{};
XErrorHandler previous = nullptr;  // outlives the window: see x11WatchWindow

// Errors about the watched window mean that it is gone (the program makes
// no request that could be wrong otherwise); once it is gone, the requests
// SDL still sends for it while tearing it down fail too. Everything else
// goes to the handler that was there before (SDL's, which ends the program).
int onError(Display* connection, XErrorEvent* error) {
    const bool aboutWindow = x11.watched && error->resourceid == x11.watched;
    const bool afterLoss = x11.lost && (error->error_code == BadWindow || error->error_code == BadDrawable);
    if (aboutWindow || afterLoss) {
        x11.lost = true;
        return 0;
    }
    return previous ? previous(connection, error) : 0;
}

// Xlib calls this once the connection is broken (the server gone, or our
// client killed by xkill or xdotool windowkill); it must not return.
int onConnectionLost(Display*) { endingWithoutDisplay("the connection to the display was lost", 1); }

Display* x11Display(SDL_Window* window, Window* id = nullptr) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    if (id) *id = info.info.x11.window;
    return info.info.x11.display;
}

}  // namespace

// The program links the Xlib that SDL loads, so these handlers are SDL's
// connection's.
void x11WatchConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(onConnectionLost);
}

void x11WatchWindow(SDL_Window* window) {
    Window id = 0;
    Display* connection = x11Display(window, &id);
    if (!connection) return;
    const XErrorHandler before = XSetErrorHandler(onError);
    if (before != onError) previous = before;
    x11.display = connection;
    x11.watched = id;
    x11.lost = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void x11ForgetWindow() {
    // The errors SDL's last requests on a lost window draw come back later;
    // SDL puts Xlib's own handler back before it closes the connection, so
    // they are collected now, while this handler still takes them.
    if (x11.display) XSync(x11.display, False);
    x11 = {};
}

bool x11WindowLost(const SDL_Event* event) {
    if (event && event->type == SDL_SYSWMEVENT && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x11.watched && x.xdestroywindow.window == x11.watched) x11.lost = true;
    }
    return x11.lost;
}

// A window manager that follows the desktop conventions names its check
// window on the root window; without one nothing answers a full-screen
// request (and SDL waits a tenth of a second for an answer).
bool x11WindowManagerRuns(SDL_Window* window) {
    Display* connection = x11Display(window);
    if (!connection) return true;
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;  // never named: no such window manager ever ran here
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool named = XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return named;
}

#endif
