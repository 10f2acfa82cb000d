// The pages' check of an image before the machine sees it: the machine's own
// reading of the header (memory/ines_header.h), built into both modules so
// that the pages, the frame tool and the loader read it alike.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "memory/ines_header.h"

namespace {

std::string fault;  // the last verdict's text, held for the page to read

}  // namespace

extern "C" {

// bytes: the first 16 of an image of size bytes (fewer when it is shorter).
// "" when the board takes it, else the end of a sentence that begins with
// the file's name. With characterRam, as on the console's machine.
EMSCRIPTEN_KEEPALIVE const char* imageFault(const uint8_t* bytes, uint32_t size, int characterRam) {
    fault = inesVerdict(bytes, size, characterRam != 0).fault;
    return fault.c_str();
}

// Whether they begin a whole iNES header, whatever board it asks for.
EMSCRIPTEN_KEEPALIVE int imageIsInes(const uint8_t* bytes, uint32_t size) {
    const InesHeader header = inesHeaderRead(bytes, size);
    return header.whole && header.signature ? 1 : 0;
}
}
