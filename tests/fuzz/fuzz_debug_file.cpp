// Fuzz target: any text read as ld65's debug file, as vopframes reads the
// one beside a game. Nothing may crash, leak, hang or touch memory it does
// not own; a refusal names the file (and the line at fault), and a file that
// is read agrees with itself: each name gives its symbol's value, each
// address's label has that address as its value and each address's line has
// a span over that address. The input's bytes are checked as the image too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/debug/debug_file.h"

namespace {

constexpr uint32_t kAddresses = 0x10000;
// Lines with more spans than this are not walked for each address.
constexpr size_t kSpansWalked = 16;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "fuzz_debug_file: %s: %.*s\n", what, int(detail.size()), detail.data());
    std::abort();
}

bool covers(const DebugInfo& info, const DebugLine& line, uint32_t address) {
    for (const uint32_t s : line.spans) {
        const DebugSpan& span = info.spans[s];
        const uint64_t from = uint64_t(info.segments[span.segment].start) + span.start;
        if (address >= from && address < from + span.size) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DebugInfo info;
    std::string error;
    if (!debugFileParse(text, "fuzz.dbg", info, error)) {
        if (error.rfind("fuzz.dbg:", 0) != 0) fail("an error that does not name the file", error);
        return 0;
    }
    if (info.labelAt.size() != kAddresses || info.lineAt.size() != kAddresses) fail("tables not of 64 KiB", "");

    for (const uint32_t i : info.byName) {
        const DebugSymbol& symbol = info.symbols[i];
        uint16_t address = 0;
        std::string why;
        if (debugLabelAddress(info, symbol.name, address, why)) {
            if (address != symbol.value) fail("a name gives another address", symbol.name);
        } else if (symbol.value < kAddresses && why.find("more than one address") == std::string::npos) {
            fail("a name that is not found", symbol.name + ": " + why);
        }
    }
    for (uint32_t a = 0; a < kAddresses; ++a) {
        if (!debugLabelAt(info, uint16_t(a)).empty() && info.symbols[info.labelAt[a]].value != a)
            fail("a label at another address", debugLabelAt(info, uint16_t(a)));
        const DebugLine* line = debugSourceAt(info, uint16_t(a));
        if (!line) continue;
        if (line->spans.size() <= kSpansWalked && !covers(info, *line, a))
            fail("a line at an address it does not cover", debugSourceText(info, *line));
    }

    // A name a letter off, and one past the longest suggested.
    if (!info.byName.empty()) {
        std::string near = info.symbols[info.byName[info.byName.size() / 2]].name;
        near.back() = near.back() == 'x' ? 'y' : 'x';
        for (const std::string& name : debugNearestNames(info, near))
            if (name.empty()) fail("an empty suggestion", near);
        uint16_t address = 0;
        debugLabelAddress(info, near + "+0x10", address, error);
    }
    debugNearestNames(info, std::string(200, 'a'));
    debugCheckImage(info, data, size, "fuzz.nes");
    // The lines' spans walked over the same bytes, with lengths of every kind.
    uint8_t operandBytes[256];
    for (int op = 0; op < 256; ++op) operandBytes[op] = op % 7 == 2 ? kDebugUnknownOpcode : uint8_t(op % 3);
    debugCheckImage(info, data, size, "fuzz.nes", operandBytes);
    return 0;
}
