// Controller input for the frame tool: which buttons each port holds in which
// frames, from --press options or from an input script, one line per range:
//
//     # the title screen
//     120-121 1:start
//     200-260 1:right,a 2:left
//
// A line is a frame (N) or a range (FIRST-LAST, frames counted from 1) and one
// or more PORT:BUTTONS, PORT 1 or 2, BUTTONS a comma list. Blank lines and
// everything from a '#' on are ignored. Lines may overlap: a button is held in
// a frame when any line holds it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Buttons as a mask, bit n for the n-th button in the ports' read order.
constexpr const char* kInputButtonNames[8] = {"a", "b", "select", "start", "up", "down", "left", "right"};

struct InputRange {
    uint32_t first = 0;
    uint32_t last = 0;
    uint8_t buttons[2] = {0, 0};  // port 1, port 2
};

using InputScript = std::vector<InputRange>;

// "N" or "FIRST-LAST", 1 <= FIRST <= LAST.
bool inputParseFrames(std::string_view text, uint32_t& first, uint32_t& last);
// "right,a": the mask, or false with the reason in error.
bool inputParseButtons(std::string_view text, uint8_t& mask, std::string& error);
// One script line. A line without a range (blank, a comment) gives true with
// hasRange false. On false the reason is in error, without the line number.
bool inputScriptParseLine(std::string_view line, InputRange& range, bool& hasRange, std::string& error);
// The whole file. On false, error names the file, and the line where one is
// at fault ("moves.txt:4: ..."); unreadable tells a file that could not be
// read from one with a line at fault.
bool inputScriptLoad(const std::string& path, InputScript& script, std::string& error, bool& unreadable);
// The buttons port (0 or 1) holds in the frame.
uint8_t inputScriptButtons(const InputScript& script, int port, uint32_t frame);
