// The sound device, after DirectSound: a primary buffer (the output, opened
// paused) and secondary buffers. Nothing ever plays. Where no output opens
// the primary is a silent stand-in.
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
void platformSoundRelease(SoundDevice device);
SoundBuffer platformSoundCreatePrimary(SoundDevice device);
// 0, or not a format of 8- or 16-bit PCM samples.
int32_t platformSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format);
SoundBuffer platformSoundCreateBuffer(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format);
void platformSoundReleaseBuffer(SoundBuffer buffer);
