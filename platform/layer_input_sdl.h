// What the input devices offer the layer's other files.
#pragma once

#include "platform/layer_input.h"

// At the layer's end: the devices still held lose what is behind them.
void platformInputShutdown();
