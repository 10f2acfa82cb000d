// The two machines through the frame tool, run as its own process: the test
// cartridges that tell them apart (tests/cartridges/machine_*.s) with what
// each machine gives, and --machine's way through the tool (the trace, the
// JSON, state files, scripts and their cycles).
#ifdef VOP_FRAMES_TOOL

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cpu/console_cpu.h"
#include "driver/headless_start.h"
#include "driver/machine.h"
#include "driver/snapshot.h"
#include "memory/console_map.h"
#include "scratch_directory.h"
#include "sound/console_apu.h"
#include "test_support.h"
#include "tool_run.h"
#include "tools/files/state_file.h"

namespace {

class ToolMachine : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

uint32_t get32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void put32At(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// The APU's fields in a state file: per pulse 2 + 2 + 8 + 10 bytes, 7
// cycles, 6 words, 27 bytes, 7 levels, the first pending sample and 40
// pending sums.
constexpr size_t kApuPayloadBytes = 2 * 22 + 7 * 8 + 6 * 2 + 27 + 7 * 4 + 8 + 40 * 4;

struct MachineCase {
    const char* cartridge;
    const char* machine;
    int status;
    const char* err;  // a part of standard error
};

// 0 on the console; on VopNES's machine a bit for each check where it
// differs by design (the bits are listed in each cartridge's source).
TEST_F(ToolMachine, TestCartridgesGiveEachMachinesResult) {
    const MachineCase cases[] = {
        {"machine_memory.nes", "nes", 0, "result 0 (passed) in frame 1"},
        // RAM mirrors, both open-bus reads, the port's bits, the ROM write.
        {"machine_memory.nes", "vop", 1, "result 47 (failed) in frame 1"},
        // Open bus as the last byte the data bus carried: every check.
        {"machine_open_bus.nes", "nes", 0, "result 0 (passed) in frame 1"},
        {"machine_open_bus.nes", "vop", 1, "result 63 (failed) in frame 1"},
        {"machine_cpu.nes", "nes", 0, "result 0 (passed) in frame 1"},
        {"machine_cpu.nes", "vop", 1, "result 31 (failed) in frame 1"},
        {"machine_unofficial.nes", "nes", 0, "result 0 (passed) in frame 1"},
        {"machine_unofficial.nes", "vop", 3, "the CPU stopped at the unknown opcode $A7 at $8025 in frame 1"},
        {"machine_ppu.nes", "nes", 0, "result 0 (passed) in frame 3"},
        // The flag and the toggle kept (the toggle leaves the palette
        // writes after it a byte off), the attribute bits, the ROM write.
        {"machine_ppu.nes", "vop", 1, "result 87 (failed) in frame 2"},
        {"machine_dummy.nes", "nes", 0, "result 0 (passed) in frame 4"},
        // No dummy read of $2002 or $2007, a $2002 read that clears
        // nothing, INC's one write.
        {"machine_dummy.nes", "vop", 1, "result 13 (failed) in frame 3"},
        {"machine_vram.nes", "nes", 0, "result 0 (passed) in frame 3"},
        // Toggles of their own, no mirrors at $3F14-$3F1C, whole
        // entries, a palette read that leaves the buffer, t without $2000,
        // $2004 reads that step, no latch.
        {"machine_vram.nes", "vop", 1, "result 253 (failed) in frame 2"},
        {"machine_costs.nes", "nes", 0, "result 0 (passed) in frame 240"},
        // A frame of other length and a flag no read clears: no case has
        // its sides.
        {"machine_costs.nes", "vop", 1, "result 255 (failed) in frame 208"},
        {"machine_costs_modes.nes", "nes", 0, "result 0 (passed) in frame 252"},
        // LAX stops VopNES's CPU.
        {"machine_costs_modes.nes", "vop", 3, "the CPU stopped at the unknown opcode $BF at $845A in frame 201"},
        {"machine_vblank.nes", "nes", 0, "result 0 (passed) in frame 179"},
        // VopNES's frame, flag and NMI: all but one check (a set flag
        // and no NMI one dot after the sync's) differ.
        {"machine_vblank.nes", "vop", 1, "result 247 (failed) in frame 327"},
        {"machine_sprites.nes", "nes", 0, "result 0 (passed) in frame 16"},
        // VopNES's sprite-0 rule and flag timing, and no overflow flag.
        {"machine_sprites.nes", "vop", 1, "result 46 (failed) in frame 6"},
        {"machine_chr_ram.nes", "nes", 0, "result 0 (passed) in frame 2"},
        {"machine_chr_ram.nes", "vop", 5, "uses character RAM, which VopNES's machine does not have"},
        {"machine_apu.nes", "nes", 0, "result 0 (passed) in frame"},
        // The latch: no length counts down, no flag is ever set or raises
        // an IRQ, no sample plays or steals a cycle.
        {"machine_apu.nes", "vop", 1, "result 231 (failed) in frame"},
        {"machine_apu_reset.nes", "nes", 0, "result 0 (passed) in frame"},
        // The latch keeps what was written over the reset; no flag ever.
        {"machine_apu_reset.nes", "vop", 1, "result 25 (failed) in frame"},
    };
    for (const MachineCase& c : cases) {
        const FramesToolRun run = runFramesTool(quotedCartridge(c.cartridge) + " --machine " + c.machine +
                                                " --until-status --frames 600 --no-png");
        EXPECT_EQ(run.status, c.status) << c.cartridge << " on " << c.machine << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.err)) << c.cartridge << " on " << c.machine << ": " << run.err;
    }
    // The default is VopNES's machine.
    const FramesToolRun run = runFramesTool(quotedCartridge("machine_cpu.nes") + " --until-status --no-png");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "result 31 (failed)")) << run.err;
}

// --dump-memory reads as the machine's reads would: the RAM's mirrors and
// open bus under the console's, where every open-bus address gives the byte
// the run's last access left on the bus (the cartridge's JMP loop: the
// jump's high byte), not its own page's number.
TEST_F(ToolMachine, MemoryDumpsReadTheMachinesMap) {
    const struct {
        const char* machine;
        uint8_t mirror, openBus;  // $0923 (RAM's $0123 on the console), $4018-$5FFF
    } cases[] = {{"nes", 0x5A, 0x80}, {"vop", 0x00, 0x00}};
    for (const auto& c : cases) {
        const FramesToolRun run = runFramesTool(quotedCartridge("machine_memory.nes") + " --machine " + c.machine +
                                                " --until-status --no-png --dump-memory memory.bin");
        const std::vector<uint8_t> memory = readFile("memory.bin");
        ASSERT_EQ(memory.size(), 0x10000u) << c.machine << ": " << run.err;
        EXPECT_EQ(memory[0x0123], 0x5A) << c.machine;
        EXPECT_EQ(memory[0x0923], c.mirror) << c.machine;
        EXPECT_EQ(memory[0x5000], c.openBus) << c.machine;
        EXPECT_EQ(memory[0x4020], c.openBus) << c.machine;
        EXPECT_EQ(memory[0x5FFE], c.openBus) << c.machine;
    }
}

// The tool's own ports stand in front of the console's map as of VopNES's:
// $4018 and $4019 are open bus there, and still the tool's.
TEST_F(ToolMachine, TheToolsPortsWorkOnBoth) {
    for (const char* machine : {"nes", "vop"}) {
        const FramesToolRun run = runFramesTool(quotedCartridge("port_exit.nes") + " --machine " + machine +
                                                " --print-port 0x4018 --exit-port 0x4019 --no-png");
        EXPECT_EQ(run.status, 7) << machine << ": " << run.err;
        EXPECT_EQ(run.out, "hello from the port\n") << machine;
    }
}

// --input and a script's buttons reach the game through the machine's
// ports: the console's with bits 5-7 from the bus (a button held reads $41
// on both).
TEST_F(ToolMachine, ButtonsReachTheGameOnBoth) {
    std::ofstream("moves.txt") << "1-20 1:right\n";
    std::ofstream("pad.lua") << "test('pad', function()\n  vop.buttons(1, 'b')\n  vop.frames(10)\n"
                                "  expect_eq(vop.read(0x10), 0x40)\nend)\n";
    const struct {
        const char* machine;
        uint8_t first;  // the read of A, not held, as it came
    } cases[] = {{"nes", 0x40}, {"vop", 0x00}};
    for (const auto& c : cases) {
        const std::string image = quotedCartridge("machine_ports.nes") + " --machine " + c.machine;
        FramesToolRun run = runFramesTool(image + " --input moves.txt --frames 10 --no-png --dump-ram ram.bin");
        const std::vector<uint8_t> ram = readFile("ram.bin");
        ASSERT_EQ(ram.size(), 0x800u) << c.machine << ": " << run.err;
        EXPECT_EQ(ram[0x10], 0x01) << c.machine;
        EXPECT_EQ(ram[0x11], c.first) << c.machine;
        run = runFramesTool(image + " --script pad.lua");
        EXPECT_EQ(run.status, 0) << c.machine << ": " << run.err;
    }
}

TEST_F(ToolMachine, AMachineOfAnotherNameIsRefused) {
    const FramesToolRun run = runFramesTool(quotedCartridge("machine_cpu.nes") + " --machine c64");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "--machine wants vop or nes, not 'c64'")) << run.err;
}

// The console's DMA stalls 513 or 514 cycles by the write's parity; VopNES's
// costs nothing. vop.call counts the console's cycles, and vop.cpu() adds
// them up.
TEST_F(ToolMachine, ScriptCallsCountTheMachinesCycles) {
    const char* const kTest = R"(
test('dma', function()
  local before = vop.cpu().cycles
  local now = vop.call(0x8000).cycles - 12
  local later = vop.call(0x8010).cycles - 15
  expect_eq(vop.cpu().cycles - before, now + later + 27)
  if machine == 'nes' then
    expect(math.min(now, later) == 513 and math.max(now, later) == 514, now .. ' and ' .. later)
  else
    expect(now == 0 and later == 0, now .. ' and ' .. later)
  end
end)
)";
    for (const char* machine : {"nes", "vop"}) {
        std::ofstream("dma.lua") << "local machine = '" << machine << "'\n" << kTest;
        const FramesToolRun run =
            runFramesTool(quotedCartridge("machine_dma.nes") + " --machine " + machine + " --script dma.lua");
        EXPECT_EQ(run.status, 0) << machine << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "ok 1 dma")) << machine << ": " << run.err;
    }
}

// A snapshot of the console machine holds its core's count and its PPU's
// state: the frames after a restore are the frames after the take. A stop
// is the machine's: a JAM on the console's, an unknown opcode on VopNES's.
TEST_F(ToolMachine, ScriptSnapshotsAndStopsAreTheMachines) {
    std::ofstream("again.lua") << R"(
test('again', function()
  vop.frames(3)
  local s = vop.snapshot()
  vop.frames(5)
  local cycles, status = vop.cpu().cycles, vop.read(0x2002)
  vop.restore(s)
  vop.frames(5)
  expect_eq(vop.cpu().cycles, cycles)
  expect_eq(vop.read(0x2002), status)
end)
test('stop', function()
  vop.write(0x0300, 0x02)
  vop.call(0x0300)
end)
)";
    const struct {
        const char* machine;
        const char* stop;
    } cases[] = {{"nes", "$0300 stopped at the JAM opcode $02 at $0300"},
                 {"vop", "$0300 stopped at the unknown opcode $02 at $0300"}};
    for (const auto& c : cases) {
        const FramesToolRun run =
            runFramesTool(quotedCartridge("machine_dma.nes") + " --machine " + c.machine + " --script again.lua");
        EXPECT_EQ(run.status, 1) << c.machine << ": " << run.err;
        EXPECT_TRUE(contains(run.err, "ok 1 again")) << c.machine << ": " << run.err;
        EXPECT_TRUE(contains(run.err, c.stop)) << c.machine << ": " << run.err;
    }
}

// The byte the data bus carried is part of the console machine's state: a
// state file keeps it, and open bus gives it again after the restore.
TEST_F(ToolMachine, StateFilesKeepTheDataBus) {
    const std::string path = cartridgePath("machine_open_bus.nes");
    const std::vector<uint8_t> bytes = readFile(path);
    machineChoose(kConsoleMachine);
    ASSERT_TRUE(headlessLoad(path.c_str()));
    ASSERT_TRUE(headlessStart(32));
    currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    EXPECT_EQ(snapshot->consoleCpu.dataBus, consoleCpuDataBus());
    const StateImage image{&path, bytes.data(), bytes.size()};
    for (const uint8_t bus : {uint8_t(0xC7), uint8_t(0x3A)}) {
        snapshot->consoleCpu.dataBus = bus;
        const std::vector<uint8_t> file = stateFileEncode(*snapshot, 1, image);
        auto back = std::make_unique<MachineSnapshot>();
        std::string error;
        uint32_t frame = 0;
        ASSERT_TRUE(stateFileDecode(file.data(), file.size(), "s", image, *back, frame, error)) << error;
        EXPECT_EQ(back->consoleCpu.dataBus, bus);
        ASSERT_TRUE(snapshotRestore(*back));
        EXPECT_EQ(consolePeek(0x5000), bus);
    }
    headlessStop();
    machineChoose(kVopMachine);
}

// The console's state files carry its APU: a state restored twice runs the
// same sound (the cartridge's sample plays through these frames) and the same
// APU; a file whose APU holds what it cannot is refused, and one saved
// before the machine had an APU (its payload ends before the APU's part) is
// refused by name.
TEST_F(ToolMachine, StateFilesCarryTheApu) {
    const std::string path = cartridgePath("machine_apu.nes");
    const std::vector<uint8_t> bytes = readFile(path);
    machineChoose(kConsoleMachine);
    ASSERT_TRUE(headlessLoad(path.c_str()));
    ASSERT_TRUE(headlessStart(32));
    for (int i = 0; i < 13; ++i) currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    const StateImage image{&path, bytes.data(), bytes.size()};
    const std::vector<uint8_t> file = stateFileEncode(*snapshot, 13, image);
    auto back = std::make_unique<MachineSnapshot>();
    std::string error;
    uint32_t frame = 0;
    ASSERT_TRUE(stateFileDecode(file.data(), file.size(), "s", image, *back, frame, error)) << error;
    const ConsoleApuState& a = snapshot->consoleApu;
    const ConsoleApuState& b = back->consoleApu;
    EXPECT_GT(a.done, 13 * 29000);
    EXPECT_EQ(b.done, a.done);
    EXPECT_EQ(b.frameStart, a.frameStart);
    EXPECT_EQ(b.pulse[1].next, a.pulse[1].next);
    EXPECT_EQ(b.noiseShift, a.noiseShift);
    EXPECT_EQ(b.dmcCurrent, a.dmcCurrent);
    EXPECT_EQ(b.dmcControl, a.dmcControl);
    EXPECT_EQ(b.lowPass, a.lowPass);
    EXPECT_EQ(b.firstPending, a.firstPending);

    consoleApuSetSampling(true);
    auto runFrom = [&](std::vector<int16_t>& sound, ConsoleApuState& apu) {
        EXPECT_TRUE(snapshotRestore(*back));
        size_t count = 0;
        consoleApuSamples(&count);
        std::vector<int16_t> before(count);
        consoleApuTakeSamples(before.data(), count);
        for (int i = 0; i < 4; ++i) currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
        consoleApuSamples(&count);
        sound.resize(count);
        consoleApuTakeSamples(sound.data(), count);
        consoleApuGetState(&apu);
    };
    std::vector<int16_t> first, second;
    ConsoleApuState apuFirst, apuSecond;
    runFrom(first, apuFirst);
    runFrom(second, apuSecond);
    consoleApuSetSampling(false);
    EXPECT_GT(first.size(), 3000u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(apuFirst.done, apuSecond.done);
    EXPECT_EQ(apuFirst.dmcCurrent, apuSecond.dmcCurrent);
    EXPECT_EQ(apuFirst.noiseShift, apuSecond.noiseShift);
    bool heard = false;
    for (size_t i = 1; i < first.size(); ++i) heard = heard || first[i] != first[0];
    EXPECT_TRUE(heard);

    // A triangle step past the sequence's 32.
    auto bad = std::make_unique<MachineSnapshot>(*snapshot);
    bad->consoleApu.triangleStep = 40;
    const std::vector<uint8_t> badFile = stateFileEncode(*bad, 13, image);
    EXPECT_FALSE(stateFileDecode(badFile.data(), badFile.size(), "s", image, *back, frame, error));
    EXPECT_TRUE(contains(error, "is malformed: a triangle step or clock out of range")) << error;

    // The same file without the APU's part, as the console machine saved it
    // before: the payload cut, its sizes and CRC made again.
    std::vector<uint8_t> payload(get32At(file, 28));
    uLongf got = uLongf(payload.size());
    ASSERT_EQ(uncompress(payload.data(), &got, file.data() + 36, get32At(file, 32)), Z_OK);
    payload.resize(payload.size() - kApuPayloadBytes);
    uLongf packedSize = compressBound(uLong(payload.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, payload.data(), uLong(payload.size()), 6), Z_OK);
    std::vector<uint8_t> old(file.begin(), file.begin() + 36);
    put32At(old, 28, uint32_t(payload.size()));
    put32At(old, 32, uint32_t(packedSize));
    old.insert(old.end(), packed.begin(), packed.begin() + long(packedSize));
    const uint32_t crc = uint32_t(crc32_z(crc32_z(0, nullptr, 0), old.data(), old.size()));
    old.resize(old.size() + 4);
    put32At(old, old.size() - 4, crc);
    EXPECT_FALSE(stateFileDecode(old.data(), old.size(), "s", image, *back, frame, error));
    EXPECT_TRUE(contains(error, "console machine had no APU yet")) << error;
    headlessStop();
    machineChoose(kVopMachine);
}

// The trace names the console's opcodes and counts its cycles from power-on
// (the reset's 7 first); the JSON and the state files say their machine,
// and a state of one machine is refused by the other.
TEST_F(ToolMachine, TraceJsonAndStatesAreTheMachines) {
    const std::string image = quotedCartridge("machine_unofficial.nes");
    FramesToolRun run = runFramesTool(image + " --machine nes --frames 1 --no-png --trace -");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "8000  78        SEI ")) << run.out.substr(0, 200);
    EXPECT_TRUE(contains(run.out, "SP:FD CYC:7\n")) << run.out.substr(0, 200);
    EXPECT_TRUE(contains(run.out, "8025  A7 20     LAX $20 = 55 ")) << run.out;

    run = runFramesTool(image + " --machine nes --frames 2 --no-png --save-state nes.state --state state.json");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> json = readFile("state.json");
    EXPECT_TRUE(contains(std::string(json.begin(), json.end()), "\"machine\": \"nes\"")) << run.err;

    run = runFramesTool(image + " --frames 1 --no-png --load-state nes.state");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err,
                         "state file 'nes.state' was saved by the nes machine; this run is on the vop "
                         "machine (--machine nes loads it)"))
        << run.err;
    run = runFramesTool(image + " --machine nes --frames 1 --no-png --load-state nes.state --state -");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "\"machine\": \"nes\"")) << run.out;
    // The console's count goes on from the state's.
    const size_t at = run.out.find("\"cycles\": ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(std::stoll(run.out.substr(at + 10)), 3 * 29000);
}

// --state's ppu under the console's machine: v, t, fine X and where the PPU
// stands. console_split's frame ends a few dots into the pre-render line,
// after its NMI set t and fine X to 0 and table 0; v is as the last visible
// line left it: coarse Y wrapped from row 29 (the vertical table flipped),
// the split's table 1 from the horizontal copies, coarse X 2 after the next
// line's two fetches. VopNES's machine has none of these.
TEST_F(ToolMachine, StateJsonHasTheConsolesScroll) {
    const std::string image = quotedCartridge("console_split.nes") + " --frames 10 --no-png --state -";
    FramesToolRun run = runFramesTool(image + " --machine nes");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* part : {"\"v\": 3074,", "\"t\": 0,", "\"fine_x\": 0,", "\"line\": 261,", "\"dot\": "})
        EXPECT_TRUE(contains(run.out, part)) << part << " in " << run.out;
    run = runFramesTool(image);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.out, "\"fine_x\"")) << run.out;
}

// The demo under the console's machine, 300 frames with the player moved
// and the colours changed. Its start waits two vertical blanks for the
// console's PPU before it writes the city's name tables; frames 100, 200
// and 300 were looked at: the bar at the top, the city scrolling below it,
// the figure right of the middle, then up and left of it over the second
// theme's colours, bats and saucers, eight by sixteen, as the console pairs
// their tiles.
TEST_F(ToolMachine, TheDemoUnderTheConsolesMachine) {
    const FramesToolRun run = runFramesTool(quotedCartridge("vopdemo.nes") +
                                            " --machine nes --frames 300 --every 100 --no-png --hash"
                                            " --press 20-60:right --press 120-121:a --press 150-190:up,left");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* line : {"frame 100 crc32 3e5b88bd", "frame 200 crc32 83379536", "frame 300 crc32 2c673fd5"})
        EXPECT_TRUE(contains(run.err, line)) << line << " in " << run.err;
}

}  // namespace

#endif
