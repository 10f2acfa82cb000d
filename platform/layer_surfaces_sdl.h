// What the display offers the layer's other files.
#pragma once
#include <cstdint>

#include "platform/layer_surfaces.h"

void surfacesReset();  // for the layer's end, open or not
// The depth as stored: 8, 16 or 32.
void surfacesSize(Surface surface, int32_t* width, int32_t* height, int32_t* depth);
