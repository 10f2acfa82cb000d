// The watched calls' tables, filled with the real functions before any code
// runs (constant initialisation), so a watcher put in at start sees every call.
#include "platform/layer_calls.h"

#include "platform/layer_calls_sdl.h"
#include "platform/layer_surfaces_sdl.h"

LayerCalls layerCalls = {
    surfacesOpen,
    surfacesClose,
    surfacesReset,
    surfacesSetMode,
    surfacesFlip,
    platformSetFullScreen,
    platformSoundCreatePrimary,
    platformSoundSetFormat,
    platformSoundCreateBuffer,
    platformSoundReleaseBuffer,
};

LayerSdlCalls layerSdlCalls = {
    SDL_GetDesktopDisplayMode,
    SDL_InitSubSystem,
    SDL_OpenAudioDevice,
    TTF_OpenFont,
};
