#include "memory/ines_header.h"

#include <vector>

InesHeader inesHeaderRead(const uint8_t* bytes, size_t size) {
    uint8_t h[kInesHeaderSize];
    for (size_t i = 0; i < kInesHeaderSize; ++i) h[i] = i < size ? bytes[i] : 0xFF;
    InesHeader header{};
    header.whole = size >= kInesHeaderSize;
    header.signature = h[0] == 'N' && h[1] == 'E' && h[2] == 'S' && h[3] == 0x1A;
    header.prgBytes = h[4] * 16384u;
    header.chrBytes = h[5] * 8192u;
    header.mirroring = h[6] & 1;
    header.battery = (h[6] & 0x02) != 0;
    header.trainer = (h[6] & 0x04) != 0;
    header.nes20 = (h[7] & 0x0C) == 0x08;
    header.dirty = !header.nes20 && (h[12] | h[13] | h[14] | h[15]) != 0;
    // Old tools wrote their name over bytes 7-15: the mapper's high half is
    // only trusted where that space is clear.
    header.mapper = unsigned(h[6] >> 4) | (header.dirty ? 0u : unsigned(h[7] & 0xF0));
    return header;
}

InesVerdict inesVerdict(const uint8_t* bytes, size_t size, bool characterRam) {
    if (size == 0) return {false, false, "is empty"};
    if (size < kInesHeaderSize) return {false, false, "has no iNES header (" + std::to_string(size) + " bytes)"};
    const InesHeader h = inesHeaderRead(bytes, size);
    if (!h.signature) return {false, false, "is not an iNES cartridge image"};

    const uint32_t prg = h.prgBytes / 1024, chr = h.chrBytes / 1024;
    std::vector<std::string> faults;
    if (h.mapper != 0) faults.push_back("mapper " + std::to_string(h.mapper));
    if (prg == 0 || prg > 32) faults.push_back(std::to_string(prg) + " KiB of program ROM");
    if (chr > 8) faults.push_back(std::to_string(chr) + " KiB of character memory");
    if (h.trainer) faults.push_back("a trainer");
    std::string text;
    for (size_t i = 0; i < faults.size(); ++i)
        text += (i == 0 ? "declares " : i + 1 == faults.size() ? " and " : ", ") + faults[i];
    if (chr == 0 && !characterRam)
        text += (text.empty() ? "" : "; it ") + std::string("uses character RAM, which VopNES's machine does not have");
    // Character RAM is on the board, not in the file: no bytes are declared for it.
    const size_t declared = kInesHeaderSize + size_t(h.prgBytes) + h.chrBytes;
    if (size < declared)
        text += (text.empty() ? "" : "; it ") + std::string("is ") + std::to_string(size) +
                " bytes, shorter than the " + std::to_string(declared) + " its header declares";
    if (text.empty()) return {true, true, ""};
    text += "; VopNES runs the simplest board only (mapper 0, 16 or 32 KiB of program ROM, 8 KiB of character ROM";
    text += characterRam ? " or RAM)" : ")";
    return {true, false, text};
}
