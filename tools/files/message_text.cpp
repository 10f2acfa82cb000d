#include "tools/files/message_text.h"

std::string messageQuoted(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown(1, '\'');
    size_t characters = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = c >= 0x20 && c < 0x7F && c != '\\';
        const size_t width = plain ? 1 : c == '\\' ? 2 : 4;
        // An escape is never cut in two.
        if (characters + width > kMessageTextLimit) break;
        characters += width;
        if (plain) {
            shown.push_back(char(c));
        } else if (c == '\\') {
            shown += "\\\\";
        } else {
            shown += "\\x";
            shown.push_back(kHex[c >> 4]);
            shown.push_back(kHex[c & 15]);
        }
    }
    if (i < text.size()) shown += "...";
    shown.push_back('\'');
    return shown;
}
