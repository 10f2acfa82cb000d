#include "tools/frames_sound.h"

#include <zlib.h>

#include "driver/machine.h"
#include "sound/console_apu.h"

namespace {

struct Sound {
    bool on = false;
    bool keep = false;
    uint32_t crc = 0;
    uint64_t count = 0;
    std::vector<int16_t> kept;
};
Sound sound;

}  // namespace

bool framesSoundMade() { return currentMachine == &kConsoleMachine; }

void framesSoundStart(bool keep) {
    framesSoundStop();
    sound.on = framesSoundMade();
    sound.keep = keep && sound.on;
    if (sound.on) consoleApuSetSampling(true);
}

void framesSoundTake() {
    if (!sound.on) return;
    int16_t chunk[1024];
    size_t taken;
    while ((taken = consoleApuTakeSamples(chunk, sizeof chunk / sizeof chunk[0])) > 0) {
        uint8_t bytes[sizeof chunk];
        for (size_t i = 0; i < taken; ++i) {
            bytes[2 * i] = uint8_t(chunk[i]);
            bytes[2 * i + 1] = uint8_t(uint16_t(chunk[i]) >> 8);
        }
        sound.crc = uint32_t(crc32_z(sound.crc, bytes, taken * 2));
        sound.count += taken;
        if (sound.keep) sound.kept.insert(sound.kept.end(), chunk, chunk + taken);
    }
}

void framesSoundStop() {
    if (sound.on) {
        consoleApuSetSampling(false);
        int16_t dropped[1024];
        while (consoleApuTakeSamples(dropped, sizeof dropped / sizeof dropped[0]) > 0) {}
    }
    sound = Sound{};
}

uint32_t framesSoundCrc() { return sound.crc; }
uint64_t framesSoundCount() { return sound.count; }
const std::vector<int16_t>& framesSoundKept() { return sound.kept; }

std::vector<FramesApuGroup> framesApuGroups() {
    ConsoleApuState a;
    consoleApuGetState(&a);
    const ConsoleApuChannels c = consoleApuChannels();
    std::vector<FramesApuGroup> groups;
    for (int i = 0; i < 2; ++i) {
        const ConsoleApuPulse& p = a.pulse[i];
        groups.push_back({i ? "pulse2" : "pulse1",
                          {{"control", p.control},
                           {"sweep", p.sweep},
                           {"period", p.period},
                           {"enabled", p.enabled},
                           {"length", c.length[i]},
                           {"step", p.step},
                           {"envelope", p.envelopeDecay},
                           {"output", c.pulse[i]}}});
    }
    groups.push_back({"triangle",
                      {{"control", a.triangleControl},
                       {"period", a.triangleTimer},
                       {"enabled", a.triangleEnabled},
                       {"length", c.length[2]},
                       {"linear", a.triangleLinear},
                       {"step", a.triangleStep},
                       {"output", c.triangle}}});
    groups.push_back({"noise",
                      {{"control", a.noiseControl},
                       {"period", a.noisePeriod},
                       {"enabled", a.noiseEnabled},
                       {"length", c.length[3]},
                       {"shift", a.noiseShift},
                       {"envelope", a.noiseEnvelopeDecay},
                       {"output", c.noise}}});
    groups.push_back({"dmc",
                      {{"control", a.dmcControl},
                       {"start", a.dmcAddress},
                       {"length", a.dmcLength},
                       {"address", a.dmcCurrent},
                       {"bytes", c.dmcBytes},
                       {"irq", c.dmcIrq},
                       {"output", c.dmc}}});
    groups.push_back(
        {"frame_counter",
         {{"mode", a.frameMode ? 5 : 4}, {"inhibit", a.frameInhibit}, {"irq", c.frameIrq}, {"step", a.frameLast}}});
    groups.push_back({"status", {{"value", consoleApuPeekStatus(0x4015)}}});
    return groups;
}
