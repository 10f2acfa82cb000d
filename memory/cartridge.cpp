#include "memory/cartridge.h"

#include <cstdio>
#include <cstring>
#include <new>

uint8_t* prgRom = nullptr;
int32_t prgSize = 0;
uint8_t* chrMem = nullptr;
int32_t chrSize = 0;
uint8_t headerMirroring = 0;

namespace {

constexpr int32_t kPrgWindow = 0x8000;

// Past the end of the file every byte reads as 0xFF (EOF taken as a byte).
uint8_t readByte(FILE* file) {
    int c = std::fgetc(file);
    return static_cast<uint8_t>(c);
}

}  // namespace

int loadImage(const char* name) {
    FILE* file = std::fopen(name, "rb");
    if (!file) return 0;

    uint8_t header[16];
    for (uint8_t& b : header) b = readByte(file);

    const int32_t newPrgSize = header[4] * 16384;
    const int32_t newChrSize = header[5] ? header[5] * 8192 : 8192;

    // Allocate before letting go of the old image, so that a failed
    // allocation leaves the cartridge as it was and reports nothing loaded.
    const int32_t prgBytes = newPrgSize > kPrgWindow ? newPrgSize : kPrgWindow;
    uint8_t* newPrg = new (std::nothrow) uint8_t[prgBytes]();
    uint8_t* newChr = new (std::nothrow) uint8_t[newChrSize]();
    if (!newPrg || !newChr) {
        delete[] newPrg;
        delete[] newChr;
        std::fclose(file);
        return 0;
    }
    releaseImage();
    prgRom = newPrg;
    chrMem = newChr;
    prgSize = newPrgSize;
    chrSize = newChrSize;
    headerMirroring = header[6] & 1;

    // Images with more than 32 KiB of program ROM are loaded whole into
    // prgRom (so the character data after them is found), but only their
    // first 32 KiB reach the CPU: the $8000-$FFFF window holds no more.
    for (int32_t i = 0; i < prgSize; ++i) {
        const uint8_t b = readByte(file);
        prgRom[i] = b;
        if (i < kPrgWindow) cpuMemory[0x8000 + i] = b;
        if (prgSize == 16384) {
            prgRom[16384 + i] = b;
            cpuMemory[0xC000 + i] = b;
        }
    }
    for (int32_t i = 0; i < chrSize; ++i) chrMem[i] = readByte(file);

    std::fclose(file);
    return 1;
}

void releaseImage() {
    delete[] prgRom;
    delete[] chrMem;
    prgRom = nullptr;
    chrMem = nullptr;
}

uint8_t prgRead(uint16_t address, const ReadRange*) { return prgRom[address - 0x8000]; }

void prgWrite(uint16_t address, uint8_t value, const WriteRange*) { prgRom[address - 0x8000] = value; }

uint8_t dmaRead(uint16_t address) {
    if (address >= 0x8000) return prgRom[address - 0x8000];
    if (address >= 0x6000) return chrMem[address - 0x6000];
    return cpuMemory[address];
}
