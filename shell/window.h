// The shell window: its procedure, the drawing targets of the logo and the
// panels, and the menu bar's content.
#pragma once
#include <cstdint>

#include "platform/layer_canvas.h"
#include "platform/layer_window.h"
#include "vop_version.h"

extern WindowHandle mainWindow;
extern CanvasTarget windowDC;
extern CanvasTarget logoDC;
extern CanvasTarget fileDC;
extern CanvasTarget composeTarget;  // 512 x 366: logo and panels are composed here

constexpr const char* kWindowTitle = "VopNES v." VOP_VERSION " (Public Alpha) *Vop* *Vop* *Vop*";
constexpr int32_t kShellX = 30;
constexpr int32_t kShellY = 30;
constexpr int32_t kShellWidth = 512;
constexpr int32_t kShellHeight = 412;
constexpr int32_t kComposeWidth = 512;
constexpr int32_t kComposeHeight = 366;

// Menu command ids.
constexpr uint16_t kCmdExit = 40003;
constexpr uint16_t kCmdReset = 40004;
constexpr uint16_t kCmdRun = 40005;
constexpr uint16_t kCmdDebug = 40006;
constexpr uint16_t kCmdInput = 40010;
constexpr uint16_t kCmdAbout = 40011;
constexpr uint16_t kCmdStop = 40012;
constexpr uint16_t kCmdHelp = 40013;
constexpr uint16_t kCmdRomFinder = 40014;
constexpr uint16_t kCmdVideo = 40015;
constexpr uint16_t kCmdReadMe = 40016;
constexpr uint16_t kCmdOptions = 40017;
constexpr uint16_t kCmdComplaint = 40018;
constexpr uint16_t kCmdBlank = 40019;
constexpr uint16_t kCmdSound = 65535;

// The menu bar, as the window is created with it (the layer tests use it too).
constexpr int32_t kShellMenuPopups = 4;
extern const MenuPopup shellMenu[kShellMenuPopups];

intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Registers nothing (the layer has no classes) and creates the shell window
// at (30, 30), 512 x 412; WM_CREATE runs inside. showCommand travels to it.
WindowHandle createMainWindow(int32_t showCommand);
