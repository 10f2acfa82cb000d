// The window's X11 side, for the window.
#pragma once
#include <SDL.h>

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
