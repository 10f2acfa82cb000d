// Input Config and Video Config: the panels that change the settings record.
// The choices take effect when the next session starts.
#pragma once
#include <cstdint>

#include "shell/panels.h"

// Opened as 190 x 250.
void inputConfigPaint(Panel* panel);
void inputConfigClick(Panel* panel, int32_t x, int32_t y);
// Opened as 160 x 145.
void videoConfigPaint(Panel* panel);
void videoConfigClick(Panel* panel, int32_t x, int32_t y);
