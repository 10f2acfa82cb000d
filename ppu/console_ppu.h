// The console's PPU as the CPU sees it: its registers at $2000-$3FFF, its
// internal v, t, fine x and w, the vertical blank's flag and NMI, the read
// buffer, OAM and the palette as the console has them, and the I/O latch.
// It runs on the console core's clock: 3 dots a CPU cycle, 341 dots a line,
// 262 lines, the pre-render line (261) one dot shorter on odd frames while
// rendering is on. It is worked out lazily: each register access first
// brings the PPU up to the access's dot, the picture's dots with it
// (ppu/console_picture.h draws them as the console does).
//
// Time: the access in the CPU cycle numbered C (consoleCpuCycleCount() in a
// handler) is at dot 3 * (C - 1) of the PPU's clock, and sees every change
// of that dot and before it; between runs the PPU stands at dot 3 * C. A
// frame counts from the pre-render line's dot 0 to the end of line 260.
// The PPU keeps control, mask, status and the OAM address in ppu.ppuRegs[0]
// to [3], the read buffer, OAM, name tables and palette in `ppu`; the rest is
// ConsolePpuState.
#pragma once
#include <cstdint>

#include "memory/memory_map.h"
#include "ppu/ppu.h"

// The pre-render line; rendering is on when either layer is shown.
constexpr int32_t kConsolePreRender = 261;
constexpr uint8_t kMaskRendering = kMaskBackground | kMaskSprites;

// Power-on: at the top of the picture (line 0, dot 0) of an even frame, at
// the start of the CPU's next run (call it after consoleCpuPowerOn); control,
// mask, status, OAM address, t, x, w, the read buffer and the latch 0, OAM,
// name tables and palette zeroed; writes to $2000/$2001/$2005/$2006 ignored
// until the pre-render line's dot 1.
void consolePpuPowerOn();
// Reset (the front-loading console resets its PPU with the CPU): back to the
// top of the picture, control, mask, t, x, w and the read buffer cleared, the
// same window of ignored writes; v, status, the OAM address and the memories
// stay.
void consolePpuReset();
// Map handlers for $2000-$3FFF (mirrored every 8), shaped as ppuReadRegister
// and ppuWriteRegister. They raise and withdraw the vertical blank's NMI
// through consoleCpuNmiAt / consoleCpuNmiCancel.
uint8_t consolePpuReadRegister(uint16_t address, const ReadRange* row = nullptr);
void consolePpuWriteRegister(uint16_t address, uint8_t value, const WriteRange* row = nullptr);
// The byte a read would give now, with none of its effects (no flag cleared,
// no address moved, no buffer or latch refilled, no NMI line touched).
uint8_t consolePpuPeekRegister(uint16_t address, const ReadRange* row = nullptr);
// Character memory: RAM (writable through $2007) when the cartridge has none
// in its file; ROM (writes dropped) otherwise, the default. Power-on keeps
// the choice, so it may be made when the cartridge is loaded.
void consolePpuSetChrRam(bool ram);
// Between runs: the budget, counted from the next run's time base
// (consoleCpuCycleCount() - consoleCpuCarry()), that ends the run at the
// first CPU cycle boundary at or after the end of the current frame (line
// 260). Also schedules the vertical blank's NMI edge for the run when $2000
// enables it (each register access arms the next frame's as well).
uint32_t consolePpuCyclesToFrameEnd();
// After the frame's run: the PPU brought up to now, the frame's picture put
// into the frame surface and shown, and the frame counted.
void consolePpuFrameDone();

// Where the PPU stands: between runs, or at the current access in a handler.
struct ConsolePpuPosition {
    int32_t line;  // 0-239 visible, 240 post-render, 241-260 vertical blank, 261 pre-render
    int32_t dot;   // 0-340
    uint8_t oddFrame;
};
ConsolePpuPosition consolePpuPosition();

// The PPU's own state beyond PpuState, for snapshots and state files. Dots
// are absolute on the PPU's clock (3 * consoleCpuCycleCount(), see above).
struct ConsolePpuState {
    int64_t frameStart;   // the current frame's pre-render line, dot 0
    int64_t done;         // every dot before this one has been run
    int64_t sprite0Dot;   // this frame's sprite-0 hit, INT64_MIN for none
    int64_t overflowDot;  // this frame's sprite overflow, INT64_MIN for none
    int64_t latchSet[8];  // when each bit of the I/O latch was last driven to 1
    uint64_t frames;      // frames drawn since power-on
    uint16_t v;           // the VRAM address, 15 bits
    uint16_t t;           // the temporary address, 15 bits
    uint8_t x;            // fine X
    uint8_t w;            // the $2005/$2006 write toggle
    uint8_t latch;        // the I/O latch, before its decay
    uint8_t oddFrame;
    uint8_t skipped;           // this frame's pre-render line lost its last dot
    uint8_t resetting;         // writes to $2000/$2001/$2005/$2006 ignored
    uint8_t vblankSuppressed;  // a $2002 read just before the flag: none this frame
    uint8_t chrRam;
    // As rendering began this frame (line 0, dot 0): no longer drawn from,
    // kept so that the state's layout and its files stay as they were.
    uint8_t frameControl;  // with the name table bits from t
    uint8_t frameMask;
    uint8_t frameScrollX;  // coarse X from t, then fine x
    uint8_t frameScrollY;  // coarse Y and fine Y from t
};
void consolePpuGetState(ConsolePpuState* out);
void consolePpuSetState(const ConsolePpuState* state);
