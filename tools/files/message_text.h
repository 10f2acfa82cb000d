// Text from outside (a script's words, command-line arguments) as the frame
// tool's messages show it: a script may come from anywhere, and its bytes
// must neither move nor retitle the terminal the message lands on.
#pragma once
#include <string>
#include <string_view>

// The most characters of the text a message shows.
constexpr size_t kMessageTextLimit = 60;

// In single quotes, with control bytes, DEL and bytes past ASCII as \xHH and
// a backslash as \\, cut after kMessageTextLimit characters with "..."
// after the cut: 'jump', '\x1b]0;title\x07', 'xxxx...'.
std::string messageQuoted(std::string_view text);
// The same escapes, whole and without the quotes: for text that is the
// message itself (a test's name, a failure, a script error).
std::string messageEscaped(std::string_view text);
