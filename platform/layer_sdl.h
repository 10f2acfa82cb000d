// Shared between the layer's own files only: it brings in SDL. Nothing
// outside platform/ includes it.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string_view>

#include "platform/layer_window.h"

// The layer's pictures are SDL surfaces of 0xRRGGBB pixels
// (SDL_PIXELFORMAT_RGB888, whose top byte means nothing): the window's
// client area, the drawing targets and the menu bar are drawn into them with
// SDL's own fills and copies.
constexpr uint32_t kLayerFormat = SDL_PIXELFORMAT_RGB888;
struct PixelView {
    SDL_Surface* surface;  // null: nothing to draw into
    int32_t width;
    int32_t height;
};

// The window (layer_window.cpp).
PlatformPoint layerClientOrigin();
int32_t layerContentWidth();  // the SDL window's content: menu bar and client area
int32_t layerContentHeight();
void layerSetFullScreen(bool fullScreen);
SDL_Window* layerSdlWindow();  // null when there is none

// The window's X11 side (layer_x11.cpp). Watching a new SDL window makes an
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

// Ending without the display (layer_ending.cpp). Start installs the handlers
// of SIGHUP, SIGINT and SIGTERM (SDL's are kept off) and the watch that ends
// the process when the close a signal asked for is stuck on the display;
// stop, at the end of the layer's shutdown, puts the old handlers back.
// Requested is true once for each signal, when the program should be sent
// the close. End runs the rescue, says why on stderr and exits with the code
// without the exit handlers; it never returns.
void layerEndingStart();
void layerEndingStop();
bool layerEndingRequested();
[[noreturn]] void layerEndWithoutDisplay(const char* why, int exitCode);

// The window's activation: 0 while the window is hidden, gone or without
// the input focus; otherwise a number that changes every time it becomes
// active again, so that a device can tell a focus lost and regained.
uint32_t layerWindowActivation(WindowHandle window);

// Input devices (layer_input.cpp): the key array follows each key message as the
// program takes it from the queue. 0 is no key the ports read.
void layerInputKey(uint8_t keyCode, bool down);
void layerInputShutdown();

// The sound device (layer_audio.cpp).
void layerAudioShutdown();

// Pixels and text (layer_canvas.cpp).
void layerFontOpen();
void layerFontClose();
void layerFreeTargets();
void layerFill(const PixelView& view, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
int32_t layerTextWidth(std::string_view text);
int32_t layerFontAscent();
// Opaque text in a cell of kCanvasLineHeight rows; returns its width.
int32_t layerText(const PixelView& view, int32_t x, int32_t y, std::string_view text, uint32_t colour,
                  uint32_t background);

// Display surfaces (layer_display.cpp).
void layerDisplayReset();
// True while the full screen shows a picture of its own: once something has
// been copied, filled or flipped into the full-screen primary. Until then
// (F2 while no game runs) the full screen shows the window's content.
bool layerScreenShown();
// The full-screen primary's front picture in kLayerFormat; null without one.
SDL_Surface* layerScreenPicture();
PlatformPoint layerScreenSize();

// The menu bar (layer_menu.cpp), in the SDL window's content coordinates.
void menuSetBar(const MenuPopup* popups, int32_t count);
int32_t menuOpenPopup();
void menuOpen(int32_t popup);  // -1 closes
int32_t menuTitleAt(int32_t x, int32_t y);
bool menuPopupContains(int32_t x, int32_t y);
int32_t menuItemAt(int32_t x, int32_t y);  // in the open popup, -1 elsewhere
// The id of an item that can be chosen; -1 for separators and grayed items.
int32_t menuItemCommand(int32_t popup, int32_t item);
void menuHover(int32_t x, int32_t y);
bool menuTitleRect(int32_t popup, PlatformRect* rect);
bool menuItemRect(int32_t popup, int32_t item, PlatformRect* rect);
// Draws the bar, and the open popup when it fits in the window.
void menuPaint(const PixelView& content);
// Shows the open popup that does not fit in the window in its own window,
// and closes that window when no such popup is open.
void menuPresentPopupWindow();
uint32_t menuPopupWindowId();  // 0 without one
PlatformPoint menuPopupWindowOrigin();  // its top-left corner in content coordinates
// Keys, as virtual-key codes. With Alt, a letter opens the popup whose title
// underlines it (or, where none does, begins with it) with its first item
// highlighted; true when one opened.
bool menuAltLetter(uint32_t vk);
// A key pressed while a popup is open: Esc closes it, Up and Down move the
// highlight, Left and Right go to the next popup, Enter and the letters
// choose. The command chosen, -1 for none.
int32_t menuKey(uint32_t vk, bool alt);
