// What tests look at beyond the program's own calls, kept out of the
// program: where the menu sits, the picture as presented, the SDL window to
// address pushed events to, a desktop depth of their choosing, the display
// calls the program made and the sound device's state; with it, what the
// layer's files offer each other. The calls it watches reach it through the
// layer's tables (platform/layer_calls.h). Run with SDL_VIDEODRIVER=dummy.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/layer_sound.h"
#include "platform/layer_surfaces_sdl.h"
#include "platform/layer_window_sdl.h"

// SDL's id of the window (the windowID of pushed events); 0 without one.
uint32_t platformSdlWindowId();
// Client coordinates: the menu bar lies above the client area, at negative y.
// False for an index out of range. An item's rectangle is where it shows
// while its popup is open.
bool platformMenuTitleRect(int32_t popup, PlatformRect* rect);
bool platformMenuItemRect(int32_t popup, int32_t item, PlatformRect* rect);
int32_t platformMenuOpenPopup();  // -1 when none is open
// The pixel as the renderer shows it once the picture is presented, 0xRRGGBB,
// in the SDL window's own coordinates (the menu bar at the top; in full
// screen the whole display). 0xFFFFFFFF outside.
uint32_t platformPresentedPixel(int32_t x, int32_t y);
// The popup that does not fit in the window shows in a window of its own:
// its SDL id (0 while there is none) and its pixels as presented.
uint32_t platformPopupWindowId();
uint32_t platformPopupWindowPixel(int32_t x, int32_t y);
// 0 gives back the real desktop's depth; the layer's next start does too.
void surfacesSetDesktopDepthForTests(uint16_t depth);

// The display calls that the desktop cannot follow, as they were made.
enum class SurfacesCall : uint8_t { open, close, fullScreen, setMode, flip };
struct DisplayRecord {
    SurfacesCall call;
    int32_t a;  // fullScreen: 1 on, 0 off; setMode: width; flip: 1 when waiting for the blank
    int32_t b;  // setMode: height
    int32_t c;  // setMode: bits
    bool operator==(const DisplayRecord&) const = default;
};
const std::vector<DisplayRecord>& surfacesRecords();
void surfacesClearRecords();

// The primary buffer held (there is at most one) and the secondary buffers.
struct SoundOutputInfo {
    bool open;             // a primary buffer is held
    bool silent;           // it is the stand-in, not an SDL output
    bool playing;          // its SDL output is running (never)
    uint32_t opens;        // SDL outputs opened since SDL's audio started
    WAVEFORMATEX format;   // the primary buffer's, as last set
    const char* driver;    // SDL's name of the driver in use; "" when none
    int32_t buffers;       // secondary buffers held
    uint32_t bufferBytes;  // their sizes added up
};
SoundOutputInfo platformSoundOutputInfo();
// While set, no primary buffer is made, not even the silent one.
void platformSoundRefuseOutputsForTests(bool refuse);
