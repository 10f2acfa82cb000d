// The sound registers $4000-$4013 and $4015: a latch that reads back what
// was written. No sound is produced.
#pragma once
#include <cstdint>

#include "memory/memory_map.h"

// Slot = address AND 0x0F, so $4010-$4013 share slots with $4000-$4003 and
// $4015 with $4005. Never cleared: the values outlive a session.
extern uint8_t soundRegs[16];

void soundRegWrite(uint16_t address, uint8_t value, const WriteRange* row = nullptr);
uint8_t soundRegRead(uint16_t address, const ReadRange* row = nullptr);
