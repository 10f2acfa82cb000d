#include "memory/cartridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "driver/files.h"
#include "memory/ines_header.h"

uint8_t* prgRom = nullptr;
int32_t prgSize = 0;
uint8_t* chrMem = nullptr;
int32_t chrSize = 0;
uint8_t headerMirroring = 0;
bool chrIsRam = false;

namespace {

constexpr int32_t kPrgWindow = 0x8000;

// Past the end of the file every byte reads as 0xFF (EOF taken as a byte):
// one read for what the file has, one fill for the rest.
void readPadded(int fd, uint8_t* bytes, size_t size) {
    const size_t got = fileReadFully(fd, bytes, size);
    std::memset(bytes + got, 0xFF, size - got);
}

}  // namespace

int loadImage(const char* name, bool characterRam) {
    // Only a regular file is a cartridge: a name that has become a pipe or a
    // device since the list was read would otherwise hold the window forever.
    int error = 0;
    const int file = fileOpenRegular(name, O_RDONLY, &error);
    if (file < 0) return 0;

    uint8_t bytes[kInesHeaderSize];
    readPadded(file, bytes, sizeof bytes);
    const InesHeader header = inesHeaderRead(bytes, sizeof bytes);

    const int32_t newPrgSize = int32_t(header.prgBytes);
    const int32_t newChrSize = header.chrBytes ? int32_t(header.chrBytes) : 8192;

    // Allocate before letting go of the old image, so that a failed
    // allocation leaves the cartridge as it was and reports nothing loaded.
    const int32_t prgBytes = newPrgSize > kPrgWindow ? newPrgSize : kPrgWindow;
    uint8_t* newPrg = new (std::nothrow) uint8_t[prgBytes]();
    uint8_t* newChr = new (std::nothrow) uint8_t[newChrSize]();
    if (!newPrg || !newChr) {
        delete[] newPrg;
        delete[] newChr;
        ::close(file);
        return 0;
    }
    releaseImage();
    prgRom = newPrg;
    chrMem = newChr;
    prgSize = newPrgSize;
    chrSize = newChrSize;
    headerMirroring = header.mirroring;
    chrIsRam = characterRam && header.chrBytes == 0;

    // Images with more than 32 KiB of program ROM are loaded whole into
    // prgRom (so the character data after them is found), but only their
    // first 32 KiB reach the CPU: the $8000-$FFFF window holds no more.
    readPadded(file, prgRom, static_cast<size_t>(prgSize));
    if (!chrIsRam) readPadded(file, chrMem, static_cast<size_t>(chrSize));
    ::close(file);
    // 16 KiB appear twice, in prgRom and in the window.
    if (prgSize == 16384) std::memcpy(prgRom + 16384, prgRom, 16384);
    const int32_t shown = prgSize == 16384 || prgSize > kPrgWindow ? kPrgWindow : prgSize;
    std::memcpy(cpuMemory + 0x8000, prgRom, static_cast<size_t>(shown));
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
