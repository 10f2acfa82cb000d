// The sound device, after DirectSound: a device object, its primary buffer
// (the output itself, opened paused and never started) whose format can be
// set, and secondary buffers of plain memory. Nothing here ever plays.
//
// SDL's audio starts with the first device and stays up until the layer
// shuts down, and a primary buffer keeps its output until it is released:
// opening and closing an SDL output starts and joins its thread, which
// costs tens of milliseconds each time. Where no real output opens (a
// machine without sound hardware) the primary buffer is a silent one of
// plain memory, and for the rest of the program's life no real output is
// tried again. Implemented on SDL2 in platform/layer_audio.cpp; no SDL in
// this header.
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
// The output, paused. Null when the device is null or no output at all can
// be made.
SoundBuffer platformSoundCreatePrimary(SoundDevice device);
// 0 done; anything else: the output cannot be fed samples of this format
// (SDL converts whatever PCM it knows to what the output takes).
int32_t platformSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format);
// That many bytes of silence in the format; null when the device is null.
SoundBuffer platformSoundCreateBuffer(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format);
void platformSoundReleaseBuffer(SoundBuffer buffer);  // null does nothing

// What tests look at: the primary buffer held (there is at most one) and
// the secondary buffers held.
struct SoundOutputInfo {
    bool open;             // a primary buffer is held
    bool silent;           // it is the stand-in of plain memory, not an SDL output
    bool playing;          // its SDL output is running (never)
    uint32_t opens;        // SDL outputs opened since the layer started
    WAVEFORMATEX format;   // the primary buffer's, as last set
    const char* driver;    // SDL's name of the driver in use; "" when none
    int32_t buffers;       // secondary buffers held
    uint32_t bufferBytes;  // their sizes added up
};
SoundOutputInfo platformSoundOutputInfo();
// While set, no output opens, not even the silent one.
void platformSoundRefuseOutputsForTests(bool refuse);
