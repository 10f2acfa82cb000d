// The in-window panels: records with a rectangle and routines, kept on a
// stack whose top is drawn last and clicked first. Every change is drawn by
// composing the logo and all panels again in the compose target and copying it
// to the window.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/layer_canvas.h"

struct Panel;
using PanelPaintRoutine = void (*)(Panel* panel);
// -1 the panel was closed (and freed), 1 the point is inside, 0 outside.
using PanelClickRoutine = int32_t (*)(Panel* panel, int32_t x, int32_t y);
using PanelContentClickRoutine = void (*)(Panel* panel, int32_t x, int32_t y);
using PanelCloseRoutine = void (*)(Panel* panel);

struct Panel {
    int32_t x, y;                           // top-left corner in back-buffer pixels
    int32_t width, height;                  // the frame covers x to x + width, y to y + height inclusive
    PanelPaintRoutine paint;                // always paintFrame
    PanelClickRoutine click;                // always clickFrame
    PanelContentClickRoutine clickContent;  // the panel type's handler
    PanelCloseRoutine onClose;              // removePanel
    PanelPaintRoutine paintContent;         // the panel type's painter, or null
    CanvasTarget dc;                        // the compose target
};

struct PanelNode {
    Panel* panel;
    PanelNode* next;  // the node below
};

extern PanelNode* panelStack;  // the top node; null when no panel is open
extern int32_t dragActive;
extern int32_t lastMouseX;
extern int32_t lastMouseY;

// Panel colours.
constexpr uint32_t kPanelGrey = canvasRgb(180, 180, 180);
constexpr uint32_t kHighlightBlue = canvasRgb(0, 0, 255);

// Starts the panel system for a new window: empties the stack (freeing what
// is open), clears the drag state and forgets the buttons picture, whose
// drawing target the platform layer frees together with the window.
void panelInit();

void openPanel(int32_t x, int32_t y, int32_t width, int32_t height, PanelPaintRoutine paintContent,
               PanelContentClickRoutine clickContent);
void paintFrame(Panel* panel);
int32_t clickFrame(Panel* panel, int32_t x, int32_t y);
void removePanel(Panel* panel);
void dispatchClick(int32_t x, int32_t y);
void paintPanels();
void composeScreen();
void panelMouseDown(int32_t x, int32_t y, int32_t doubleClick);
void panelMouseUp();
void panelMouseMove(int32_t x, int32_t y);
void panelPaint();
// The message panels' click handler: does nothing.
void noClick(Panel* panel, int32_t x, int32_t y);

// Text in a panel, at (dx, dy) from its corner, on the given background.
void panelText(Panel* panel, int32_t dx, int32_t dy, std::string_view text, uint32_t background);
