// The debug file ld65 writes (ld65 --dbgfile game.dbg, version 2): the
// game's labels by name and by address, and the source line of each byte of
// its code. One record a line, a type then key=value pairs separated by
// commas (strings quoted, numbers decimal or 0x hex, lists joined by '+'):
//
//     version major=2,minor=0
//     seg     id=0,name="CODE",start=0x008000,size=0x001C,addrsize=absolute,type=ro,oname="game.nes",ooffs=16
//     span    id=4,seg=0,start=0,size=1
//     line    id=10,file=0,line=14,span=4
//     sym     id=10,name="reset",addrsize=absolute,scope=0,def=18,val=0x8000,seg=0,type=lab
//
// The reader is strict: a line it cannot read, a reference to a record that
// does not exist or a span outside its segment is an error naming the line;
// only records and keys it does not know are skipped (newer minor versions
// add them). Names are taken as ld65 writes them, also those no source can
// write (ca65 names a macro's .local labels "LOCAL-MACRO_SYMBOL-000D").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// No record: a missing reference, an address without a label or line. ld65
// writes it too, for a cheap label that has no label before it.
constexpr uint32_t kDebugNone = 0xFFFFFFFF;
// The largest debug file read; a big game's is a few megabytes.
constexpr size_t kDebugFileLimit = size_t(64) << 20;

struct DebugSourceFile {
    std::string name;  // as ca65 was given it
    uint32_t size = 0;
    uint32_t mtime = 0;
};

struct DebugSegment {
    std::string name;
    uint32_t start = 0;  // the address of its first byte
    uint32_t size = 0;
    bool writable = false;  // type=rw
    bool inImage = false;   // ld65 wrote it to an output file
    uint32_t imageOffset = 0;
    std::string outputName;
    // Its addresses are the CPU's. Not so for a read-only segment written
    // to the image below $8000, where the board has no program ROM: that
    // is the iNES header or character memory, whose addresses are not the
    // CPU's (both start at 0, where the zero page is).
    bool cpuAddresses = false;
};

// A span's CPU address is its segment's start plus its start.
struct DebugSpan {
    uint32_t segment = 0;
    uint32_t start = 0;
    uint32_t size = 0;
    uint32_t dataType = kDebugNone;  // ca65 types the spans of .byte, .word...
};

// The line's type as ca65 writes it.
enum DebugLineType : uint32_t {
    kDebugLineAssembler = 0,
    kDebugLineExternal = 1,  // a C line from cc65
    kDebugLineMacro = 2,
};

struct DebugLine {
    uint32_t file = 0;
    uint32_t line = 0;
    uint32_t type = kDebugLineAssembler;
    uint32_t count = 0;           // macro or .repeat depth
    std::vector<uint32_t> spans;  // the bytes it produced
};

struct DebugScope {
    std::string name;
    uint32_t parent = kDebugNone;
    // The names its symbols are written under, "player::inner"; empty for
    // a module's scope.
    std::string fullName;
    bool typeable = true;  // as DebugSymbol::typeable, for its whole name
};

enum DebugSymbolKind { kDebugLabel, kDebugEquate, kDebugOtherSymbol };

struct DebugSymbol {
    // "lives", "player::hit", "reset@wait": scopes as ca65 names them, a
    // cheap label after the label it belongs to.
    std::string name;
    DebugSymbolKind kind = kDebugOtherSymbol;
    uint32_t value = 0;
    uint32_t segment = kDebugNone;
    uint32_t size = 0;
    bool cheap = false;
    uint32_t depth = 0;             // named scopes around it
    uint32_t defined = kDebugNone;  // the line that defines it
    // A name a source can write, each of its parts: found by name and
    // suggested. One that ca65 made up (or made of one) only names its
    // address, in reports and the trace.
    bool typeable = true;
};

// Every record vector is indexed by the records' ids.
struct DebugInfo {
    std::string name;  // the file, as messages name it
    uint32_t minor = 0;
    std::vector<DebugSourceFile> files;
    std::vector<DebugSegment> segments;
    std::vector<DebugSpan> spans;
    std::vector<DebugLine> lines;
    std::vector<DebugScope> scopes;
    std::vector<DebugSymbol> symbols;
    std::vector<uint32_t> byName;   // the typeable labels and equates, sorted by name
    std::vector<uint32_t> labelAt;  // 64 Ki entries: a symbol or kDebugNone
    std::vector<uint32_t> lineAt;   // 64 Ki entries: a line or kDebugNone
};

// Reads a regular file (never waiting on a pipe or a device). False with
// the reason in error: "game.dbg:12: ..." for a line at fault, "cannot read
// debug file 'game.dbg': ..." for a file that cannot be read.
bool debugFileRead(const std::string& path, DebugInfo& info, std::string& error);
// The same from text in memory; name stands for the file in messages. On
// false info is left empty.
bool debugFileParse(std::string_view text, const std::string& name, DebugInfo& info, std::string& error);

// The address of "lives", "player::hit", "score+1" or "table-$10" (the
// offset decimal, 0x or $ hexadecimal), labels and equates alike. False with
// the reason in error: "unknown label 'livs' (did you mean lives?)".
bool debugLabelAddress(const DebugInfo& info, std::string_view text, uint16_t& address, std::string& error);
// The label at an address, empty when none: a typeable one where there is one.
std::string_view debugLabelAt(const DebugInfo& info, uint16_t address);
// The source line of the byte at an address, or nullptr.
const DebugLine* debugSourceAt(const DebugInfo& info, uint16_t address);
// "game.s:214".
std::string debugSourceText(const DebugInfo& info, const DebugLine& line);
// "$8029 (main@over, game.s:64)": the address with its label and source
// line where info (which may be null) knows them.
std::string debugAddressText(const DebugInfo* info, uint16_t address);
// The labels and equates nearest to an unknown name by edit distance, best
// first, at most most of them and none far off.
std::vector<std::string> debugNearestNames(const DebugInfo& info, std::string_view name, size_t most = 3);

// Whether the debug file belongs to the image (the whole .nes file, named
// imageName): each segment ld65 wrote to it must lie within it, and each
// segment of program ROM where the image's header puts it. One warning per
// segment that does not, naming it. With operandBytes (each opcode's
// operand bytes, kDebugUnknownOpcode for one the CPU does not know) the
// source lines' code too: each line's span in the image must be whole
// instructions, an opcode's length ending where the next line's code
// begins; one warning for the first span (by address) that is not. None
// when all agree.
constexpr uint8_t kDebugUnknownOpcode = 0xFF;
std::vector<std::string> debugCheckImage(const DebugInfo& info, const uint8_t* image, size_t size,
                                         std::string_view imageName, const uint8_t* operandBytes = nullptr);
// Whether any line record has code or data: a file of ca65 without -g has
// none (its lines only name where symbols are defined).
bool debugHasSourceLines(const DebugInfo& info);
