// The sound device, after DirectSound: a device object, its primary buffer
// (the output itself, opened paused and never started) whose format can be
// set, and secondary buffers of the size asked for. Nothing here ever plays.
//
// SDL's audio starts with the first device and stays up until the layer
// shuts down, and a primary buffer keeps its output until it is released:
// opening and closing an SDL output starts and joins its thread, which
// costs tens of milliseconds each time. Where no real output opens (a
// machine without sound hardware) the primary buffer is a silent stand-in,
// and for the rest of the layer's start no real output is tried again.
#pragma once
#include <cstdint>

struct PlatformSound;
struct PlatformSoundBuffer;
using SoundDevice = PlatformSound*;
using SoundBuffer = PlatformSoundBuffer*;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

SoundDevice platformSoundCreate();
void platformSoundRelease(SoundDevice device);  // null does nothing
// The output, paused. Null when the device is null.
SoundBuffer platformSoundCreatePrimary(SoundDevice device);
// 0 done; anything else: not a format of 8- or 16-bit PCM samples.
int32_t platformSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format);
// A buffer of that many bytes in the format; null when the device is null.
SoundBuffer platformSoundCreateBuffer(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format);
void platformSoundReleaseBuffer(SoundBuffer buffer);  // null does nothing

// For the layer's own end.
void platformSoundShutdown();
