// The display modes: two full-screen, two windowed. A set-up creates the
// frame surface the renderers draw into, installs the routine set for its
// depth and makes the window display the frameDisplay.
#pragma once
#include <cstdint>

constexpr uint16_t DDSCL_NORMAL = 8;
constexpr uint16_t DDSCL_FULLSCREEN = 1;
constexpr uint16_t DDSCL_EXCLUSIVE = 0x10;

extern uint16_t coopLevel;  // DDSCL_NORMAL in a window; keeps its value through videoShutdown
extern uint16_t displayWidth;
extern uint16_t displayHeight;

void videoInit();
void videoShutdown();
void videoToggle();
// Depth 8 only: the 256-entry palette onto the primary surface.
void loadHardwarePalette();
