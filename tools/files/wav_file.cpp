/*
 * Builds a complete WAV file in memory, header fields first and samples after, through helpers
 * that append the low byte first whatever the host's byte order.
 */
#include "tools/files/wav_file.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> wavFileBytes(const int16_t* samples, size_t count, uint32_t rate) {
    // The header's size fields are 32-bit, so count * 2 + 36 must stay below 2^32.
    const uint32_t dataBytes = uint32_t(count * 2);
    std::vector<uint8_t> out;
    out.reserve(kWavHeaderBytes + dataBytes);
    for (char c : {'R', 'I', 'F', 'F'}) out.push_back(uint8_t(c));
    // The file's length less the tag and this field: 100 samples give 236 of 244 bytes.
    put32(out, 36 + dataBytes);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) out.push_back(uint8_t(c));
    put32(out, 16);  // the chunk's size
    put16(out, 1);   // PCM
    put16(out, 1);   // one channel
    put32(out, rate);
    put32(out, rate * 2);  // bytes a second
    put16(out, 2);         // bytes a sample
    put16(out, 16);        // bits a sample
    for (char c : {'d', 'a', 't', 'a'}) out.push_back(uint8_t(c));
    put32(out, dataBytes);
    for (size_t i = 0; i < count; ++i) put16(out, uint16_t(samples[i]));
    return out;
}
