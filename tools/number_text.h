// Numbers as the tool's users and ld65 write them: decimal, or hexadecimal
// after "0x" or, where a dollar is allowed, "$".
#pragma once
#include <cstdint>
#include <string_view>

enum NumberResult { kNumberOk, kNumberBad, kNumberTooLarge };

// The whole text is the number, no sign and no blanks; above max it is too
// large and out keeps its value. ld65's debug file writes no "$", so where
// dollar is false a "$" is bad.
NumberResult parseNumber(std::string_view text, uint32_t max, uint32_t& out, bool dollar = true);
