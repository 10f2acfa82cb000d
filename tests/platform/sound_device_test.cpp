// The sound device set-up of a session start, headless: the output opened
// paused in the stream's format with its two-second buffer, starts repeated
// without a release in between, and a machine without sound hardware.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/layer_sound.h"
#include "platform/layer_window.h"
#include "sound/sound_device_setup.h"
#include "tests/platform/support/layer_support.h"

namespace {

class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(layerInit()); }
    void TearDown() override {
        soundRelease();
        platformSoundRefuseOutputsForTests(false);
        layerShutdown();
    }
    // Without a window only the quit request can wait in the queue.
    static bool quitRequested() {
        PlatformMessage message;
        return platformPeekMessage(&message) && message.message == WM_QUIT;
    }
    static void expectStreamOutput(const SoundOutputInfo& info) {
        EXPECT_TRUE(info.open);
        EXPECT_FALSE(info.playing) << "nothing is ever played";
        EXPECT_EQ(info.format.nSamplesPerSec, 11025u);
        EXPECT_EQ(info.format.wBitsPerSample, 8);
        EXPECT_EQ(info.format.nChannels, 1);
        EXPECT_EQ(info.buffers, 1);
        EXPECT_EQ(info.bufferBytes, 22050u);
    }
};

TEST_F(SoundDevice, StartOpensThePausedOutputAndTheTwoSecondBuffer) {
    soundInit();
    const SoundOutputInfo info = platformSoundOutputInfo();
    expectStreamOutput(info);
    EXPECT_FALSE(info.silent) << "the dummy driver opens an output";
    EXPECT_EQ(info.opens, 1u);
    EXPECT_FALSE(quitRequested());
}

// Starts after Stop use the objects still held: the output is opened once,
// not at every start, and SDL's audio stays up after a release.
TEST_F(SoundDevice, StartsWithoutReleaseKeepOneSetAndReleaseIsHarmlessTwice) {
    soundRelease();  // nothing held yet
    for (int start = 0; start < 3; ++start) {
        soundInit();  // as after Stop: the last start's objects are still held
        const SoundOutputInfo info = platformSoundOutputInfo();
        expectStreamOutput(info);
        EXPECT_EQ(info.opens, 1u) << "start " << start;
    }
    for (int round = 0; round < 2; ++round) {
        soundRelease();
        const SoundOutputInfo info = platformSoundOutputInfo();
        EXPECT_FALSE(info.open);
        EXPECT_EQ(info.buffers, 0);
        EXPECT_EQ(info.bufferBytes, 0u);
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    soundInit();
    expectStreamOutput(platformSoundOutputInfo());
    EXPECT_EQ(platformSoundOutputInfo().opens, 2u);
    EXPECT_FALSE(quitRequested());
}

// SDL_AUDIODRIVER as found, put back however the test ends.
class SdlAudioDriverVariable {
public:
    SdlAudioDriverVariable() {
        if (const char* value = std::getenv("SDL_AUDIODRIVER")) saved = value;
    }
    ~SdlAudioDriverVariable() {
        if (saved)
            setenv("SDL_AUDIODRIVER", saved->c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }

private:
    std::optional<std::string> saved;
};

// With no driver named SDL picks a real one; on a machine without sound
// hardware that opens nothing, the start goes on with the silent output, and
// later starts go straight to it.
TEST_F(SoundDevice, StartKeepsRunningWithoutANamedDriver) {
    SdlAudioDriverVariable keep;
    ASSERT_EQ(unsetenv("SDL_AUDIODRIVER"), 0);
    soundInit();
    const SoundOutputInfo first = platformSoundOutputInfo();
    expectStreamOutput(first);
    EXPECT_FALSE(quitRequested()) << "driver " << first.driver;
    EXPECT_EQ(first.opens, first.silent ? 0u : 1u);
    for (int start = 0; start < 2; ++start) {
        soundRelease();
        soundInit();
        const SoundOutputInfo info = platformSoundOutputInfo();
        expectStreamOutput(info);
        EXPECT_EQ(info.silent, first.silent) << "start " << start;
        if (first.silent) {
            EXPECT_EQ(info.opens, 0u) << "the real output was tried again";
        }
        EXPECT_FALSE(quitRequested()) << "driver " << info.driver;
    }
    soundRelease();
    EXPECT_EQ(platformSoundOutputInfo().buffers, 0);
}

// Not even the dummy driver opens: the program is asked to quit, and the
// set-up stops at the primary buffer.
TEST_F(SoundDevice, NoOutputAtAllAsksToQuit) {
    platformSoundRefuseOutputsForTests(true);
    soundInit();
    EXPECT_TRUE(quitRequested());
    const SoundOutputInfo info = platformSoundOutputInfo();
    EXPECT_FALSE(info.open);
    EXPECT_EQ(info.buffers, 0);
    soundRelease();
}

}  // namespace
