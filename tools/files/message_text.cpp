#include "tools/files/message_text.h"

namespace {

// The text escaped up to limit characters; done is the count of bytes taken.
std::string escaped(std::string_view text, size_t limit, size_t& done) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    size_t characters = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = c >= 0x20 && c < 0x7F && c != '\\';
        const size_t width = plain ? 1 : c == '\\' ? 2 : 4;
        // An escape is never cut in two.
        if (characters + width > limit) break;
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
    done = i;
    return shown;
}

}  // namespace

std::string messageQuoted(std::string_view text) {
    size_t done = 0;
    std::string shown(1, '\'');
    shown += escaped(text, kMessageTextLimit, done);
    if (done < text.size()) shown += "...";
    shown.push_back('\'');
    return shown;
}

std::string messageEscaped(std::string_view text) {
    size_t done = 0;
    return escaped(text, std::string::npos, done);
}
