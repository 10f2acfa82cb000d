// Sessions: one run of a game, from a load and reset until emulation stops.
// The sequences are fixed lists of calls; they report nothing.
#pragma once
#include <cstdint>

extern uint8_t isRunning;
extern char imageName[101];

void startSession();
void resetSession();
void stopCommand();
void exitCommand();
void escapeSession();
