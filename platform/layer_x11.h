// The window's X11 side (layer_x11.cpp), for the window.
#pragma once
#include <SDL.h>

// Watching a new SDL window makes an
// outside destruction of it no longer end the process; lost tells, from an
// event of SDL's (or none), whether it has been destroyed under us. Forget
// comes after the SDL window is destroyed.
void layerWatchX11Window(SDL_Window* window);
void layerForgetX11Window();
bool layerX11WindowLost(const SDL_Event* event);
// False only on an X server known to run no window manager.
bool layerX11WindowManagerRuns(SDL_Window* window);

// The X connection itself (layer_x11.cpp): once lost, the process ends at
// once through layerEndWithoutDisplay instead of Xlib's exit, whose exit
// handlers would wait on the dead connection.
void layerWatchX11Connection();
