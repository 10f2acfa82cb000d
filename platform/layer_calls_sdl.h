// The SDL calls the tests watch, made through this table in the same way as
// the layer's own (see layer_calls.h).
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>

struct LayerSdlCalls {
    int (*getDesktopDisplayMode)(int displayIndex, SDL_DisplayMode* mode);
    int (*initSubSystem)(Uint32 flags);
    SDL_AudioDeviceID (*openAudioDevice)(const char* device, int capture, const SDL_AudioSpec* wanted,
                                         SDL_AudioSpec* obtained, int allowedChanges);
    TTF_Font* (*openFont)(const char* file, int pointSize);
};
extern LayerSdlCalls layerSdlCalls;
