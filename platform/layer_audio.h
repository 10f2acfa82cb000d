// The sound device, after DirectSound: a device object, its primary buffer
// (the output itself, opened paused and never started) whose format can be
// set, and secondary buffers of plain memory. Nothing here ever plays.
//
// The device uses SDL's audio driver as configured; when that opens no
// output (a machine without sound hardware), SDL's silent dummy driver
// stands in. Implemented on SDL2 in platform/layer_audio.cpp; no SDL in this header.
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

// Null when no audio driver at all can be started.
SoundDevice platformSoundCreate();
void platformSoundRelease(SoundDevice device);  // null does nothing
// The output, paused, in the usual primary format (8-bit stereo at 22050 Hz)
// until its format is set. Null when no output can be opened.
SoundBuffer platformSoundCreatePrimary(SoundDevice device);
// 0 done; anything else: the format is not PCM at 8 or 16 bits, 1 or 2
// channels with consistent sizes, or the output cannot be opened in it.
int32_t platformSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format);
// A buffer of that many bytes of silence in the format; null when the
// device is null, the format is not one SetFormat takes, or the size is not
// a whole number of blocks.
SoundBuffer platformSoundCreateBuffer(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format);
void platformSoundReleaseBuffer(SoundBuffer buffer);  // null does nothing

// What tests look at: the output now open (there is at most one) and the
// secondary buffers held.
struct SoundOutputInfo {
    bool open;
    bool paused;
    int32_t frequency;
    int32_t bitsPerSample;
    bool isSigned;
    int32_t channels;
    const char* driver;    // SDL's name of the driver in use; "" when none
    int32_t buffers;       // secondary buffers held
    uint32_t bufferBytes;  // their sizes added up
};
SoundOutputInfo platformSoundOutputInfo();
// While set, no driver opens an output, as on a machine where even the
// dummy driver is missing.
void platformSoundRefuseOutputsForTests(bool refuse);
