// The calls into the layer that the tests watch. The program (and the layer
// between its own files) makes them through this table, which holds the
// layer's functions unless the test support puts a watcher in front of one;
// a watcher must have the call's own type, so a changed signature fails the
// build instead of slipping past the watch.
#pragma once
#include <cstdint>

#include "platform/layer_sound.h"
#include "platform/layer_surfaces.h"

struct LayerCalls {
    bool (*surfacesOpen)();
    void (*surfacesClose)();
    void (*surfacesReset)();
    void (*surfacesSetMode)(int32_t width, int32_t height, int32_t bits);
    bool (*surfacesFlip)(Surface primary, bool waitVblank);
    void (*setFullScreen)(bool fullScreen);
    SoundBuffer (*soundCreatePrimary)(SoundDevice device);
    int32_t (*soundSetFormat)(SoundBuffer primary, const WAVEFORMATEX& format);
    SoundBuffer (*soundCreateBuffer)(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format);
    void (*soundReleaseBuffer)(SoundBuffer buffer);
};
extern LayerCalls layerCalls;
