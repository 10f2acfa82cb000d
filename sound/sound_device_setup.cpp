// The sound device set-up: a device, its primary buffer in the stream's
// format and a two-second stream buffer. Nothing is ever written or played.
#include "sound/sound_device_setup.h"

#include "platform/layer_sound.h"
#include "platform/layer_calls.h"
#include "platform/layer_window.h"

namespace {

// 8-bit mono PCM at 11025 Hz.
constexpr WAVEFORMATEX kStreamFormat = {WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
constexpr uint32_t kStreamBytes = 2 * 11025;  // two seconds

SoundDevice directSound = nullptr;
SoundBuffer primaryBuffer = nullptr;
SoundBuffer streamBuffer = nullptr;

}  // namespace

void soundInit() {
    // Only Exit and the window's end release the device and its buffers, so
    // a start after Stop keeps what the last one made: opening the output
    // again would add tens of milliseconds to every start. Each step makes
    // its object only when it is missing, and fails as the first start would.
    if (!directSound) directSound = platformSoundCreate();
    // The device has no cooperative level to set on this platform.
    if (!primaryBuffer) primaryBuffer = layerCalls.soundCreatePrimary(directSound);
    if (!primaryBuffer) {
        platformPostQuit(0);
        return;
    }
    if (layerCalls.soundSetFormat(primaryBuffer, kStreamFormat) != 0) platformPostQuit(0);
    if (!streamBuffer) streamBuffer = layerCalls.soundCreateBuffer(directSound, kStreamBytes, kStreamFormat);
    if (!streamBuffer) platformPostQuit(0);
}

void soundRelease() {
    layerCalls.soundReleaseBuffer(streamBuffer);
    streamBuffer = nullptr;
    layerCalls.soundReleaseBuffer(primaryBuffer);
    primaryBuffer = nullptr;
    platformSoundRelease(directSound);
    directSound = nullptr;
}
