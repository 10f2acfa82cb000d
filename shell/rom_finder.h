// The ROM Finder: the "*.nes" names of the current directory, read once at
// start into a fixed table, shown sixteen rows at a time.
#pragma once
#include <cstdint>
#include <string_view>

#include "shell/panels.h"

constexpr int32_t kRomSlots = 3000;
constexpr int32_t kRomSlotSize = 100;

// A name is NUL-terminated from the start of its slot; the rest keeps its
// blanks. Filled with blanks at start-up, before the window exists.
extern char romList[kRomSlots][kRomSlotSize];
extern int32_t romListLast;  // index of the last slot that got a name; 0 with one or none
extern int32_t romListTop;   // the slot in the first row
extern int32_t romSelected;  // may name a free slot
extern int32_t scrollUpHeld;
extern int32_t scrollDownHeld;

void clearRomList();
void scanRomDirectory();
void romFinderPaint(Panel* panel);
void romFinderClick(Panel* panel, int32_t x, int32_t y);
void scrollStep();
void scrollListUp();
void scrollListDown();
// The name of slot romSelected: its bytes up to the first NUL, at most the
// slot's 100; empty for a selection past the table.
std::string_view selectedRomName();
