// The window's X11 side (layer_x11.cpp), for the window.
#pragma once
#include <SDL.h>

// Watching a new SDL window makes an
// outside destruction of it no longer end the process; lost tells, from an
// event of SDL's (or none), whether it has been destroyed under us. Forget
// comes after the SDL window is destroyed.
void x11WatchWindow(SDL_Window* window);
void x11ForgetWindow();
bool x11WindowLost(const SDL_Event* event);
// False only on an X server known to run no window manager.
bool x11WindowManagerRuns(SDL_Window* window);

// The X connection itself (layer_x11.cpp): once lost, the process ends at
// once through endingWithoutDisplay instead of Xlib's exit, whose exit
// handlers would wait on the dead connection.
void x11WatchConnection();
