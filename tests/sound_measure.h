// Measures of the console machine's samples for the sound's tests.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/console_apu.h"

// Goertzel's power of one frequency over a Hann-windowed stretch.
inline double powerAt(const std::vector<int16_t>& s, size_t from, size_t count, double hz) {
    const double w = 2 * M_PI * hz / kApuSampleRate;
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(count - 1));
        const double v = s[from + i] * hann + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = v;
    }
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}
