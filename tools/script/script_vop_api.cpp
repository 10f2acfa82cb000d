/*
 * Builds the global table vop, through which a Lua script drives and inspects the machine, and
 * gives the other script code its shared handling of addresses, registers and snapshots. An entry
 * of the table takes its arguments from the Lua stack, raises on a bad one, works on the machine
 * or its globals (cpuMemory, ppu, currentMachine) and returns the number of results it pushed. The
 * runner carries what outlasts a call: the frame and cycle counts, the memory account, and the
 * pictures saved and read. scriptOpenVop has to run first, as it also registers the snapshot's
 * metatable and two registry tables.
 */
#include "tools/script/script_vop_api.h"

#include <sys/stat.h>

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/machine.h"
#include "driver/snapshot.h"
#include "memory/memory_map.h"
#include "ppu/ppu.h"
#include "tools/debug/debug_file.h"
#include "tools/files/picture.h"
#include "tools/files/png_file.h"
#include "tools/frames_sound.h"
#include "tools/input_script.h"
#include "tools/script/frames_script.h"
#include "tools/script/script_binding.h"
#include "tools/script/script_check.h"
#include "tools/script/script_traps.h"
#include "tools/script/script_watch.h"
#include "video/memory_display.h"

namespace {

// The range is checked before the cast, so -1 and 256 raise instead of turning into 255 and 0.
uint8_t byteAt(lua_State* L, int index) {
    const lua_Integer v = argInteger(L, index);
    if (v < 0 || v > 0xFF) scriptRaisef(L, "%lld is not a byte", (long long)v);
    return uint8_t(v);
}

// Scripts count the ports from 1, the machine from 0. An empty text is not parsed and leaves the
// mask at 0, so no button is held.
int buttons(lua_State* L, ScriptRunner& r) {
    const lua_Integer port = argInteger(L, 1);
    if (port != 1 && port != 2) scriptRaisef(L, "vop.buttons: port %lld, not 1 or 2", (long long)port);
    const std::string_view text = argString(L, 2);
    uint8_t mask = 0;
    std::string error;
    if (!text.empty() && !inputParseButtons(text, mask, error)) scriptRaisef(L, "vop.buttons: %s", error.c_str());
    r.machine->holdButtons(r.machine->user, int(port - 1), mask);
    return 0;
}

// A byte, or (not one) a table of count bytes from a on, as read gives them.
int pushBytes(lua_State* L, uint16_t a, lua_Integer count, bool one, uint8_t (*read)(uint16_t)) {
    // The script sees two result types: a plain number here, a table below, even for a count of 0
    // or 1.
    if (one) {
        lua_pushinteger(L, read(a));
        return 1;
    }
    lua_createtable(L, int(count), 0);
    for (lua_Integer i = 0; i < count; ++i) {
        // The address wraps at 16 bits: two bytes from 0xFFFF are those at 0xFFFF and 0x0000. They
        // land at the table's indices 1 and 2, as Lua counts from 1.
        lua_pushinteger(L, read(uint16_t(a + i)));
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Reads have no effect on any device: the trace's peek.
int read(lua_State* L, ScriptRunner& r) {
    const uint16_t a = scriptAddress(L, r, 1);
    // Leaving the count out is not the same as giving 1: vop.read(a) is a number, vop.read(a, 1) a
    // table of one.
    if (lua_isnoneornil(L, 2)) return pushBytes(L, a, 1, true, currentMachine->peek);
    const lua_Integer count = argInteger(L, 2);
    // The limit keeps the count within an int for pushBytes and lets 65536 read the whole address
    // space once. A count of 0 gives an empty table.
    if (count < 0 || count > 0x10000)
        scriptRaisef(L, "vop.read: a count of %lld bytes, not 0 to 65536", (long long)count);
    return pushBytes(L, a, count, false, currentMachine->peek);
}

int read16(lua_State* L, ScriptRunner& r) {
    const uint16_t a = scriptAddress(L, r, 1);
    // Low byte first, and the shift binds tighter than the or: 0x34 at a and 0x12 at a + 1 give
    // 0x1234. At 0xFFFF the high byte comes from 0x0000.
    lua_pushinteger(L, currentMachine->peek(a) | currentMachine->peek(uint16_t(a + 1)) << 8);
    return 1;
}

// Into memory as it lies; only vop.poke_register goes through the map.
int write(lua_State* L, ScriptRunner& r) {
    const uint16_t a = scriptAddress(L, r, 1);
    if (lua_istable(L, 2)) {
        const lua_Integer count = lua_Integer(lua_rawlen(L, 2));
        // Entries are checked and stored one at a time, so {1, 2, 300} raises at the third with 1
        // and 2 already in memory. The address wraps past 0xFFFF as in pushBytes.
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_rawgeti(L, 2, i);
            lua_Integer byte = 0;
            // As unsigned, a negative number becomes a huge one, so the one comparison refuses
            // both -1 and 256.
            if (!scriptIntegerAt(L, -1, byte) || uint64_t(byte) > 0xFF) {
                char name[48];
                std::snprintf(name, sizeof name, "byte %lld of the table", (long long)i);
                // Called for its error, which names the entry; the result is not used.
                fieldByte(L, name);
            }
            cpuMemory[uint16_t(a + i - 1)] = uint8_t(byte);
            lua_pop(L, 1);
        }
        return 0;
    }
    cpuMemory[a] = byteAt(L, 2);
    return 0;
}

// Both arguments are checked before the map sees the write, so a bad byte causes no device effect.
int pokeRegister(lua_State* L, ScriptRunner& r) {
    const uint16_t a = scriptAddress(L, r, 1);
    cpuMapWrite(a, byteAt(L, 2));
    return 0;
}

// The table is a copy: changing its fields does not move the CPU until they are given to
// vop.set_cpu. The cycles are the runner's count, not part of the CPU's context.
int cpuTable(lua_State* L, ScriptRunner& r) {
    CpuContext cpu;
    cpuGetContext(&cpu);
    scriptPushRegisters(L, cpu, r.cycles, true);
    return 1;
}

// Starts from the CPU's present registers, so {a = 5} changes A and leaves the others. The context
// is set last: a bad field raises while the CPU is still untouched.
int setCpu(lua_State* L, ScriptRunner& r) {
    // Needed because scriptTakeRegisters takes nil as no change, which would let vop.set_cpu()
    // pass without a word.
    argType(L, 1, LUA_TTABLE);
    CpuContext cpu;
    cpuGetContext(&cpu);
    scriptTakeRegisters(L, r, 1, cpu);
    cpuSetContext(&cpu);
    return 0;
}

// A picture's name is a plain name: a test writes nowhere but where the
// command line says.
bool plainName(const std::string& name) {
    // Refusing a leading dot rules out "." and ".." as well as hidden files; the loop below lets
    // no slash through, so the name stays within its folder.
    if (name.empty() || name[0] == '.') return false;
    // The cast matters where char is signed: isalnum is undefined for negative values other than
    // EOF.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// Joins the path and records what the disk holds at this moment. "out" and "a.png" give
// "out/a.png"; an empty folder gives "a.png", with "." looked up as the folder. A file not there
// yet is no error: fileKnown is just false.
ScriptPictureFile pictureFile(const std::string& folder, const std::string& name) {
    ScriptPictureFile f;
    f.path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    f.name = name;
    f.folderKnown = ::stat(folder.empty() ? "." : folder.c_str(), &f.folder) == 0;
    f.fileKnown = ::stat(f.path.c_str(), &f.file) == 0;
    return f;
}

// Device and inode find the same file under another name or through a link. A file that does not
// exist yet has neither, so the same name in the same folder counts too.
bool samePicture(const ScriptPictureFile& a, const ScriptPictureFile& b) {
    const auto same = [](const struct stat& x, const struct stat& y) {
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    };
    return (a.fileKnown && b.fileKnown && same(a.file, b.file)) ||
           (a.folderKnown && b.folderKnown && same(a.folder, b.folder) && a.name == b.name);
}

// The flag is set before the raise, so the report keeps the refusal whatever becomes of the error.
[[noreturn]] void refusePicture(lua_State* L, ScriptRunner& r, const std::string& message) {
    r.report->pictureRefused = true;
    scriptRaise(L, message.c_str());
}

// Kept once each, and so many at most: the lists are held outside the
// script's memory, and no suite has more pictures than this.
constexpr size_t kPictureLimit = 10000;
void notePicture(lua_State* L, ScriptRunner& r, std::vector<ScriptPictureFile>& pictures, const ScriptPictureFile& file,
                 const char* what) {
    for (ScriptPictureFile& known : pictures)
        if (samePicture(known, file)) {
            // An earlier entry may date from before the file existed, so a newer identity replaces
            // it; a failed look at the disk does not wipe out a known one.
            if (file.fileKnown) known = file;
            return;
        }
    // Reached for new pictures only: with the list full, one already in it can still be saved or
    // read again.
    if (pictures.size() >= kPictureLimit)
        refusePicture(L, r,
                      std::string(what) + ": more than " + std::to_string(kPictureLimit) + " pictures in one run");
    pictures.push_back(file);
}

// The order counts: the target's identity is looked up first, then compared with the run's inputs
// and the references read so far, and only then is anything written.
int savePng(lua_State* L, ScriptRunner& r) {
    std::string name = argName(L, 1, "vop.save_png");
    if (!plainName(name))
        scriptRaisef(L, "vop.save_png: '%s' is not a plain name (letters, digits, _ - .)", name.c_str());
    // "shot" becomes "shot.png" and "shot.png" stays. The comparison heeds case, so "a.PNG"
    // becomes "a.PNG.png". The length test keeps size() - 4 from wrapping below zero.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) name += ".png";
    ScriptPictureFile target = pictureFile(r.options->pictures, name);
    const std::string& path = target.path;
    const ScriptOptions& o = *r.options;
    const std::string input = o.inputAt ? o.inputAt(path, o.inputUser) : std::string();
    if (!input.empty()) refusePicture(L, r, "vop.save_png: '" + path + "' is " + input + ": it is not written over");
    for (const ScriptPictureFile& reference : r.references)
        if (samePicture(target, reference))
            refusePicture(L, r,
                          "vop.save_png: '" + path + "' is the reference '" + reference.name +
                              "' vop.expect_picture read: it is not written over");
    std::string error;
    if (!pngWritePicture(path, pictureOfPresentedFrame(), error))
        scriptRaisef(L, "vop.save_png: cannot write '%s': %s", path.c_str(), error.c_str());
    r.report->written.push_back(path);
    // Looked up again because the write may have created the file. Without its inode,
    // expectPicture could not recognise it later under another name.
    target.fileKnown = ::stat(path.c_str(), &target.file) == 0;
    notePicture(L, r, r.saved, target, "vop.save_png");
    lua_pushstring(L, path.c_str());
    return 1;
}

// The report's list of the pictures written is held for the script too:
// the most its new path can take is charged before the picture is
// written, then what it took.
int savePngCharged(lua_State* L, ScriptRunner& r) {
    size_t length = 0;
    // The type is tested first because lua_tolstring would turn a number on the stack into a
    // string in place.
    if (lua_type(L, 1) == LUA_TSTRING) lua_tolstring(L, 1, &length);
    // The 8 covers the slash and ".png" that savePng may add, 5 characters. With folder "out" and
    // name "shot" this allows 15, and "out/shot.png" takes 12.
    const size_t most = r.options->pictures.size() + length + 8 + sizeof(std::string);
    ScriptMemory& memory = r.memory;
    if (!scriptCharge(memory, most)) {
        lua_pushliteral(L, "not enough memory");
        throw ScriptRaised{};
    }
    const std::vector<std::string>& written = r.report->written;
    const size_t before = written.size();
    try {
        const int results = savePng(L, r);
        // The estimate goes back before the real cost is added; otherwise the path would be
        // charged twice.
        memory.used -= most;
        for (size_t i = before; i < written.size(); ++i) memory.used += written[i].size() + sizeof(std::string);
        return results;
    } catch (...) {
        // An error from savePng must give the estimate back too, or each failed call would shrink
        // what the script may use.
        memory.used -= most;
        throw;
    }
}

// A reference beside the script, compared as --expect compares.
int expectPicture(lua_State* L, ScriptRunner& r) {
    const std::string name = argName(L, 1, "vop.expect_picture");
    const lua_Integer tolerance = argOptInteger(L, 2, 0);
    if (!plainName(name)) scriptRaisef(L, "vop.expect_picture: '%s' is not a plain name", name.c_str());
    const ScriptPictureFile file = pictureFile(r.folder, name);
    // Checked before the file is read, so a picture this run saved is refused even if it would
    // match.
    for (const ScriptPictureFile& saved : r.saved)
        if (samePicture(file, saved))
            refusePicture(L, r,
                          "vop.expect_picture: '" + name + "' is the picture '" + saved.path +
                              "' vop.save_png wrote: a frame is not compared with itself");
    // Noted before the read and the comparison, so that a later vop.save_png cannot write over the
    // reference even when this check fails.
    notePicture(L, r, r.references, file, "vop.expect_picture");
    const std::string path = r.folder + name;
    Picture reference;
    std::string error;
    if (!pngReadPicture(path, reference, error)) scriptFail(L, r, "cannot read the picture '" + name + "': " + error);
    const Picture frame = pictureOfPresentedFrame();
    // Sizes are compared first, as a count of differing pixels means something only for pictures
    // of the same size.
    if (frame.width != reference.width || frame.height != reference.height)
        scriptFail(L, r,
                   "frame " + std::to_string(r.frame) + " and '" + name +
                       "' differ in size: " + std::to_string(reference.width) + " x " +
                       std::to_string(reference.height) + " against 256 x 240");
    const uint64_t differing = pictureCompare(frame, reference, nullptr);
    // The tolerance is the number of pixels that may differ: with 3, three pass and four fail. A
    // negative one counts as 0, which also keeps the cast to unsigned from making it huge.
    if (differing > uint64_t(tolerance < 0 ? 0 : tolerance))
        scriptFail(L, r,
                   "frame " + std::to_string(r.frame) + " and '" + name + "' differ in " + std::to_string(differing) +
                       " pixels (tolerance " + std::to_string(tolerance) + ")");
    return 0;
}

// The PPU under the same names as the state file's.
int ppuTable(lua_State* L, ScriptRunner&) {
    const std::pair<const char*, lua_Integer> fields[] = {
        {"control", ppu.ppuRegs[0]},        {"mask", ppu.ppuRegs[1]},          {"status", ppu.ppuRegs[2]},
        {"oam_address", ppu.ppuRegs[3]},    {"scroll_x", ppu.scrollX},         {"scroll_y", ppu.scrollY},
        {"scroll_latch", ppu.scrollToggle}, {"address_latch", ppu.ppuRegs[6]}, {"address_high", ppu.addressHigh},
        {"vram_address", ppu.vramAddress},  {"read_buffer", ppu.readBuffer},   {"mirroring", ppu.mirroring}};
    lua_createtable(L, 0, int(std::size(fields)));
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}

// The PPU's bus as $2007 sees it, palette included, without touching it.
uint8_t vramAt(uint16_t address) {
    // The bus has 14 address bits, so 0x4000 is 0x0000 again; vop.vram relies on this when a run
    // of bytes passes 0x3FFF.
    address &= 0x3FFF;
    // The 32 palette bytes repeat up to 0x3FFF: 0x3F25 reads 0x3F05.
    if (address >= 0x3F00) return ppu.ppuMemory[0x3F00 + (address & 0x1F)];
    return ppuRead(address);
}

int vram(lua_State* L, ScriptRunner&) {
    const lua_Integer a = argInteger(L, 1);
    const lua_Integer count = argOptInteger(L, 2, 1);
    // A count of 0x4000 covers the whole bus once. The start and the count are checked apart, so 2
    // bytes from 0x3FFF are allowed, the second coming from 0x0000.
    if (a < 0 || a > 0x3FFF || count < 0 || count > 0x4000)
        scriptRaisef(L, "vop.vram: address %lld, %lld bytes", (long long)a, (long long)count);
    return pushBytes(L, uint16_t(a), count, lua_isnoneornil(L, 2), vramAt);
}

int oam(lua_State* L, ScriptRunner&) {
    const lua_Integer index = argInteger(L, 1);
    // Four bytes a sprite: sprite 2 starts at byte 8, and sprite 63 takes bytes 252 to 255, the
    // last of the 256.
    if (index < 0 || index > 63) scriptRaisef(L, "vop.oam: sprite %lld, not 0 to 63", (long long)index);
    const uint8_t* sprite = &ppu.oam[index * 4];
    const std::pair<const char*, lua_Integer> fields[] = {
        {"y", sprite[0]}, {"tile", sprite[1]}, {"attributes", sprite[2]}, {"x", sprite[3]}};
    lua_createtable(L, 0, 4);
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}

int palette(lua_State* L, ScriptRunner&) {
    lua_createtable(L, 32, 0);
    // Index 1 holds the byte at 0x3F00 and index 32 the one at 0x3F1F, as they lie in ppuMemory.
    for (int i = 0; i < 32; ++i) {
        lua_pushinteger(L, ppu.ppuMemory[0x3F00 + i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// A snapshot is a full userdata: where the test stood, and the machine,
// held outside Lua and charged to the script's memory with its pictures.
// The metatable is hidden, so that only the collector frees it; a snapshot
// freed can still be reached, from a finalizer of a table that held it,
// and its machine is then null.
struct ScriptSnapshot {
    // Owned by the userdata. Null until snapshot() allocates it and again after snapshotFree, so
    // users must test it.
    MachineSnapshot* machine;
    // What this snapshot now adds to the script's memory.used; it must change together with that
    // sum, since snapshotFree takes off exactly this much.
    size_t charged;
    uint32_t frame;
    uint64_t cycles;
};
constexpr const char* kSnapshotType = "vop.snapshot";

// Copes with a snapshot left half made by an error, and with a second call: deleting null does
// nothing, and charged is then 0.
int snapshotFree(lua_State* L) {
    auto* taken = static_cast<ScriptSnapshot*>(luaL_testudata(L, 1, kSnapshotType));
    if (!taken) return 0;
    delete taken->machine;
    taken->machine = nullptr;
    scriptRunnerOf(L).memory.used -= taken->charged;
    taken->charged = 0;
    return 0;
}

int snapshot(lua_State* L, ScriptRunner& r) {
    scriptNotInStub(L, r, "vop.snapshot");
    // A finalizer the allocation runs comes before the snapshot.
    auto* taken = static_cast<ScriptSnapshot*>(lua_newuserdatauv(L, sizeof(ScriptSnapshot), 0));
    *taken = ScriptSnapshot{};
    // The fields have to be zeroed before this, because from here on the collector may hand the
    // object to snapshotFree, which deletes its pointer.
    luaL_setmetatable(L, kSnapshotType);
    const ScriptBusy busy{r};
    // The most its pictures can be asked first, then what they are.
    ScriptMemory& memory = r.memory;
    // Two frames, one for the display's surface and one for its presented picture.
    const size_t most = sizeof(MachineSnapshot) + 2 * memoryDisplayFrameBytes(32);
    if (!scriptCharge(memory, most)) {
        lua_pushliteral(L, "not enough memory");
        // A C++ throw, so busy is destroyed and r.busy counts down again. Nothing was charged, and
        // the collector finds the empty userdata.
        throw ScriptRaised{};
    }
    // Set before the allocation and the take: if either fails, the collector still gives the whole
    // charge back through snapshotFree.
    taken->charged = most;
    taken->machine = new MachineSnapshot;
    if (!snapshotTake(*taken->machine)) scriptRaisef(L, "vop.snapshot: no machine to take");
    const MemoryDisplayFrames& display = taken->machine->display;
    // Capacity and not size, as that is the memory the buffers really hold.
    const size_t bytes = sizeof(MachineSnapshot) + display.surface.capacity() + display.presented.capacity();
    // Swaps the estimate for the real cost: with 1000 used, 300 estimated and 120 real, 820 remain
    // charged.
    memory.used = memory.used - most + bytes;
    taken->charged = bytes;
    taken->frame = r.frame;
    taken->cycles = r.cycles;
    return 1;
}

int restore(lua_State* L, ScriptRunner& r) {
    const auto* taken = static_cast<const ScriptSnapshot*>(luaL_testudata(L, 1, kSnapshotType));
    // A snapshot another test takes is never taken when --filter leaves
    // that test out: say which tests those are, not only "got nil".
    if (!taken && lua_isnoneornil(L, 1) && !r.leftOut.empty()) {
        std::string names;
        // At most the last five names are listed, those nearest to this test. With 7 left out, the
        // loop starts at index 2 and the text ends in "and 2 more".
        const size_t shown = std::min<size_t>(r.leftOut.size(), 5);
        for (size_t i = r.leftOut.size() - shown; i < r.leftOut.size(); ++i)
            names.append(names.empty() ? "'" : ", '").append(r.leftOut[i]).append("'");
        if (shown < r.leftOut.size())
            names.append(" and ").append(std::to_string(r.leftOut.size() - shown)).append(" more");
        scriptRaisef(L,
                     "vop.restore: no snapshot (nil): the test that takes it did not run, as --filter '%s' left out "
                     "the tests before this one: %s",
                     r.options->filter.c_str(), names.c_str());
    }
    if (!taken) argFault(L, 1, "a snapshot");
    scriptNotInStub(L, r, "vop.restore");
    const ScriptBusy busy{r};
    if (!taken->machine) scriptRaisef(L, "vop.restore: the snapshot was freed (it was reached from a finalizer)");
    if (!snapshotRestore(*taken->machine)) scriptRaisef(L, "vop.restore: the snapshot does not fit the machine");
    // The counts follow only after the machine was restored, so a refused snapshot leaves them
    // alone. The snapshot is not freed here and can be restored again.
    r.frame = taken->frame;
    r.cycles = taken->cycles;
    return 0;
}

int label(lua_State* L, ScriptRunner& r) {
    // Called for its check alone, since scriptAddress by itself would also take a number.
    argString(L, 1);
    lua_pushinteger(L, scriptAddress(L, r, 1));
    return 1;
}

// No debug file, an address out of range and an address without a source line all give nil, not an
// error. The range is tested before the cast, which would turn 0x18000 into 0x8000.
int where(lua_State* L, ScriptRunner& r) {
    const lua_Integer a = argInteger(L, 1);
    const DebugLine* line =
        r.options->debug && a >= 0 && a <= 0xFFFF ? debugSourceAt(*r.options->debug, uint16_t(a)) : nullptr;
    if (!line) {
        lua_pushnil(L);
        return 1;
    }
    const std::string text = debugSourceText(*r.options->debug, *line);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// Turns the run's trace on or off; says whether the run keeps one, so that
// a script traces where --trace asks and runs the same without it.
int trace(lua_State* L, ScriptRunner& r) {
    // lua_toboolean accepts a value of any type, a missing one as false, so the type is checked
    // here.
    argType(L, 1, LUA_TBOOLEAN);
    const bool kept = r.machine->trace != nullptr;
    if (kept) r.machine->trace(r.machine->user, lua_toboolean(L, 1));
    lua_pushboolean(L, kept);
    return 1;
}

int hash(lua_State* L, ScriptRunner&) {
    char text[16];
    // Padded to eight digits, so that hashes compare as text: 0xBEEF gives "0000beef".
    std::snprintf(text, sizeof text, "%08x", pictureCrc32(pictureOfPresentedFrame()));
    lua_pushstring(L, text);
    return 1;
}

// ---- the sound: the console machine's APU and its samples

// The channels by the --state JSON's names; nil on VopNES's machine, which
// has no APU (its registers are a latch vop.read sees).
int apuTable(lua_State* L, ScriptRunner&) {
    if (!framesSoundMade()) {
        lua_pushnil(L);
        return 1;
    }
    const std::vector<FramesApuGroup> groups = framesApuGroups();
    lua_createtable(L, 0, int(groups.size()));
    for (const FramesApuGroup& group : groups) {
        lua_createtable(L, 0, int(group.fields.size()));
        for (const FramesApuField& field : group.fields) {
            lua_pushinteger(L, lua_Integer(field.value));
            lua_setfield(L, -2, field.name);
        }
        // Setting the field pops the group's table and leaves the outer one on top for the next
        // group.
        lua_setfield(L, -2, group.name);
    }
    return 1;
}

// The CRC-32 of the test's samples since its power-on, as --hash's sound
// line gives a run's; on VopNES's machine that of no samples, 00000000.
int soundHash(lua_State* L, ScriptRunner&) {
    framesSoundTake();
    char text[16];
    std::snprintf(text, sizeof text, "%08x", framesSoundCrc());
    lua_pushstring(L, text);
    return 1;
}

// ---- the table

const luaL_Reg kVop[] = {
    {"frames", scriptGuarded<scriptFrames>},
    {"buttons", scriptGuarded<buttons>},
    {"read", scriptGuarded<read>},
    {"read16", scriptGuarded<read16>},
    {"write", scriptGuarded<write>},
    {"poke_register", scriptGuarded<pokeRegister>},
    {"cpu", scriptGuarded<cpuTable>},
    {"set_cpu", scriptGuarded<setCpu>},
    {"call", scriptGuarded<scriptCall>},
    {"label", scriptGuarded<label>},
    {"where", scriptGuarded<where>},
    {"hash", scriptGuarded<hash>},
    {"trace", scriptGuarded<trace>},
    {"on_read", scriptGuarded<scriptOnRead>},
    {"on_write", scriptGuarded<scriptOnWrite>},
    {"on_exec", scriptGuarded<scriptOnExec>},
    {"stopped", scriptGuarded<scriptStopped>},
    {"run_until", scriptGuarded<scriptRunUntil>},
    {"snapshot", scriptGuarded<snapshot>},
    {"restore", scriptGuarded<restore>},
    {"ppu", scriptGuarded<ppuTable>},
    {"vram", scriptGuarded<vram>},
    {"oam", scriptGuarded<oam>},
    {"palette", scriptGuarded<palette>},
    {"save_png", scriptGuarded<savePngCharged>},
    {"expect_picture", scriptGuarded<expectPicture>},
    {"stub", scriptGuarded<scriptStub>},
    {"calls", scriptGuarded<scriptCalls>},
    // the sound
    {"apu", scriptGuarded<apuTable>},
    {"sound_hash", scriptGuarded<soundHash>},
    {nullptr, nullptr},
};

// The collector's alone: it frees the machine a snapshot holds.
const luaL_Reg kSnapshotMeta[] = {{"__gc", snapshotFree}, {nullptr, nullptr}};

}  // namespace

void scriptOpenVop(lua_State* L, ScriptRunner& r) {
    // Makes an empty table with room for the entries; the next call fills it.
    luaL_newlibtable(L, kVop);
    scriptSetFunctions(L, kVop, r);
    // Has to come while the table is still on top of the stack: lua_setglobal pops it.
    scriptOpenCheck(L, r);
    lua_setglobal(L, "vop");
    luaL_newmetatable(L, kSnapshotType);
    scriptSetFunctions(L, kSnapshotMeta, r);
    // With __metatable set, Lua's getmetatable gives a script this string instead of the table,
    // and setmetatable raises on a snapshot.
    lua_pushstring(L, kSnapshotType);
    lua_setfield(L, -2, "__metatable");
    // The metatable stays in the registry under kSnapshotType, where luaL_setmetatable and
    // luaL_testudata find it.
    lua_pop(L, 1);
    // The registry is out of reach for ordinary script code, and what these tables hold is kept
    // from the collector.
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_stubs");
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "vop_watches");
}

// The pointer is borrowed: it holds only as long as the userdata is alive, so the caller must keep
// that on the stack or otherwise referenced. On null, frame and cycles are left unset.
const MachineSnapshot* scriptSnapshotAt(lua_State* L, int index, uint32_t& frame, uint64_t& cycles) {
    const auto* taken = static_cast<const ScriptSnapshot*>(luaL_testudata(L, index, kSnapshotType));
    if (!taken || !taken->machine) return nullptr;
    frame = taken->frame;
    cycles = taken->cycles;
    return taken->machine;
}

uint16_t scriptAddress(lua_State* L, const ScriptRunner& r, int index) {
    lua_Integer a = 0;
    if (scriptIntegerAt(L, index, a)) {
        if (a < 0 || a > 0xFFFF) scriptRaisef(L, "address %lld is not from 0 to 0xFFFF", (long long)a);
        return uint16_t(a);
    }
    // A number that gets here has no integer value, such as 1.5; it is refused now so that it is
    // not looked up as a label named "1.5".
    if (lua_type(L, index) == LUA_TNUMBER) argFault(L, index, "an address or a label");
    const char* text = argString(L, index);
    if (!r.options->debug) scriptRaisef(L, "'%s' is a label, and there is no debug file (--dbg)", text);
    uint16_t value = 0;
    std::string error;
    if (!debugLabelAddress(*r.options->debug, text, value, error)) scriptRaisef(L, "%s", error.c_str());
    return value;
}

// The debug file goes on as a pointer, null when there is none, so debugAddressText has to accept
// null.
std::string scriptAddressText(const ScriptRunner& r, uint16_t address) {
    return debugAddressText(r.options->debug, address);
}

// Leaves one new table on the stack. Its size of 7 is the six fields below and pc, which is added
// on request.
void scriptPushRegisters(lua_State* L, const CpuContext& cpu, uint64_t cycles, bool pc) {
    lua_createtable(L, 0, 7);
    const std::pair<const char*, lua_Integer> fields[] = {{"a", cpu.a}, {"x", cpu.x}, {"y", cpu.y},
                                                          {"p", cpu.p}, {"s", cpu.s}, {"cycles", lua_Integer(cycles)}};
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    if (pc) {
        lua_pushinteger(L, cpu.pc);
        lua_setfield(L, -2, "pc");
    }
}

// Fills cpu one register at a time, so an error can leave it half changed: pass a copy, as setCpu
// does, and not the live state. A missing or nil table changes nothing.
void scriptTakeRegisters(lua_State* L, const ScriptRunner& r, int index, CpuContext& cpu) {
    if (lua_isnoneornil(L, index)) return;
    argType(L, index, LUA_TTABLE);
    // The names accepted. "cycles", which scriptPushRegisters adds to its table, is not one of
    // them.
    static const char* const kRegisters[] = {"a", "x", "y", "p", "s", "pc"};
    scriptOnlyKeys(L, index, "unknown register", kRegisters, std::size(kRegisters));
    // In the order of the first five names above, as the loop pairs them by index. pc is 16 bits
    // wide and may be a label, so it is taken apart.
    uint8_t* bytes[] = {&cpu.a, &cpu.x, &cpu.y, &cpu.p, &cpu.s};
    const char* const* names = kRegisters;
    for (int i = 0; i < 5; ++i) {
        // The field's value is pushed even when it is nil, so the pop below runs either way; nil
        // leaves the register as it was.
        if (scriptRawField(L, index, names[i]) != LUA_TNIL) *bytes[i] = fieldByte(L, names[i]);
        lua_pop(L, 1);
    }
    const int pc = scriptRawField(L, index, "pc");
    lua_Integer number = 0;
    // Strings pass, as labels for scriptAddress. Anything else that is no integer is refused here
    // with pc named, because scriptAddress would speak of an argument at index -1.
    if (pc != LUA_TNIL && pc != LUA_TSTRING && !scriptIntegerAt(L, -1, number))
        scriptRaisef(L, "pc: an address or a label expected, got %s", scriptGiven(L, -1).c_str());
    if (pc != LUA_TNIL) cpu.pc = scriptAddress(L, r, -1);
    lua_pop(L, 1);
}
