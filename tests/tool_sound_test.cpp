// The console machine's sound as the frame tool hands it out: --wav's file,
// --hash's sound line, the APU in --state's JSON and a script's vop.apu()
// and vop.sound_hash(); and VopNES's machine, which has none. The demo plays
// its tune from the start and chirps when A changes its colours.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driver/headless_start.h"
#include "driver/machine.h"
#include "scratch_directory.h"
#include "sound/console_apu.h"
#include "sound_measure.h"
#include "test_support.h"
#include "tool_run.h"
#include "tools/files/wav_file.h"

namespace {

class ToolSound : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

uint32_t get16At(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t get32At(const std::vector<uint8_t>& b, size_t at) { return get16At(b, at) | get16At(b, at + 2) << 16; }
std::string textAt(const std::vector<uint8_t>& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// The demo's first frames from power-on in this process, sampled as the
// tool samples them: the samples the APU gave.
std::vector<int16_t> demoSamples(int frames) {
    machineChoose(kConsoleMachine);
    EXPECT_TRUE(headlessLoad(cartridgePath("vopdemo.nes").c_str()));
    EXPECT_TRUE(headlessStart(32));
    consoleApuSetSampling(true);
    for (int i = 0; i < frames; ++i) currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
    size_t count = 0;
    consoleApuSamples(&count);
    std::vector<int16_t> samples(count);
    consoleApuTakeSamples(samples.data(), count);
    consoleApuSetSampling(false);
    headlessStop();
    machineChoose(kVopMachine);
    return samples;
}

std::string crcText(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t s : samples) {
        bytes.push_back(uint8_t(s));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    char text[16];
    std::snprintf(text, sizeof text, "%08x", unsigned(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size())));
    return text;
}

// The header as the format lays it out, byte by byte.
TEST(WavFile, HoldsSixteenBitMonoPcm) {
    const int16_t samples[] = {0, 1, -1, 0x1234};
    const std::vector<uint8_t> b = wavFileBytes(samples, 4, 48000);
    ASSERT_EQ(b.size(), kWavHeaderBytes + 8);
    EXPECT_EQ(textAt(b, 0), "RIFF");
    EXPECT_EQ(get32At(b, 4), b.size() - 8);
    EXPECT_EQ(textAt(b, 8), "WAVE");
    EXPECT_EQ(textAt(b, 12), "fmt ");
    EXPECT_EQ(get32At(b, 16), 16u);
    EXPECT_EQ(get16At(b, 20), 1u);  // PCM
    EXPECT_EQ(get16At(b, 22), 1u);  // mono
    EXPECT_EQ(get32At(b, 24), 48000u);
    EXPECT_EQ(get32At(b, 28), 96000u);
    EXPECT_EQ(get16At(b, 32), 2u);
    EXPECT_EQ(get16At(b, 34), 16u);
    EXPECT_EQ(textAt(b, 36), "data");
    EXPECT_EQ(get32At(b, 40), 8u);
    const std::vector<uint8_t> data(b.begin() + 44, b.end());
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 1, 0, 0xFF, 0xFF, 0x34, 0x12}));
}

// --wav writes what the APU gave in those frames, 48000 a second, and
// --hash's sound line is their CRC-32; the tune is heard (far from silence).
TEST_F(ToolSound, TheWavFileHoldsTheApusSamples) {
    const FramesToolRun run =
        runFramesTool(quotedCartridge("vopdemo.nes") + " --machine nes --frames 120 --no-png --hash --wav s.wav");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<int16_t> expected = demoSamples(120);
    // 120 frames of 89342 dots / 3 cycles at 39375000 / 22 cycles a second,
    // less the last few the output filter still holds.
    EXPECT_NEAR(double(expected.size()), 120 * 89342.0 / 3 * 48000 / (39375000.0 / 22), 20.0);
    const std::vector<uint8_t> file = readFile("s.wav");
    ASSERT_EQ(file.size(), kWavHeaderBytes + 2 * expected.size());
    EXPECT_EQ(textAt(file, 0), "RIFF");
    EXPECT_EQ(get32At(file, 24), 48000u);
    EXPECT_EQ(get32At(file, 40), 2 * expected.size());
    std::vector<int16_t> written(expected.size());
    for (size_t i = 0; i < written.size(); ++i) written[i] = int16_t(get16At(file, kWavHeaderBytes + 2 * i));
    EXPECT_EQ(written, expected);
    const auto [low, high] = std::minmax_element(expected.begin(), expected.end());
    EXPECT_GT(*high - *low, 2000);
    EXPECT_TRUE(contains(run.err, "vopframes: sound crc32 " + crcText(expected) + "\n")) << run.err;
}

// The tune's first step, worked out from its periods by "APU Pulse" and
// "APU Triangle": the melody's E5 at period 169 sounds at the CPU's clock /
// 16 / 170, about 658 Hz, the bass's C3 at 427 at / 32 / 428, about 131 Hz;
// each stands well above the pitches two semitones away, in a stretch from
// the note's start (the first sample past the silence after power-on's
// step, the triangle's first level reaching the output stage) within its 8
// frames (the bass's within its 32).
TEST_F(ToolSound, TheDemosTuneStartsWithItsFirstNotes) {
    const std::vector<int16_t> s = demoSamples(60);
    size_t start = kApuSampleRate / 30;  // two frames: the power-on's step has died away
    ASSERT_LT(start, s.size());
    for (size_t i = start / 2; i < start; ++i) ASSERT_LT(std::abs(s[i]), 200) << "no silence before the tune";
    while (start < s.size() && std::abs(s[start]) < 200) ++start;
    const double cpuHz = 39375000.0 / 22;
    // The melody's note lasts a step, the bass's four: the bass's stretch is
    // long enough to tell its pitch from those two semitones away.
    const struct {
        double hz;
        size_t stretch;
    } notes[] = {{cpuHz / 16 / 170, 4096}, {cpuHz / 32 / 428, 16384}};
    for (const auto& note : notes) {
        ASSERT_LT(start + 400 + note.stretch, s.size());
        const double at = powerAt(s, start + 400, note.stretch, note.hz);
        for (const double off : {note.hz * 0.89, note.hz * 1.12})
            EXPECT_GT(at, 20 * powerAt(s, start + 400, note.stretch, off)) << note.hz << " Hz against " << off;
    }
}

// VopNES's machine has no sound: --wav is refused as a bad argument, --hash
// says no sound line, and the demo's writes stay latched (read back).
TEST_F(ToolSound, VopNESsMachineHasNone) {
    FramesToolRun run = runFramesTool(quotedCartridge("vopdemo.nes") + " --frames 10 --no-png --wav s.wav");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "--wav goes with --machine nes: VopNES's machine has no sound")) << run.err;
    EXPECT_TRUE(readFile("s.wav").empty());
    run = runFramesTool(quotedCartridge("vopdemo.nes") + " --frames 10 --no-png --hash --dump-memory m.bin");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "sound")) << run.err;
    const std::vector<uint8_t> memory = readFile("m.bin");
    ASSERT_EQ(memory.size(), 0x10000u);
    EXPECT_EQ(memory[0x4015], 0x07);  // both pulses and the triangle
    EXPECT_EQ(memory[0x4008], 0xFF);
}

// The chirp: A changes the colours, and pulse 2 sweeps; the run's sound
// differs from the one without. --state's JSON holds the APU on the
// console's machine only.
TEST_F(ToolSound, TheChirpAndTheApuInTheStateJson) {
    const std::string image = quotedCartridge("vopdemo.nes") + " --frames 40 --no-png";
    FramesToolRun run = runFramesTool(image + " --machine nes --hash --press 30-31:a --state -");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* part : {"\"apu\": {", "\"pulse2\": {", "\"sweep\": 154,", "\"triangle\": {", "\"control\": 255,",
                             "\"frame_counter\": {", "\"mode\": 4,", "\"inhibit\": 1,"})
        EXPECT_TRUE(contains(run.out, part)) << part << " in " << run.out;
    const size_t at = run.err.find("sound crc32 ");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string withChirp = run.err.substr(at, 20);
    run = runFramesTool(image + " --machine nes --hash");
    EXPECT_FALSE(contains(run.err, withChirp)) << run.err;
    EXPECT_EQ(run.err.find("sound crc32 ") == std::string::npos, false) << run.err;
    run = runFramesTool(image + " --state -");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.out, "\"apu\"")) << run.out;
}

// A script's test hears its own run from its power-on: vop.sound_hash()
// is the CRC-32 of the samples the APU gave; vop.apu() shows the channels
// under the JSON's names ($4015's length bits: pulse 1 and the triangle
// play, pulse 2 waits for the chirp). On VopNES's machine the one is nil, the other the
// CRC of nothing.
TEST_F(ToolSound, AScriptHearsItsTest) {
    const std::string crc = crcText(demoSamples(60));
    std::ofstream("sound.lua") << "test('sound', function()\n"
                                  "  vop.frames(60)\n"
                                  "  if vop.apu() == nil then\n"
                                  "    expect_eq(vop.sound_hash(), '00000000')\n"
                                  "    return\n"
                                  "  end\n"
                                  "  expect_eq(vop.sound_hash(), '"
                               << crc
                               << "')\n"
                                  "  local apu = vop.apu()\n"
                                  "  expect_eq(apu.triangle.control, 0xFF)\n"
                                  "  expect_eq(apu.pulse1.enabled, 1)\n"
                                  "  expect_eq(apu.status.value & 0x0F, 0x05)\n"
                                  "  vop.buttons(1, 'a')\n"
                                  "  vop.frames(2)\n"
                                  "  expect_eq(vop.apu().pulse2.sweep, 0x9A)\n"
                                  "end)\n";
    for (const char* machine : {"nes", "vop"}) {
        const FramesToolRun run =
            runFramesTool(quotedCartridge("vopdemo.nes") + " --machine " + machine + " --script sound.lua");
        EXPECT_EQ(run.status, 0) << machine << ": " << run.err;
    }
}

}  // namespace
