// vopframes' man page, from the option table and the words of --help, so
// that the two cannot tell different stories.
#pragma once
#include <string>

// The page in man(7)'s macros, of the version given.
std::string framesManPage(const std::string& version);
