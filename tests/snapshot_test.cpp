// Machine snapshots: a snapshot restored runs the frames the machine it was
// taken of ran, in the machine and through vopframes' state files; and the
// state files the tool must refuse.
#include "driver/snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cpu/console_cpu.h"
#include "cpu/cpu.h"
#include "driver/driver.h"
#include "driver/headless_start.h"
#include "driver/machine.h"
#include "input/input.h"
#include "memory/memory_map.h"
#include "memory/cartridge.h"
#include "ppu/console_ppu.h"
#include "ppu/ppu.h"
#include "sound/latch.h"
#include "scratch_directory.h"
#include "test_support.h"
#include "tool_run.h"
#include "tools/files/picture.h"
#include "tools/files/state_file.h"

namespace {

// One checksum stands for a whole picture, so runs are compared frame by frame without keeping the
// pixels.
uint32_t presentedHash() { return pictureCrc32(pictureOfPresentedFrame()); }

// Right held on frames 3-6 of a stretch and A on 8-9: the games move, so
// the ports and the keys take part.
void holdKeysFor(int frame) {
    // Clearing the keys first makes the input depend on the frame number alone, so two stretches
    // of the same length get the same presses.
    std::memset(keyState, 0, sizeof keyState);
    if (frame >= 3 && frame <= 6) keyState[DIK_RIGHT] = 0x80;
    if (frame >= 8 && frame <= 9) keyState[DIK_S] = 0x80;
}

std::vector<uint32_t> runFrames(int count) {
    std::vector<uint32_t> hashes;
    // Frames count from 1 in each call, not from the machine's start. A call after a restore
    // therefore replays the same keys as the call after the take.
    for (int i = 1; i <= count; ++i) {
        holdKeysFor(i);
        emulateFrame();
        hashes.push_back(presentedHash());
    }
    return hashes;
}

// What a test can look at besides the pictures.
struct Seen {
    std::vector<uint8_t> memory;
    CpuContext cpu;
};
Seen seen() {
    // Only the lower 32 KB of the CPU's memory is copied; the copy stays fixed while the machine
    // runs on.
    Seen s{std::vector<uint8_t>(cpuMemory, cpuMemory + 0x8000), {}};
    cpuGetContext(&s.cpu);
    return s;
}
void expectSame(const Seen& a, const Seen& b) {
    EXPECT_EQ(a.memory, b.memory);
    EXPECT_EQ(a.cpu.pc, b.cpu.pc);
    EXPECT_EQ(a.cpu.a, b.cpu.a);
    EXPECT_EQ(a.cpu.s, b.cpu.s);
    EXPECT_EQ(a.cpu.p, b.cpu.p);
}

struct Case {
    const char* cartridge;
    int before;  // frames run before the snapshot
    // Given to headlessStart as the display's depth; the rows use 8, 16, 24 and 32 so that each
    // kind of surface is saved and restored.
    uint16_t depth;
};
// The demo; sprites by DMA every frame over full name tables; a split in
// frame 2, after the snapshot; both ports read every frame.
const Case kCases[] = {
    {"vopdemo.nes", 40, 32}, {"vopdemo.nes", 7, 8},      {"bench_busy.nes", 5, 16},
    {"ppu_split.nes", 1, 32}, {"input_echo.nes", 4, 24},
};

class SnapshotMachine : public ::testing::TestWithParam<Case> {
protected:
    // Runs even when an ASSERT leaves the test early, so the next case does not start on a machine
    // still running.
    void TearDown() override { headlessStop(); }
};

TEST_P(SnapshotMachine, RestoredRunsTheSameFramesAsAnUninterruptedRun) {
    const Case c = GetParam();
    ASSERT_TRUE(headlessLoad(cartridgePath(c.cartridge).c_str()));
    ASSERT_TRUE(headlessStart(c.depth));
    runFrames(c.before);
    const uint32_t atSnapshot = presentedHash();
    // The snapshot carries arrays such as the machine's memory, so it is kept on the heap rather
    // than the stack.
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    // Twelve frames reach past both key stretches of holdKeysFor (3 to 6 and 8 to 9), so input
    // counts in the comparison.
    const std::vector<uint32_t> uninterrupted = runFrames(12);
    const Seen after = seen();

    // Elsewhere for a while, with other buttons, then back.
    for (int i = 0; i < 23; ++i) {
        std::memset(keyState, 0, sizeof keyState);
        // Return on even turns and Left on odd ones, neither of which holdKeysFor presses, drive
        // the machine away from the recorded run before the restore.
        keyState[i % 2 ? DIK_LEFT : DIK_RETURN] = 0x80;
        emulateFrame();
    }
    ASSERT_TRUE(snapshotRestore(*snapshot));
    // Checked before another frame runs: the display must come back with the machine, not only be
    // drawn right by the next frame.
    EXPECT_EQ(presentedHash(), atSnapshot) << "the presented frame is the snapshot's";
    EXPECT_EQ(runFrames(12), uninterrupted);
    expectSame(seen(), after);
}

std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    std::string name = param.param.cartridge;
    // Test names may hold only letters and digits, so the extension is cut and each underscore
    // becomes an X: "ppu_split.nes", 1, 32 gives "ppuXsplitAfter1At32". The frame count and depth
    // keep the two vopdemo rows apart.
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (ch == '_') ch = 'X';
    return name + "After" + std::to_string(param.param.before) + "At" + std::to_string(param.param.depth);
}
INSTANTIATE_TEST_SUITE_P(SnapshotOf, SnapshotMachine, ::testing::ValuesIn(kCases), caseName);

// A frame cut in its visible run, as a script's call between frames would
// find it: the split of frame 2 has drawn its rows into the live surface
// and the frame flag is set.
void visiblePart(uint32_t cycles) {
    // cpuExec is called directly here, so the frame flag has to be set by hand.
    inFrame = 1;
    cpuExec(cycles);
}
void restOfFrame(uint32_t cycles) {
    // The count must be the one given to visiblePart, so that both parts add up to kVisibleCycles.
    // The order then matters: the flag is cleared and the picture rendered before the NMI, whose
    // handler runs in the vertical blank's cycles.
    cpuExec(kVisibleCycles - cycles);
    inFrame = 0;
    renderFrame();
    if (ppu.ppuRegs[0] & kControlNmi) cpuNmi();
    cpuExec(kVblankCycles);
    endFrame();
}

TEST(Snapshot, TakenMidFrameRunsTheSameFrames) {
    ASSERT_TRUE(headlessLoad(cartridgePath("ppu_split.nes").c_str()));
    ASSERT_TRUE(headlessStart(32));
    emulateFrame();
    const uint32_t cut = 100 * kCyclesPerLine;  // past the split near line 76
    visiblePart(cut);
    // Makes sure the snapshot really is taken inside a frame; otherwise the test would repeat the
    // one between frames.
    ASSERT_EQ(inFrame, 1);
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    restOfFrame(cut);
    const uint32_t splitFrame = presentedHash();
    const std::vector<uint32_t> later = runFrames(5);

    runFrames(9);
    ASSERT_TRUE(snapshotRestore(*snapshot));
    // restOfFrame had cleared the flag after the take, so the restore must set it to 1 again
    // before the same remainder can be run.
    EXPECT_EQ(inFrame, 1);
    restOfFrame(cut);
    EXPECT_EQ(presentedHash(), splitFrame);
    EXPECT_EQ(runFrames(5), later);
    headlessStop();
}

// The console machine's frame cut halfway (a script's stub stops it there):
// the rows its renderer has drawn and the line it is drawing come back with
// the snapshot, so the frame ends as it would have, after frames in which
// the demo's sprites moved elsewhere.
std::vector<uint32_t> consoleFrames(int count) {
    std::vector<uint32_t> hashes;
    for (int i = 1; i <= count; ++i) {
        // No key is held in these frames, so both stretches that are compared have the same input.
        std::memset(keyState, 0, sizeof keyState);
        currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
        hashes.push_back(presentedHash());
    }
    return hashes;
}
uint32_t consoleRestOfFrame() {
    // Asks the PPU how many cycles the frame still needs, runs the CPU for them, and only then
    // closes the frame. It serves both the first run and the restored one, so they end the frame
    // alike.
    consoleCpuExec(consolePpuCyclesToFrameEnd());
    consolePpuFrameDone();
    return presentedHash();
}

TEST(Snapshot, TakenInsideAConsoleFrameRunsTheSameFrames) {
    // The machine is chosen before the image is loaded and started, so that both steps meet the
    // console machine.
    machineChoose(kConsoleMachine);
    ASSERT_TRUE(headlessLoad(cartridgePath("vopdemo.nes").c_str()));
    ASSERT_TRUE(headlessStart(32));
    consoleFrames(30);
    consoleCpuExec(consolePpuCyclesToFrameEnd() / 2);
    consolePpuCyclesToFrameEnd();  // the PPU brought up to now, as the next run's start does
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    const uint32_t cutFrame = consoleRestOfFrame();
    const std::vector<uint32_t> later = consoleFrames(5);

    // Up is held for nine frames to move the sprites away from where the cut frame has them.
    for (int i = 0; i < 9; ++i) {
        std::memset(keyState, 0, sizeof keyState);
        keyState[DIK_UP] = 0x80;
        currentMachine->frame(nullptr, nullptr, nullptr, nullptr);
    }
    // Were the picture still the same here, the match after the restore would prove nothing.
    ASSERT_NE(presentedHash(), cutFrame);
    ASSERT_TRUE(snapshotRestore(*snapshot));
    EXPECT_EQ(consoleRestOfFrame(), cutFrame);
    EXPECT_EQ(consoleFrames(5), later);
    headlessStop();
    // The choice of machine is global and outlasts the test, so it is set back for the tests that
    // follow.
    machineChoose(kVopMachine);
}

TEST(Snapshot, RefusedByADisplayOfAnotherDepthAndWithoutAnImage) {
    ASSERT_TRUE(headlessLoad(cartridgePath("vopdemo.nes").c_str()));
    ASSERT_TRUE(headlessStart(32));
    runFrames(3);
    const Seen taken = seen();
    const uint32_t picture = presentedHash();
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    EXPECT_EQ(snapshot->display.depth, 32);
    runFrames(4);
    // The display is reopened at 16 under the running machine, and one frame is run so there is a
    // known state to compare with after the refusal.
    ASSERT_TRUE(memoryDisplayOpen(16));
    emulateFrame();
    const Seen at16 = seen();
    EXPECT_FALSE(snapshotRestore(*snapshot));
    // A refused restore must change nothing: the depth has to be checked before any part is copied
    // back.
    expectSame(seen(), at16);
    // With the depth back at 32 the same snapshot is accepted, so the refusal neither used it up
    // nor spoiled it.
    ASSERT_TRUE(memoryDisplayOpen(32));
    EXPECT_TRUE(snapshotRestore(*snapshot));
    expectSame(seen(), taken);
    EXPECT_EQ(presentedHash(), picture);

    // Once stopped there is no image, and both the take and the restore must return false.
    headlessStop();
    EXPECT_FALSE(snapshotTake(*snapshot));
    EXPECT_FALSE(snapshotRestore(*snapshot));
}

// Each part of the machine that the frames above may not reach at a frame's
// end (a port in the middle of its reads, a key, a sound latch, character
// memory written through $2007, the cycle counters): scrambled after the
// take, back as it was after the restore.
struct Part {
    const char* name;
    // Points at the live machine, not at a copy, so the same entry serves to read, to scramble and
    // to read again.
    void* bytes;
    size_t size;
};
std::vector<uint8_t> partBytes(const Part& p) {
    const uint8_t* b = static_cast<const uint8_t*>(p.bytes);
    return std::vector<uint8_t>(b, b + p.size);
}

TEST(Snapshot, EveryPartComesBack) {
    ASSERT_TRUE(headlessLoad(cartridgePath("input_echo.nes").c_str()));
    ASSERT_TRUE(headlessStart(32));
    runFrames(5);
    // These values are set after the frames so that they are in place at the take: a port three
    // reads into its sequence, the other with its strobe high, and a key down.
    keyState[DIK_UP] = 0x80;
    controllerPorts[0].readCount = 3;
    controllerPorts[1].strobeHigh = 1;
    const Part parts[] = {
        {"the ports", controllerPorts, sizeof controllerPorts},
        {"the keys", keyState, sizeof keyState},
        {"the sound latch", soundRegs, sizeof soundRegs},
        {"character memory", chrMem, 8192},
        {"the program ROM window", prgRom, 32768},
        {"the pattern cache", patternCache, sizeof patternCache},
        {"the cycles left", &cpuCyclesLeft, sizeof cpuCyclesLeft},
        {"the cycles run", &cpuCyclesRun, sizeof cpuCyclesRun},
        {"the frame flag", &inFrame, sizeof inFrame},
        {"the CPU's memory", cpuMemory, sizeof cpuMemory},
    };
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    // The live bytes are copied apart from the snapshot, so the check does not depend on how the
    // snapshot stores them.
    std::vector<std::vector<uint8_t>> taken;
    for (const Part& p : parts) taken.push_back(partBytes(p));
    for (const Part& p : parts)
        for (size_t i = 0; i < p.size; ++i) static_cast<uint8_t*>(p.bytes)[i] ^= uint8_t(0x5A + i);
    ASSERT_TRUE(snapshotRestore(*snapshot));
    for (size_t i = 0; i < std::size(parts); ++i) EXPECT_EQ(partBytes(parts[i]), taken[i]) << parts[i].name;
    headlessStop();
}

// ---- through the tool

std::vector<std::string> hashLines(const std::string& err) {
    std::vector<std::string> lines;
    size_t from = 0;
    // Skips the six characters of "crc32 " and takes the eight digits after them, in the order the
    // frames were printed. Text without the mark gives an empty list.
    for (size_t at; (at = err.find("crc32 ", from)) != std::string::npos; from = at + 1)
        lines.push_back(err.substr(at + 6, 8));
    return lines;
}

class SnapshotTool : public ::testing::Test {
protected:
    // Each test gets its own fixture and so its own folder; names such as "s.state" are relative
    // to it.
    ScratchDirectory dir;
};

TEST_F(SnapshotTool, SaveThenLoadRunsTheSameFramesAsOneRun) {
    for (const char* cartridge : {"vopdemo.nes", "bench_busy.nes", "input_echo.nes"}) {
        SCOPED_TRACE(cartridge);
        const std::string image = quotedCartridge(cartridge);
        // The keys are given in frames of the whole run. After 30 frames in the first part, frames
        // 35 to 40 are frames 5 to 10 of the loaded part, which is why the two --press ranges
        // differ.
        const FramesToolRun whole = runFramesTool(image + " --frames 50 --every 1 --no-png --hash --press 35-40:right,a");
        ASSERT_EQ(whole.status, 0) << whole.err;
        const FramesToolRun first = runFramesTool(image + " --frames 30 --no-png --save-state s.state");
        ASSERT_EQ(first.status, 0) << first.err;
        const FramesToolRun rest = runFramesTool(
            image + " --load-state s.state --frames 20 --every 1 --no-png --hash --press 5-10:right,a --save-state t.state");
        ASSERT_EQ(rest.status, 0) << rest.err;
        EXPECT_NE(rest.err.find("saved after frame 30"), std::string::npos) << rest.err;
        const std::vector<std::string> all = hashLines(whole.err);
        // Must hold before the next check, which steps 30 entries into the list; entry 30 is frame
        // 31, the first after the load.
        ASSERT_EQ(all.size(), 50u);
        EXPECT_EQ(hashLines(rest.err), std::vector<std::string>(all.begin() + 30, all.end()));
        // The second file counts the frames of both runs.
        const FramesToolRun again = runFramesTool(image + " --load-state t.state --frames 1 --no-png");
        EXPECT_EQ(again.status, 0) << again.err;
        // The loaded file already stood at 30 and 20 more were run, so the count must be 50 and
        // not 20.
        EXPECT_NE(again.err.find("saved after frame 50"), std::string::npos) << again.err;
    }
}

// The bytes of the state file the tool wrote, changed.
using Damage = void (*)(std::vector<uint8_t>& bytes);

struct Refusal {
    const char* name;
    Damage damage;  // null: the file as the row's arguments make it
    const char* arguments;
    // In these rows 2 means the file was read and refused, 1 that it could not be read at all.
    int status;
    const char* says;
};

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Lowest byte first: 2 is written as 02 00 00 00. The vector must already hold four bytes from
    // that position.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Each text also fixes which check speaks first. The row with another version leaves the old CRC
// in place, so the version must be tested before the CRC. Its text names versions 2 and 1 outright
// and has to change along with kStateFileVersion.
const Refusal kRefusals[] = {
    {"a byte changed", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x20; }, "", 2, "is damaged: its CRC-32 says"},
    {"the CRC changed", [](std::vector<uint8_t>& b) { b.back() ^= 1; }, "", 2, "is damaged"},
    {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, "", 2, "cut short or damaged"},
    {"a byte past its end", [](std::vector<uint8_t>& b) { b.push_back(0); }, "", 2, "cut short or damaged"},
    {"cut in the header", [](std::vector<uint8_t>& b) { b.resize(20); }, "", 2, "is cut short: 20 bytes"},
    {"another version", [](std::vector<uint8_t>& b) { put32(b, 8, kStateFileVersion + 1); }, "", 2,
     "is of version 2; this vopframes reads version 1 only"},
    {"not a state file", [](std::vector<uint8_t>& b) { b.assign({'N', 'E', 'S', 0x1a, 1, 1, 0, 0, 0}); }, "", 2,
     "is not a VopNES state file"},
    {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, "", 2, "is empty"},
    {"larger than any", [](std::vector<uint8_t>& b) { b.resize(kStateFileLimit + 1); }, "", 2,
     "is larger than any state file"},
    {"of another image", nullptr, " --load-state s.state", 2,
     "was saved from another image"},  // saved from input_echo below
    {"of another depth", nullptr, " --load-state s.state --depth 16", 2,
     "was saved at depth 32; this run draws at depth 16 (give --depth 32)"},
    {"missing", nullptr, " --load-state missing.state", 1, "cannot read state file 'missing.state'"},
    {"a folder", nullptr, " --load-state .", 1, "cannot read state file '.': not a regular file"},
};

TEST_F(SnapshotTool, RefusesStateFiles) {
    const std::string image = quotedCartridge("shell_counter.nes");
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        // The row is recognised by its name, so renaming it in the table means changing the text
        // here too.
        const bool otherImage = std::string(r.name) == "of another image";
        const FramesToolRun saved =
            runFramesTool(quotedCartridge(otherImage ? "input_echo.nes" : "shell_counter.nes") +
                          " --frames 3 --no-png --save-state s.state");
        ASSERT_EQ(saved.status, 0) << saved.err;
        std::string arguments = r.arguments;
        // The damage goes into a second file made from a freshly saved one, so no row sees the
        // changes of another.
        if (r.damage) {
            std::vector<uint8_t> bytes = readFile("s.state");
            r.damage(bytes);
            writeFile("bad.state", bytes);
            arguments = " --load-state bad.state";
        }
        const FramesToolRun run = runFramesTool(image + arguments + " --frames 2 --out f");
        EXPECT_EQ(run.status, r.status) << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("state file '"), std::string::npos) << run.err;
        EXPECT_TRUE(readFile("f-000002.png").empty()) << "no frame runs from a refused state";
    }
}

// A file whose CRC is right but whose machine could not be: the PPU
// address would take $2007 past the PPU's memory.
TEST_F(SnapshotTool, RefusesAMachineThatCannotBe) {
    const std::string path = cartridgePath("shell_counter.nes");
    const std::vector<uint8_t> bytes = readFile(path);
    ASSERT_TRUE(headlessLoad(path.c_str()));
    ASSERT_TRUE(headlessStart(32));
    emulateFrame();
    auto snapshot = std::make_unique<MachineSnapshot>();
    ASSERT_TRUE(snapshotTake(*snapshot));
    headlessStop();
    const std::string name = path;
    // The image holds pointers to the name and the bytes, so both must live as long as it is used.
    const StateImage image{&name, bytes.data(), bytes.size()};
    std::string error;
    uint32_t frame = 0;
    auto back = std::make_unique<MachineSnapshot>();
    // An unchanged snapshot must first survive the way out and back, frame number 7 included. The
    // refusals below then come from the changed field and not from the encoding.
    std::vector<uint8_t> file = stateFileEncode(*snapshot, 7, image);
    ASSERT_TRUE(stateFileDecode(file.data(), file.size(), "s", image, *back, frame, error)) << error;
    EXPECT_EQ(frame, 7u);
    EXPECT_EQ(std::memcmp(back->memory, snapshot->memory, sizeof back->memory), 0);
    EXPECT_EQ(back->display.presented, snapshot->display.presented);

    // Each change breaks one field's range, mostly by the smallest step: $4000 follows $3FFF, and
    // a pattern pixel of 4 follows 3.
    const struct {
        void (*change)(MachineSnapshot& s);
        const char* says;
    } kCannot[] = {
        {[](MachineSnapshot& s) { s.ppu.vramAddress = 0x4000; }, "a PPU address past $3FFF"},
        {[](MachineSnapshot& s) { s.inFrame = 2; }, "a frame flag other than 0 or 1"},
        {[](MachineSnapshot& s) { s.patternCache[1][77] = 4; }, "a pattern pixel past 3"},
        {[](MachineSnapshot& s) { s.ports[1].useJoystick = 9; }, "a port's device other than 0 or 1"},
    };
    for (const auto& c : kCannot) {
        SCOPED_TRACE(c.says);
        // A fresh copy per row keeps the changes from adding up. Encoding after the change gives
        // the file a matching CRC, so it gets as far as the checks on its contents.
        auto changed = std::make_unique<MachineSnapshot>(*snapshot);
        c.change(*changed);
        file = stateFileEncode(*changed, 1, image);
        writeFile("bad.state", file);
        const FramesToolRun run = runFramesTool(quotedCartridge("shell_counter.nes") + " --load-state bad.state");
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("state file 'bad.state' is malformed: " + std::string(c.says)), std::string::npos)
            << run.err;
    }
}

TEST_F(SnapshotTool, AStateThatCannotBeWrittenIsAFailure) {
    const std::string image = quotedCartridge("shell_counter.nes");
    FramesToolRun run = runFramesTool(image + " --frames 2 --no-png --save-state no/such/s.state");
    // The folder does not exist, so the run itself succeeds and only the writing fails: status 1,
    // not the 2 of a refusal.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write state file 'no/such/s.state'"), std::string::npos) << run.err;

    // The reference keeps its bytes.
    ASSERT_EQ(runFramesTool(image + " --frames 2 --out ref").status, 0);
    const std::vector<uint8_t> reference = readFile("ref-000002.png");
    // The state would go over the very picture the run is to be compared with. The tool must
    // refuse with status 2, and the bytes read before and after must match.
    run = runFramesTool(image + " --frames 2 --no-png --expect ref-000002.png --save-state ref-000002.png");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("is the --expect picture"), std::string::npos) << run.err;
    EXPECT_EQ(readFile("ref-000002.png"), reference);
}

}  // namespace
