// The PPU registers, its memories and sprite DMA. The scanline is worked out
// from the CPU's cycle count whenever a register is touched; the sprite-0 hit
// and the scroll split hang off those moments.
#include <cstdio>

#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/log.h"
#include "memory/cartridge.h"
#include "ppu/ppu.h"
#include "video/colour.h"
#include "video/video.h"

PpuState ppu;

namespace {

uint16_t advancedAddress(uint16_t address) {
    const uint16_t step = (ppu.ppuRegs[0] & kControlIncrement32) ? 32 : 1;
    return (address + step) & 0x3FFF;
}

int32_t currentScanline() { return static_cast<int32_t>(cpuCyclesRun / kCyclesPerLine); }

// The first $2005 write of a pair draws the background not drawn yet, with
// horizontal scroll 0, up to an end line; the rest of the frame follows with
// the new scroll. The end is the write's tile row plus 8 taken as a line
// number: a write at line 40 ends at line 13 and draws tile row 0 only.
void scrollSplit(uint8_t value) {
    ppu.scrollX = 0;
    logSplit(ppu.lastScanline / 8, value);
    const int32_t end = ppu.lastScanline / 8 + 8;
    // Without a surface to draw into the rows are lost, but the scroll and
    // the split line move on as usual.
    if (frameLock(0)) {
        renderBackgroundLines(ppu.splitStart, end);
        frameUnlock();
    }
    ppu.scrollX = value;
    ppu.splitStart = end;
}

void dataWrite(uint8_t value) {
    const uint16_t a = ppu.vramAddress;
    if (a < 0x2000) {
        if (chrMem) chrMem[a] = value;
        ppu.patternDirty = 1;
    } else if (a < 0x3F00) {
        // $3000-$3EFF repeat the name tables for writes as they do for
        // reads, so a game writing there finds its bytes again.
        nameTableWrite(a, value);
    } else if (a == 0x3F00 || a == 0x3F10) {
        // One backdrop colour shared by all eight palettes.
        for (uint16_t mirror = 0x3F00; mirror < 0x3F20; mirror += 4) ppu.ppuMemory[mirror] = value;
    } else {
        ppu.ppuMemory[a] = value;
    }
    ppu.vramAddress = advancedAddress(a);
}

uint8_t dataRead() {
    const uint16_t p = ppu.vramAddress;
    ppu.vramAddress = advancedAddress(p);
    // Palette reads are not delayed by the buffer.
    if (p >= 0x3F00) return ppu.ppuMemory[p];
    const uint8_t old = ppu.readBuffer;
    ppu.readBuffer = ppuRead(p);
    return old;
}

}  // namespace

void nameTableWrite(uint16_t address, uint8_t value) { ppu.ppuMemory[0x2000 + mirrorNameTable(address)] = value; }

void ppuWriteRegister(uint16_t address, uint8_t value, const WriteRange*) {
    ppu.lastScanline = currentScanline();
    // Sprite-0 hit, crudely: any write from the line numbered by sprite 0's
    // X byte on (its X, not its Y).
    if (ppu.lastScanline >= ppu.oam[3]) ppu.ppuRegs[2] |= kStatusSprite0;

    switch (address & 7) {
        case 0:
        case 1:
        case 2:
        case 3: ppu.ppuRegs[address & 7] = value; break;
        case 4:
            ppu.oam[ppu.ppuRegs[3]] = value;
            ++ppu.ppuRegs[3];
            break;
        case 5:
            ppu.scrollToggle ^= 1;
            if (ppu.scrollToggle) {
                scrollSplit(value);
            } else {
                ppu.scrollY = value;
                ppu.vramAddress = static_cast<uint16_t>((value * 4) | (ppu.vramAddress & 0x3C00));
            }
            break;
        case 6:
            if (ppu.ppuRegs[6] == 0) {
                ppu.ppuRegs[6] = 1;
                ppu.addressHigh = static_cast<uint16_t>((value & 0x3F) << 8);
            } else {
                ppu.vramAddress = ppu.addressHigh | value;
                ppu.addressHigh = 0;
                ppu.ppuRegs[6] = 0;
            }
            break;
        case 7: dataWrite(value); break;
    }
}

uint8_t ppuReadRegister(uint16_t address, const ReadRange*) {
    // The other half of the sprite-0 rule: any read once the previous access
    // came late in the frame.
    if (ppu.lastScanline >= 200) ppu.ppuRegs[2] |= kStatusSprite0;
    ppu.lastScanline = currentScanline();

    switch (address & 7) {
        case 0:
        case 1:
        case 3: return ppu.ppuRegs[address & 7];
        case 2: {
            uint8_t v = ppu.ppuRegs[2];
            // Only a read in the visible run clears the flags; during the
            // vertical blank a game polling $2002 keeps seeing bit 7.
            if ((v & kStatusVblank) && inFrame == 1) {
                v &= static_cast<uint8_t>(~(kStatusVblank | kStatusSprite0));
                ppu.ppuRegs[2] = v;
            }
            ppu.scrollToggle = 0;  // the $2006 flag stays as it is
            return v;
        }
        case 4: {
            const uint8_t v = ppu.oam[ppu.ppuRegs[3]];
            ++ppu.ppuRegs[3];
            return v;
        }
        case 5: return 0;
        case 6: return ppu.ppuRegs[6];
        default: return dataRead();
    }
}

uint8_t ppuPeekRegister(uint16_t address, const ReadRange*) {
    switch (address & 7) {
        case 0:
        case 1:
        case 3:
        case 6: return ppu.ppuRegs[address & 7];
        case 2: {
            // The read's sprite-0 rule and its clearing, on a copy.
            uint8_t v = ppu.lastScanline >= 200 ? ppu.ppuRegs[2] | kStatusSprite0 : ppu.ppuRegs[2];
            if ((v & kStatusVblank) && inFrame == 1) v &= static_cast<uint8_t>(~(kStatusVblank | kStatusSprite0));
            return v;
        }
        case 4: return ppu.oam[ppu.ppuRegs[3]];
        case 5: return 0;
        default: return ppu.vramAddress >= 0x3F00 ? ppu.ppuMemory[ppu.vramAddress] : ppu.readBuffer;
    }
}

void oamDma(uint16_t, uint8_t value, const WriteRange*) {
    // Always the whole of OAM from its first byte; the OAM address is not used.
    const uint16_t page = static_cast<uint16_t>(value << 8);
    for (int i = 0; i < 256; ++i) ppu.oam[i] = dmaRead(static_cast<uint16_t>(page + i));
}

void ppuReset() {
    ppu.mirroring = headerMirroring;
    ppu.scrollX = 0;
    ppu.scrollY = 0;
    ppu.scrollToggle = 0;
    for (uint8_t& r : ppu.ppuRegs) r = 0;
    ppu.patternDirty = 1;
    ppu.readBuffer = 0xFF;
    buildColourTable16();
}
