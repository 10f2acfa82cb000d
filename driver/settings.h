// The settings record, kept byte for byte as the 60-byte "vop.ini" in the
// current directory. All zero gives the defaults.
#pragma once
#include <cstdint>

struct Settings {
    uint32_t pad1Device;  // index into the input-device list
    uint32_t pad2Device;
    uint32_t flipping;
    uint32_t hardwareFill;
    uint32_t videoMode;  // 0 FullScreen Vsync, 1 Non-Vsync, 2 Windowed x1, 3 x2
    uint32_t noVsync;
    int32_t windowScale;
    uint8_t reserved[32];  // not interpreted; written back as read
};
static_assert(sizeof(Settings) == 60, "vop.ini holds exactly 60 bytes");

constexpr const char* kSettingsFile = "vop.ini";

extern Settings settings;

// A missing file leaves the record as it is (all zero at start); a short
// file fills only the bytes it has.
void loadSettings();
// Writes through a temporary file "vop.ini.tmp" renamed over "vop.ini", so
// a failed or interrupted write (a kill, a power loss) never leaves a damaged
// file behind. A "vop.ini" that may not be written (no write permission, a
// symbolic link, not a regular file) is left as it is; one with a second
// name or another owner is written in place. Silent on failure. Saves on
// several threads go one at a time.
void saveSettings();
// The same, for a process about to end: no save starts after it.
void saveSettingsLast();
