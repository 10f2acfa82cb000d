#include "tools/number_text.h"

#include <charconv>

NumberResult parseNumber(std::string_view text, uint32_t max, uint32_t& out, bool dollar) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    } else if (dollar && text.size() > 1 && text[0] == '$') {
        text.remove_prefix(1);
        base = 16;
    }
    if (text.empty()) return kNumberBad;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (end != text.data() + text.size() || ec == std::errc::invalid_argument) return kNumberBad;
    if (ec == std::errc::result_out_of_range || value > max) return kNumberTooLarge;
    out = uint32_t(value);
    return kNumberOk;
}
