// The window's X11 side, for the window.
#pragma once
#include <SDL.h>  // SDL's configuration: SDL_VIDEO_DRIVER_X11 where it has X11

#if defined(SDL_VIDEO_DRIVER_X11)
// A watched window destroyed from outside no longer ends the process; lost
// tells, from an event of SDL's (or none), whether that happened.
void x11WatchWindow(SDL_Window* window);
void x11ForgetWindow();
bool x11WindowLost(const SDL_Event* event);
// False only on an X server known to run no window manager.
bool x11WindowManagerRuns(SDL_Window* window);

// A lost connection ends the process through endingWithoutDisplay, not
// Xlib's exit, whose exit handlers would wait on it.
void x11WatchConnection();
#else
// Without X11 no one else can destroy the window, and a window manager is
// taken to run.
inline void x11WatchWindow(SDL_Window*) {}
inline void x11ForgetWindow() {}
inline bool x11WindowLost(const SDL_Event*) { return false; }
inline bool x11WindowManagerRuns(SDL_Window*) { return true; }
inline void x11WatchConnection() {}
#endif
