// The iNES header, the first 16 bytes of a cartridge image, read once for
// the loader, the frame tool's board and debug-file checks and the web
// pages; and the board's verdict on it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kInesHeaderSize = 16;

struct InesHeader {
    bool whole;         // the file holds all 16 bytes (missing ones read as 0xFF)
    bool signature;     // "NES" and 0x1A
    uint32_t prgBytes;  // byte 4, in 16 KiB
    uint32_t chrBytes;  // byte 5, in 8 KiB; 0 is character RAM on the board
    unsigned mapper;
    uint8_t mirroring;  // bit 0 of byte 6
    bool battery;       // bit 1 of byte 6
    bool trainer;       // bit 2 of byte 6; the loader takes a trainer's bytes as program ROM
    bool nes20;         // bits 2-3 of byte 7 are 2
    bool dirty;         // bytes 12-15 not clear in an iNES 1 header
};

// From the first bytes of an image, size the file's whole size.
InesHeader inesHeaderRead(const uint8_t* bytes, size_t size);

// What the machine makes of an image. A file that is no iNES image is
// refused everywhere; one for another board runs as the simplest board
// would run it.
struct InesVerdict {
    bool image;         // an iNES image at all
    bool accepted;      // for the simplest board
    std::string fault;  // the end of a sentence after the file's name; empty when accepted
};

// With characterRam (the console's machine) a header that declares no
// character ROM gets 8 KiB of RAM on the board.
InesVerdict inesVerdict(const uint8_t* bytes, size_t size, bool characterRam);
