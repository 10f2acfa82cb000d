// The message panels: a title and a few fixed lines each, no click handling
// (they are opened with noClick).
#pragma once

#include "shell/panels.h"

// About, Help, ReadMe and Options are opened as 160 x 135, the complaint
// panel as 160 x 115.
void aboutPaint(Panel* panel);
void helpPaint(Panel* panel);
void readMePaint(Panel* panel);
void optionsPaint(Panel* panel);
void complaintPaint(Panel* panel);
