// The sound device on SDL2's audio. The primary buffer is an SDL output
// opened paused; secondary buffers are memory only, since nothing is played.
#include "platform/layer_audio.h"

#include <cstring>
#include <vector>

#include "platform/layer_sdl.h"

struct PlatformSound {
    bool subsystem;  // holds a reference on SDL's audio subsystem (else it started the dummy driver itself)
};

struct PlatformSoundBuffer {
    bool primary;
    SDL_AudioDeviceID output;  // primary only; 0 when none is open
    SDL_AudioSpec layout;      // what the output was opened with
    std::vector<uint8_t> bytes;
};

namespace {

constexpr int kOutputSamples = 256;
constexpr WAVEFORMATEX kPrimaryDefault = {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};

bool refuseOutputs = false;
PlatformSoundBuffer* latestPrimary = nullptr;
int32_t buffersHeld = 0;
uint32_t bytesHeld = 0;

bool usableFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
    if (format.nSamplesPerSec < 100 || format.nSamplesPerSec > 200000) return false;
    return format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

bool onDummy() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && std::strcmp(driver, "dummy") == 0;
}

// Opened paused, and SDL converts to whatever the hardware takes, so the
// output has exactly the layout asked for.
SDL_AudioDeviceID openOutput(const SDL_AudioSpec& layout) {
    if (refuseOutputs) return 0;
    SDL_AudioDeviceID output = SDL_OpenAudioDevice(nullptr, 0, &layout, nullptr, 0);
    if (output || onDummy()) return output;
    // No real output here (no sound hardware, no sound server). Nothing is
    // ever played, so SDL's silent driver serves just as well.
    if (SDL_AudioInit("dummy") != 0) return 0;
    return SDL_OpenAudioDevice(nullptr, 0, &layout, nullptr, 0);
}

SDL_AudioSpec layoutOf(const WAVEFORMATEX& format) {
    SDL_AudioSpec layout{};
    layout.freq = static_cast<int>(format.nSamplesPerSec);
    layout.format = format.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    layout.channels = static_cast<Uint8>(format.nChannels);
    layout.samples = kOutputSamples;
    return layout;
}

}  // namespace

SoundDevice platformSoundCreate() {
    auto* device = new PlatformSound{};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        device->subsystem = true;
    } else if (SDL_AudioInit("dummy") != 0) {
        delete device;
        return nullptr;
    }
    return device;
}

void platformSoundRelease(SoundDevice device) {
    if (!device) return;
    if (device->subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    else
        SDL_AudioQuit();
    delete device;
}

SoundBuffer platformSoundCreatePrimary(SoundDevice device) {
    if (!device) return nullptr;
    const SDL_AudioSpec layout = layoutOf(kPrimaryDefault);
    const SDL_AudioDeviceID output = openOutput(layout);
    if (!output) return nullptr;
    auto* primary = new PlatformSoundBuffer{true, output, layout, {}};
    latestPrimary = primary;
    return primary;
}

int32_t platformSoundSetFormat(SoundBuffer primary, const WAVEFORMATEX& format) {
    if (!primary || !primary->primary) return 1;
    if (!usableFormat(format)) return 2;
    if (primary->output) SDL_CloseAudioDevice(primary->output);
    primary->layout = layoutOf(format);
    primary->output = openOutput(primary->layout);
    return primary->output ? 0 : 3;
}

SoundBuffer platformSoundCreateBuffer(SoundDevice device, uint32_t bytes, const WAVEFORMATEX& format) {
    if (!device || !usableFormat(format) || bytes == 0 || bytes % format.nBlockAlign != 0) return nullptr;
    const uint8_t silence = format.wBitsPerSample == 8 ? 0x80 : 0x00;
    auto* buffer = new PlatformSoundBuffer{false, 0, layoutOf(format), std::vector<uint8_t>(bytes, silence)};
    ++buffersHeld;
    bytesHeld += bytes;
    return buffer;
}

void platformSoundReleaseBuffer(SoundBuffer buffer) {
    if (!buffer) return;
    if (buffer->primary) {
        if (buffer->output) SDL_CloseAudioDevice(buffer->output);
        if (latestPrimary == buffer) latestPrimary = nullptr;
    } else {
        --buffersHeld;
        bytesHeld -= static_cast<uint32_t>(buffer->bytes.size());
    }
    delete buffer;
}

SoundOutputInfo platformSoundOutputInfo() {
    SoundOutputInfo info{};
    const char* driver = SDL_GetCurrentAudioDriver();
    info.driver = driver ? driver : "";
    info.buffers = buffersHeld;
    info.bufferBytes = bytesHeld;
    if (!latestPrimary || !latestPrimary->output) return info;
    const SDL_AudioSpec& layout = latestPrimary->layout;
    info.open = true;
    info.paused = SDL_GetAudioDeviceStatus(latestPrimary->output) == SDL_AUDIO_PAUSED;
    info.frequency = layout.freq;
    info.bitsPerSample = SDL_AUDIO_BITSIZE(layout.format);
    info.isSigned = SDL_AUDIO_ISSIGNED(layout.format) != 0;
    info.channels = layout.channels;
    return info;
}

void platformSoundRefuseOutputsForTests(bool refuse) { refuseOutputs = refuse; }
