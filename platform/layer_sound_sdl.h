// What the sound device offers the layer's other files.
#pragma once

#include "platform/layer_sound.h"

// At the layer's end: SDL's audio goes, a primary still held keeps its
// record with nothing behind it.
void platformSoundShutdown();
