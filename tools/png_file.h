// Writing a presented frame as a PNG picture.
#pragma once
#include <string>

// Writes the memory display's last presented frame as a 256 x 240 RGB PNG.
// On failure returns false and puts the reason in error.
bool writeFramePng(const std::string& path, std::string& error);
