// The WAV file of a run's sound: a RIFF file with one "fmt " chunk of
// 16-bit PCM and one "data" chunk, little-endian as the format is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kWavHeaderBytes = 44;

// The whole file: the header for `count` mono samples at `rate`, then the
// samples.
std::vector<uint8_t> wavFileBytes(const int16_t* samples, size_t count, uint32_t rate);
