// The run's sound as the tool keeps it: the console machine's samples taken
// after each frame into their CRC-32 (--hash, vop.sound_hash) and, for
// --wav, kept whole. VopNES's machine has no sound: nothing is sampled.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// From now on, counting from nothing: sampling on when the machine has
// sound; `keep` holds the samples too.
void framesSoundStart(bool keep);
// The samples the frames finished since the last take.
void framesSoundTake();
// Sampling off, the count and what was kept dropped.
void framesSoundStop();
// True when the run's machine makes sound.
bool framesSoundMade();
// Zlib's CRC-32 of the samples so far as the WAV file holds them (16-bit
// little-endian), and their count.
uint32_t framesSoundCrc();
uint64_t framesSoundCount();
const std::vector<int16_t>& framesSoundKept();

// The APU's registers and counters by channel, under the same names in the
// --state JSON and vop.apu(): each group a name and its fields.
struct FramesApuField {
    const char* name;
    int64_t value;
};
struct FramesApuGroup {
    const char* name;
    std::vector<FramesApuField> fields;
};
std::vector<FramesApuGroup> framesApuGroups();
