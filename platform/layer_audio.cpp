// The sound device on SDL2's audio. The primary buffer is an SDL output
// opened paused (or the silent stand-in); secondary buffers are memory only,
// since nothing is played.
#include "platform/layer_audio.h"

#include <vector>

#include "platform/layer_sdl.h"

struct PlatformSound {};

struct PlatformSoundBuffer {
    bool primary;
    SDL_AudioDeviceID output;  // primary only; 0 for the silent stand-in
    SDL_AudioSpec obtained;    // what the output takes
    WAVEFORMATEX format;
    std::vector<uint8_t> bytes;
};

namespace {

// --- state for the program's life --------------------------------------------
constexpr int kOutputSamples = 256;
constexpr WAVEFORMATEX kPrimaryDefault = {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};

bool audioUp = false;
// The real output would not open once: it is not tried again, since each
// try probes the driver (ALSA prints its complaints every time).
bool realOutputFailed = false;
bool refuseOutputs = false;
uint32_t outputsOpened = 0;
PlatformSoundBuffer* heldPrimary = nullptr;
int32_t buffersHeld = 0;
uint32_t bytesHeld = 0;

// SDL's sample format for a PCM format; 0 for one it has none for.
SDL_AudioFormat sdlFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return 0;
    if (format.wBitsPerSample == 8) return AUDIO_U8;
    if (format.wBitsPerSample == 16) return AUDIO_S16LSB;
    return 0;
}

SDL_AudioDeviceID openRealOutput(SDL_AudioSpec* obtained) {
    if (!audioUp || realOutputFailed) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kPrimaryDefault.nSamplesPerSec);
    wanted.format = AUDIO_U8;
    wanted.channels = static_cast<Uint8>(kPrimaryDefault.nChannels);
    wanted.samples = kOutputSamples;
    // Whatever the hardware likes: samples of any format the program sets
    // would be converted to it.
    const SDL_AudioDeviceID output = SDL_OpenAudioDevice(nullptr, 0, &wanted, obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (output)
        ++outputsOpened;
    else
        realOutputFailed = true;
    return output;
}

}  // namespace

// --- shared with the layer's other files -------------------------------------
// Stopping SDL's audio closes every output; a primary buffer still held
// keeps its record (its owner releases it) with nothing behind it. The next
// start of the layer picks its driver afresh.
void layerAudioShutdown() {
    if (audioUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (heldPrimary) heldPrimary->output = 0;
    audioUp = false;
    realOutputFailed = false;
    outputsOpened = 0;
}

// --- the device and its buffers ----------------------------------------------
SoundDevice platformSoundCreate() {
    if (!audioUp) audioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return new PlatformSound{};
}

void platformSoundRelease(SoundDevice device) { delete device; }

SoundBuffer platformSoundCreatePrimary(SoundDevice device) {
    if (!device || refuseOutputs) return nullptr;
    auto* primary = new PlatformSoundBuffer{true, 0, {}, kPrimaryDefault, {}};
    // No sound hardware, no sound server: nothing is ever played, so a
    // silent output does as well.
    primary->output = openRealOutput(&primary->obtained);
    heldPrimary = primary;
    return primary;
}

int32_t platformSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format) {
    if (!primary || !primary->primary) return 1;
    const SDL_AudioFormat from = sdlFormat(format);
    if (!from || format.nChannels == 0 || format.nSamplesPerSec == 0) return 2;
    if (primary->output) {
        SDL_AudioCVT cvt;
        const SDL_AudioSpec& to = primary->obtained;
        if (SDL_BuildAudioCVT(&cvt, from, static_cast<Uint8>(format.nChannels), static_cast<int>(format.nSamplesPerSec),
                              to.format, to.channels, to.freq) < 0)
            return 3;
    }
    primary->format = format;
    return 0;
}

SoundBuffer platformSoundCreateBuffer(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format) {
    if (!device) return nullptr;
    const uint8_t silence = format.wBitsPerSample == 8 ? 0x80 : 0x00;
    auto* buffer = new PlatformSoundBuffer{false, 0, {}, format, std::vector<uint8_t>(bytes, silence)};
    ++buffersHeld;
    bytesHeld += bytes;
    return buffer;
}

void platformSoundReleaseBuffer(SoundBuffer buffer) {
    if (!buffer) return;
    if (buffer->primary) {
        if (buffer->output && audioUp) SDL_CloseAudioDevice(buffer->output);
        if (heldPrimary == buffer) heldPrimary = nullptr;
    } else {
        --buffersHeld;
        bytesHeld -= static_cast<uint32_t>(buffer->bytes.size());
    }
    delete buffer;
}

// --- what tests look at ------------------------------------------------------
SoundOutputInfo platformSoundOutputInfo() {
    SoundOutputInfo info{};
    const char* driver = SDL_GetCurrentAudioDriver();
    info.driver = driver ? driver : "";
    info.opens = outputsOpened;
    info.buffers = buffersHeld;
    info.bufferBytes = bytesHeld;
    if (!heldPrimary) return info;
    info.open = true;
    info.silent = heldPrimary->output == 0;
    info.playing = heldPrimary->output && audioUp && SDL_GetAudioDeviceStatus(heldPrimary->output) == SDL_AUDIO_PLAYING;
    info.format = heldPrimary->format;
    return info;
}

void platformSoundRefuseOutputsForTests(bool refuse) { refuseOutputs = refuse; }
