// The sound device on SDL2's audio. Secondary buffers hold nothing: nothing
// is played. SDL's audio and an opened output stay up until the layer ends,
// since each open starts and joins a thread (tens of milliseconds).
#include "platform/layer_sound_sdl.h"

#include <SDL.h>

#include "platform/layer_calls_sdl.h"

struct PlatformSound {};

struct PlatformSoundBuffer {
    bool primary;
    SDL_AudioDeviceID output;  // primary only; 0 for the silent stand-in
};

namespace {

constexpr int kOutputSamples = 256;
constexpr WAVEFORMATEX kPrimaryDefault = {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};

struct {
    bool audioUp;
    // Not tried again: each try probes the driver, and ALSA complains each time.
    bool realOutputFailed;
    PlatformSoundBuffer* heldPrimary;
} sound{};

SDL_AudioDeviceID openRealOutput() {
    if (!sound.audioUp || sound.realOutputFailed) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kPrimaryDefault.nSamplesPerSec);
    wanted.format = AUDIO_U8;
    wanted.channels = static_cast<Uint8>(kPrimaryDefault.nChannels);
    wanted.samples = kOutputSamples;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID output =
        layerSdlCalls.openAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    sound.realOutputFailed = output == 0;
    return output;
}

}  // namespace

// A primary still held keeps its record with nothing behind it.
void platformSoundShutdown() {
    if (sound.audioUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (sound.heldPrimary) sound.heldPrimary->output = 0;
    sound.audioUp = false;
    sound.realOutputFailed = false;
}

SoundDevice platformSoundCreate() {
    if (!sound.audioUp) sound.audioUp = layerSdlCalls.initSubSystem(SDL_INIT_AUDIO) == 0;
    return new PlatformSound{};
}

void platformSoundRelease(SoundDevice device) { delete device; }

SoundBuffer platformSoundCreatePrimary(SoundDevice device) {
    if (!device) return nullptr;
    sound.heldPrimary = new PlatformSoundBuffer{true, openRealOutput()};
    return sound.heldPrimary;
}

int32_t platformSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format) {
    if (!primary || !primary->primary) return 1;
    const bool pcm =
        format.wFormatTag == WAVE_FORMAT_PCM && (format.wBitsPerSample == 8 || format.wBitsPerSample == 16);
    return pcm && format.nChannels != 0 && format.nSamplesPerSec != 0 ? 0 : 2;
}

SoundBuffer platformSoundCreateBuffer(SoundDevice device, uint32_t, const WAVEFORMATEX&) {
    if (!device) return nullptr;
    return new PlatformSoundBuffer{false, 0};
}

void platformSoundReleaseBuffer(SoundBuffer buffer) {
    if (!buffer) return;
    if (buffer->output && sound.audioUp) SDL_CloseAudioDevice(buffer->output);
    if (sound.heldPrimary == buffer) sound.heldPrimary = nullptr;
    delete buffer;
}
