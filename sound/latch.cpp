/*
 * Both handlers mask the address to four bits, so indexes stay within sixteen slots.
 */
#include "sound/latch.h"

uint8_t soundRegs[16];

void soundRegWrite(uint16_t address, uint8_t value, const WriteRange*) { soundRegs[address & 0x0F] = value; }

uint8_t soundRegRead(uint16_t address, const ReadRange*) { return soundRegs[address & 0x0F]; }
