// The reader of ld65's debug file, on the labels cartridge that the build
// links with one (the addresses it gives are checked against the assembled
// bytes and the source lines against labels.s itself) and on small texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tools/debug/debug_file.h"

using namespace std::string_literals;

namespace {

constexpr const char* kVersion = "version\tmajor=2,minor=0\n";

// The labels cartridge as the tests share it: the parsed debug file, its raw text, the linked
// image and the assembler source. A nonempty error means that the debug file was not read, and
// then sourceName and source stay empty.
struct LabelsCartridge {
    DebugInfo info;
    std::string error;
    std::vector<uint8_t> image;
    std::string debugText;
    std::string sourceName;            // as the debug file names it
    // Line n is at index n - 1, so whoever searches here adds 1 to match the numbers in the debug
    // file.
    std::vector<std::string> source;  // its lines, from line 1
};

std::string readText(const std::string& name) {
    const std::vector<uint8_t> bytes = readFile(name);
    return std::string(bytes.begin(), bytes.end());
}

// Loaded on the first call and kept for the whole run, as a function's static is initialized once.
// The tests get it const; those that need a changed image or text copy it first.
const LabelsCartridge& labels() {
    static const LabelsCartridge cartridge = [] {
        LabelsCartridge c;
        c.image = readFile(cartridgePath("labels.nes"));
        c.debugText = readText(cartridgePath("labels.dbg"));
        // Returns with error set and the source unread; the fixture's SetUp reports it, as no
        // assertion can be made from here that would stop the test.
        if (!debugFileRead(cartridgePath("labels.dbg"), c.info, c.error)) return c;
        // ca65 was given the source's whole path.
        for (const DebugSourceFile& file : c.info.files)
            if (file.name.size() >= 9 && file.name.compare(file.name.size() - 9, 9, "/labels.s") == 0)
                c.sourceName = file.name;
        std::string line;
        for (const char ch : readText(c.sourceName)) {
            if (ch != '\n') {
                line.push_back(ch);
                continue;
            }
            // A line is kept when its newline is reached, so the text must end with one for its
            // last line to count.
            c.source.push_back(line);
            line.clear();
        }
        return c;
    }();
    return cartridge;
}

// The number of the line of labels.s that reads text (blanks and a
// comment around it aside), or 0.
uint32_t sourceLine(const std::string& text) {
    const std::vector<std::string>& source = labels().source;
    for (size_t i = 0; i < source.size(); ++i) {
        // Without a semicolon find() gives npos, and substr then takes the whole line.
        std::string line = source[i].substr(0, source[i].find(';'));
        // On a blank line npos as the count erases everything.
        line.erase(0, line.find_first_not_of(" \t"));
        // npos + 1 wraps to 0, so a line with nothing left is erased from its start rather than
        // out of range.
        line.erase(line.find_last_not_of(" \t") + 1);
        // The first match wins, so a text looked up here should be on one line of labels.s only,
        // or its first use is meant.
        if (line == text) return uint32_t(i + 1);
    }
    // Fails the test without ending it; the 0 returned is no line's number, so a comparison with a
    // real line fails as well.
    ADD_FAILURE() << "labels.s has no line '" << text << "'";
    return 0;
}

// The address of a label, an equate or an expression such as score+1. A refused expression fails
// the test with the reader's reason, but the caller goes on with the address it gets back.
uint16_t addressOf(const DebugInfo& info, const std::string& label) {
    uint16_t address = 0;
    std::string error;
    EXPECT_TRUE(debugLabelAddress(info, label, address, error)) << label << ": " << error;
    return address;
}

// The error of a label expression that has none is "".
std::string error(const DebugInfo& info, const std::string& text) {
    // The address is thrown away, as callers want the reason alone.
    uint16_t address = 0;
    std::string reason;
    debugLabelAddress(info, text, address, reason);
    return reason;
}

// The byte the CPU reads at a program ROM address of the 32 KiB image.
uint8_t romByte(uint16_t address) {
    const std::vector<uint8_t>& image = labels().image;
    // The 16 bytes are the iNES header, and program ROM follows it from $8000: $8000 is at offset
    // 16 and $FFFA at 32778. The address must be $8000 or above; past the end of a short image the
    // byte is 0.
    const size_t offset = 16 + size_t(address - 0x8000);
    return offset < image.size() ? image[offset] : 0;
}
// Words are stored low byte first. The shift binds tighter than the |, so only the second byte is
// moved up.
uint16_t romWord(uint16_t address) { return uint16_t(romByte(address) | romByte(uint16_t(address + 1)) << 8); }

// The source line of an address as "line N", or "none".
std::string lineAt(uint16_t address) {
    // Null where no source line covers the address, which the tests see as "none".
    const DebugLine* line = debugSourceAt(labels().info, address);
    if (!line) return "none";
    return "line " + std::to_string(line->line);
}
// Written in the same form as lineAt, so that the two compare directly and a failure prints both
// line numbers.
std::string lineOf(const std::string& text) { return "line " + std::to_string(sourceLine(text)); }

// Guards the tests that need the real cartridge. A fatal failure in SetUp keeps the test body from
// running, so the bodies may index the image and look up source lines without checking again.
class DebugFileLabels : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(labels().error, "");
        ASSERT_FALSE(labels().source.empty()) << "labels.s not found through the debug file";
        // Header and 32 KiB of program ROM, up to and including the vectors at its end.
        ASSERT_GE(labels().image.size(), size_t(16 + 0x8000));
    }
    // Refers to the shared cartridge, so it stays valid for the test's life and costs no copy.
    const DebugInfo& info = labels().info;
};

// Every kind of name against the bytes ld65 wrote: the vectors, and the
// operands of the instructions that use the names.
TEST_F(DebugFileLabels, NamesGiveTheAddressesTheCodeUses) {
    // The CPU takes its NMI, reset and IRQ addresses from these three words, so the linker's own
    // output says where the labels are.
    EXPECT_EQ(addressOf(info, "nmi"), romWord(0xFFFA));
    EXPECT_EQ(addressOf(info, "reset"), romWord(0xFFFC));
    EXPECT_EQ(addressOf(info, "irq"), romWord(0xFFFE));

    // The four instructions before the lda take 1 + 1 + 2 + 1 = 5 bytes, so its opcode is at reset
    // + 5 and its operand at reset + 6. An instruction added to labels.s before a checked byte
    // shifts the offsets in this test.
    const uint16_t reset = addressOf(info, "reset");
    // sei, cld, ldx #$FF, txs, then lda #START_LIVES and sta lives.
    EXPECT_EQ(romByte(reset + 5), 0xA9);
    // An equate is looked up like a label, but the number found is the immediate operand, not a
    // place in memory.
    EXPECT_EQ(romByte(reset + 6), addressOf(info, "START_LIVES"));
    EXPECT_EQ(romByte(reset + 7), 0x85);
    EXPECT_EQ(romByte(reset + 8), addressOf(info, "lives"));
    EXPECT_EQ(romByte(reset + 11), 0x8D);
    // Absolute store, so the operand is the two bytes at reset + 12 and + 13, and main begins
    // right after them at + 14.
    EXPECT_EQ(romWord(reset + 12), addressOf(info, "PPUCTRL"));

    // main: lda frames; main@wait: cmp frames, beq main@wait; jsr player::hit.
    const uint16_t main = addressOf(info, "main");
    EXPECT_EQ(main, reset + 14);
    EXPECT_EQ(romByte(main + 1), addressOf(info, "frames"));
    const uint16_t wait = addressOf(info, "main@wait");
    // The lda of frames has a zero page operand and takes two bytes.
    EXPECT_EQ(wait, main + 2);
    EXPECT_EQ(romByte(wait + 2), 0xF0);
    // A branch counts from the instruction after it. The cmp takes wait + 0 and + 1 and the beq +
    // 2 and + 3, so the base is wait + 4 and the offset has to be -4, stored as $FC; the int8_t
    // cast makes it negative again.
    EXPECT_EQ(wait + 4 + int8_t(romByte(wait + 3)), wait);
    EXPECT_EQ(romByte(wait + 4), 0x20);
    EXPECT_EQ(romWord(wait + 5), addressOf(info, "player::hit"));
    const uint16_t over = addressOf(info, "main@over");
    EXPECT_EQ(romByte(over), 0x4C);
    // A jump to itself: the operand of the jmp is its own address.
    EXPECT_EQ(romWord(over + 1), over);

    // player::hit: dec lives, the macro's 7 bytes, bcc done, inc score+1.
    const uint16_t hit = addressOf(info, "player::hit");
    // The scope player::hit and the first label within it start at the same byte, so both names
    // have to give it.
    EXPECT_EQ(addressOf(info, "player::hit::take"), hit);
    EXPECT_EQ(romByte(hit), 0xC6);
    EXPECT_EQ(romByte(hit + 1), addressOf(info, "lives"));
    // The macro begins at hit + 2, after the two bytes of dec lives, so its first operand is at
    // hit + 3; its 7 bytes end at hit + 8 and the bcc is at hit + 9.
    EXPECT_EQ(romByte(hit + 3), addressOf(info, "score"));
    EXPECT_EQ(romByte(hit + 9), 0x90);
    // The bcc ends at hit + 10, so its offset counts from hit + 11, where the inc begins.
    EXPECT_EQ(hit + 11 + int8_t(romByte(hit + 10)), addressOf(info, "player::hit::done"));
    EXPECT_EQ(romByte(hit + 11), 0xE6);
    EXPECT_EQ(romByte(hit + 12), addressOf(info, "score+1"));
    EXPECT_EQ(romByte(addressOf(info, "player::hit::done")), 0x60);
}

// An offset may be decimal or hexadecimal, with $ or 0x, and added or subtracted. It applies to
// equates as well: PPUCTRL+7 is $2007.
TEST_F(DebugFileLabels, OffsetsAfterALabel) {
    const uint16_t score = addressOf(info, "score");
    const uint16_t reset = addressOf(info, "reset");
    const struct {
        const char* text;
        int expected;
    } rows[] = {
        {"score+1", score + 1},    {"score+$1", score + 1},  {"score+0x1", score + 1},
        {"score-1", score - 1},    {"reset+16", reset + 16}, {"reset-$10", reset - 16},
        {"PPUCTRL+7", 0x2000 + 7},
    };
    for (const auto& row : rows) EXPECT_EQ(addressOf(info, row.text), row.expected) << row.text;
}

// A wrong expression gets one of four kinds of answer: an unknown label, with a suggestion where a
// name is near, a bad offset, no label at all, or a result outside $0000-$FFFF. Since lives is at
// 0, lives-1 is a negative result and not $FFFF. A control byte is shown escaped, so that the
// message can be printed to a terminal.
TEST_F(DebugFileLabels, WrongLabelExpressions) {
    const struct {
        const char* text;
        const char* error;
    } rows[] = {
        {"livs", "unknown label 'livs' (did you mean lives?)"},
        {"hit", "unknown label 'hit' (did you mean player::hit?)"},
        {"player::hti", "unknown label 'player::hti' (did you mean player::hit?)"},
        {"zzzzzzzz", "unknown label 'zzzzzzzz'"},
        {"lives+", "bad offset in 'lives+'"},
        {"lives+x", "bad offset in 'lives+x'"},
        {"lives+1+1", "bad offset in 'lives+1+1'"},
        {"+3", "no label in '+3'"},
        {"lives-1", "'lives-1' is -$1, not a CPU address"},
        {"li\x1bves", "unknown label 'li\\x1bves' (did you mean lives?)"},
    };
    char far[64];
    // Put together at run time because main's address depends on the link: were it $8010, the
    // message would say $18010.
    std::snprintf(far, sizeof far, "'main+$10000' is $%X, not a CPU address", addressOf(info, "main") + 0x10000);
    EXPECT_EQ(error(info, "main+$10000"), far);
    for (const auto& row : rows) {
        // A value no row produces, to show that a refused expression leaves the caller's address
        // as it was.
        uint16_t address = 0x1234;
        std::string error;
        EXPECT_FALSE(debugLabelAddress(info, row.text, address, error)) << row.text;
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(address, 0x1234) << row.text;
    }
}

// The names suggested for a wrong one, nearest first. The rows cover a letter left out, two
// swapped, other case, a cheap local label without its parent and the last part of a scoped name.
TEST_F(DebugFileLabels, NearestNames) {
    const struct {
        const char* unknown;
        const char* first;
    } rows[] = {
        {"livs", "lives"},       {"LIVES", "lives"},  {"scroe", "score"},           {"@over", "main@over"},
        {"@wiat", "main@wait"}, {"take", "player::hit::take"}, {"frame", "frames"},
    };
    for (const auto& row : rows) {
        const std::vector<std::string> names = debugNearestNames(info, row.unknown);
        ASSERT_FALSE(names.empty()) << row.unknown;
        EXPECT_EQ(names[0], row.first) << row.unknown;
        EXPECT_LE(names.size(), 3u);
    }
    // With nothing near enough the list is empty; a poor match is not offered.
    EXPECT_EQ(debugNearestNames(info, "xyzzyq"), std::vector<std::string>{});
    // The third argument limits the list, and a name that exists is its own nearest.
    EXPECT_EQ(debugNearestNames(info, "lives", 1), std::vector<std::string>{"lives"});
}

TEST_F(DebugFileLabels, LabelOfAnAddress) {
    const uint16_t hit = addressOf(info, "player::hit");
    const uint16_t nmi = addressOf(info, "nmi");
    // Two share each of these: the routine before its first label, the one
    // written first, the zero page's before character memory's.
    EXPECT_EQ(debugLabelAt(info, hit), "player::hit");
    EXPECT_EQ(addressOf(info, "irq"), nmi);
    EXPECT_EQ(debugLabelAt(info, nmi), "nmi");
    EXPECT_EQ(addressOf(info, "tiles"), 0);
    EXPECT_EQ(debugLabelAt(info, 0), "lives");

    // Only the exact address of a label has a name. An address further on is not given as label
    // plus offset, as the empty result for reset + 1 shows.
    EXPECT_EQ(debugLabelAt(info, addressOf(info, "reset")), "reset");
    EXPECT_EQ(debugLabelAt(info, addressOf(info, "main@over")), "main@over");
    EXPECT_EQ(debugLabelAt(info, addressOf(info, "player::hit::done")), "player::hit::done");
    EXPECT_EQ(debugLabelAt(info, addressOf(info, "score")), "score");
    // Inside an instruction, and an equate's value: no label.
    EXPECT_EQ(debugLabelAt(info, addressOf(info, "reset") + 1), "");
    // PPUCTRL has this value, but an equate is a number and not a place, so it never names an
    // address.
    EXPECT_EQ(debugLabelAt(info, 0x2000), "");
    EXPECT_EQ(debugLabelAt(info, 3), "frames");
}

// The debug file records spans of bytes, so the operand bytes have to lead to the same line as the
// opcode: both bytes of the ldx, and the three of the jsr from main@wait + 4 on.
TEST_F(DebugFileLabels, SourceLineOfEveryByte) {
    const uint16_t reset = addressOf(info, "reset");
    EXPECT_EQ(lineAt(reset), lineOf("sei"));
    EXPECT_EQ(lineAt(reset + 1), lineOf("cld"));
    EXPECT_EQ(lineAt(reset + 2), lineOf("ldx #$FF"));
    EXPECT_EQ(lineAt(reset + 3), lineOf("ldx #$FF"));
    const uint16_t wait = addressOf(info, "main@wait");
    for (int i = 4; i < 7; ++i) EXPECT_EQ(lineAt(wait + i), lineOf("jsr player::hit")) << i;
    EXPECT_EQ(lineAt(addressOf(info, "main@over") + 2), lineOf("jmp @over"));
    EXPECT_EQ(lineAt(addressOf(info, "nmi")), lineOf("inc frames"));
    // The last of the six bytes that one .word line writes from $FFFA on.
    EXPECT_EQ(lineAt(0xFFFF), lineOf(".word nmi, reset, irq"));

    // The macro's 7 bytes are the line that uses it, not the macro's own lines.
    const uint16_t hit = addressOf(info, "player::hit");
    EXPECT_EQ(lineAt(hit + 1), lineOf("dec lives"));
    // hit + 2 to hit + 8, between the two bytes of dec lives and the bcc.
    for (int i = 2; i < 9; ++i) EXPECT_EQ(lineAt(hit + i), lineOf("add_score 10")) << i;
    EXPECT_EQ(lineAt(hit + 9), lineOf("bcc done"));

    // The zero page's, not the header's or character memory's, which are
    // at 0 too but not in the CPU's addresses; the gap after the code has none.
    EXPECT_EQ(lineAt(0), lineOf("lives:  .res 1"));
    EXPECT_EQ(lineAt(addressOf(info, "nmi") + 3), "none");
    // A zero page address beyond the reserved variables has no line, and is not given the nearest
    // one.
    EXPECT_EQ(lineAt(0x0010), "none");

    const DebugLine* line = debugSourceAt(info, reset);
    ASSERT_NE(line, nullptr);
    // The text is the file as the debug file names it, whole path included, then a colon and the
    // line.
    EXPECT_EQ(debugSourceText(info, *line), labels().sourceName + ":" + std::to_string(sourceLine("sei")));
}

// What coverage counts from: every line that made code has its spans, and
// each span's bytes are the line's.
TEST_F(DebugFileLabels, LinesKeepTheirSpans) {
    const uint32_t jsr = sourceLine("jsr player::hit");
    const auto found = std::find_if(info.lines.begin(), info.lines.end(),
                                    [&](const DebugLine& line) { return line.line == jsr; });
    ASSERT_NE(found, info.lines.end());
    ASSERT_EQ(found->spans.size(), 1u);
    // A line holds indices into info.spans, and a span holds an index into info.segments. A span's
    // start is relative to its segment, so the CPU address is the sum of the two starts.
    const DebugSpan& span = info.spans[found->spans[0]];
    EXPECT_EQ(span.size, 3u);
    EXPECT_EQ(info.segments[span.segment].name, "CODE");
    EXPECT_EQ(info.segments[span.segment].start + span.start, addressOf(info, "main@wait") + 4u);
}

// A debug file and an image that do not belong together.
TEST_F(DebugFileLabels, ImageThatDoesNotMatch) {
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&, std::string&)> change;
        std::vector<std::string> segments;  // one warning names each
        const char* imageName;
    } rows[] = {
        {"the image itself", [](std::vector<uint8_t>&, std::string&) {}, {}, "labels.nes"},
        {"renamed", [](std::vector<uint8_t>&, std::string&) {}, {}, "game.nes"},
        {"16 KiB of program ROM in the header", [](std::vector<uint8_t>& image, std::string&) { image[4] = 1; },
         {"VECTORS"}, "labels.nes"},
        // The loader takes a trainer's bytes as program ROM: nothing moves.
        {"a trainer in the header", [](std::vector<uint8_t>& image, std::string&) { image[6] |= 4; }, {}, "labels.nes"},
        {"cut short", [](std::vector<uint8_t>& image, std::string&) { image.resize(20000); },
         {"VECTORS", "CHARS"}, "labels.nes"},
        {"code moved in the debug file",
         [](std::vector<uint8_t>&, std::string& text) {
             const size_t at = text.find("name=\"CODE\",start=0x008000");
             ASSERT_NE(at, std::string::npos);
             text.replace(at, 26, "name=\"CODE\",start=0x00C000");
         },
         {"CODE"}, "labels.nes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> image = labels().image;
        std::string text = labels().debugText;
        row.change(image, text);
        DebugInfo changed;
        std::string error;
        ASSERT_TRUE(debugFileParse(text, "labels.dbg", changed, error)) << error;
        const std::vector<std::string> warnings = debugCheckImage(changed, image.data(), image.size(), row.imageName);
        ASSERT_EQ(warnings.size(), row.segments.size()) << (warnings.empty() ? "" : warnings[0]);
        for (const std::string& segment : row.segments)
            EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                    [&](const std::string& w) { return w.find("segment '" + segment + "'") == 0; }),
                      1)
                << segment;
    }
}

// The code stays at file offset 16, which the CPU sees at $8000, while the debug file now claims
// $C000; the warning has to give both addresses.
TEST_F(DebugFileLabels, MovedSegmentSaysWhere) {
    std::string text = labels().debugText;
    const size_t at = text.find("name=\"CODE\",start=0x008000");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 26, "name=\"CODE\",start=0x00C000");
    DebugInfo moved;
    std::string error;
    ASSERT_TRUE(debugFileParse(text, "labels.dbg", moved, error)) << error;
    EXPECT_EQ(debugCheckImage(moved, labels().image.data(), labels().image.size(), "labels.nes"),
              std::vector<std::string>{
                  "segment 'CODE' is at $C000 in the debug file, but the image holds its bytes at $8000"});
}

// macro_locals.s's macros declare .local labels and are expanded more than
// once: ld65 names those labels LOCAL-MACRO_SYMBOL-NNNN, and so the names
// made from them (a .proc's scope, a cheap label after one). The file is
// read; those names name their addresses but are no labels to look up or to
// suggest, and the source's own labels are as always.
class DebugFileMacroLocals : public testing::Test {
protected:
    void SetUp() override {
        image = readFile(cartridgePath("macro_locals.nes"));
        ASSERT_GE(image.size(), size_t(16 + 0x8000));
        ASSERT_TRUE(debugFileRead(cartridgePath("macro_locals.dbg"), info, error)) << error;
    }
    uint8_t byte(uint16_t address) const { return image[16 + size_t(address - 0x8000)]; }
    uint16_t word(uint16_t address) const { return uint16_t(byte(address) | byte(uint16_t(address + 1)) << 8); }
    std::vector<uint8_t> image;
    DebugInfo info;
    std::string error;
};

bool madeUp(std::string_view name) { return name.rfind("LOCAL-MACRO_SYMBOL-", 0) == 0; }

TEST_F(DebugFileMacroLocals, OwnLabelsAsAlways) {
    const uint16_t main = addressOf(info, "main");
    EXPECT_EQ(addressOf(info, "reset"), word(0xFFFC));
    EXPECT_EQ(addressOf(info, "nmi"), word(0xFFFA));
    // count_to 3 is ldx #0, inx, cpx #3, bne, stx counted; counted_three after it.
    EXPECT_EQ(byte(main), 0xA2);
    const uint16_t three = addressOf(info, "counted_three");
    EXPECT_EQ(byte(three - 2), 0x86);
    EXPECT_EQ(byte(three - 1), addressOf(info, "counted"));
    EXPECT_EQ(addressOf(info, "steps+1"), addressOf(info, "steps") + 1);
}

TEST_F(DebugFileMacroLocals, MadeUpNamesNameAddressesOnly) {
    size_t count = 0;
    for (const DebugSymbol& symbol : info.symbols) {
        if (symbol.name.find("LOCAL-MACRO_SYMBOL-") == std::string::npos) continue;
        ++count;
        uint16_t address = 0;
        std::string why;
        EXPECT_FALSE(debugLabelAddress(info, symbol.name, address, why)) << symbol.name;
    }
    // Two labels in each of two count_to, two and a scope's two in each of
    // two step_twice, and the cheap label after the last.
    EXPECT_EQ(count, 13u);
    for (const uint32_t i : info.byName)
        EXPECT_EQ(info.symbols[i].name.find("LOCAL-MACRO"), std::string::npos) << info.symbols[i].name;
    for (const char* near : {"LOCAL-MACRO_SYMBOL-0000", "inner", "@back", "@wait"})
        for (const std::string& name : debugNearestNames(info, near))
            EXPECT_EQ(name.find("LOCAL-MACRO"), std::string::npos) << near << ": " << name;
    uint16_t address = 0;
    EXPECT_FALSE(debugLabelAddress(info, "main@wait", address, error));

    // Each expansion's loop has a name of its own.
    const uint16_t firstLoop = addressOf(info, "main") + 2;
    const uint16_t secondLoop = addressOf(info, "counted_three") + 2;
    EXPECT_TRUE(madeUp(debugLabelAt(info, firstLoop))) << debugLabelAt(info, firstLoop);
    EXPECT_TRUE(madeUp(debugLabelAt(info, secondLoop))) << debugLabelAt(info, secondLoop);
    EXPECT_NE(debugLabelAt(info, firstLoop), debugLabelAt(info, secondLoop));
    // The source's own label before the macro's, though the macro's was
    // written first (on the line of count_to 3).
    EXPECT_EQ(debugLabelAt(info, addressOf(info, "counted_three")), "counted_three");

    // step_twice: jsr body, jsr body, jmp over; body is inc steps, inner:
    // bne @back, inc steps+1, @back: rts.
    const uint16_t jsr = uint16_t(addressOf(info, "counted_three") + 9);
    ASSERT_EQ(byte(jsr), 0x20);
    const uint16_t body = word(jsr + 1);
    const std::string proc(debugLabelAt(info, body));
    EXPECT_TRUE(madeUp(proc)) << proc;
    EXPECT_EQ(debugLabelAt(info, body + 2), proc + "::inner");
    EXPECT_EQ(debugLabelAt(info, body + 6), proc + "::inner@back");
    ASSERT_EQ(byte(body + 6), 0x60);
    // The second expansion's routine, after the first's jmp over.
    ASSERT_EQ(byte(jsr + 6), 0x4C);
    const uint16_t second = word(word(jsr + 6 + 1) + 1);
    EXPECT_TRUE(madeUp(debugLabelAt(info, second))) << debugLabelAt(info, second);
    EXPECT_NE(debugLabelAt(info, second), proc);
}

// Names no source can write, as a file may hold them: read, named at their
// addresses, never found by name.
TEST(DebugFile, NamesNoSourceCanWrite) {
    const std::string text = std::string(kVersion) +
                             "seg\tid=0,name=\"CODE\",start=0x8000,size=0x100,type=ro,oname=\"g.nes\",ooffs=16\n"
                             "scope\tid=0,name=\"\",mod=0\n"
                             "scope\tid=1,name=\"a b\",mod=0,type=scope,parent=0\n"
                             "sym\tid=0,name=\"LOCAL-MACRO_SYMBOL-000D\",scope=0,val=0x8000,seg=0,type=lab\n"
                             "sym\tid=1,name=\"lives+1\",scope=0,val=0x8010,seg=0,type=lab\n"
                             "sym\tid=2,name=\"9lives\",scope=0,val=0x8020,seg=0,type=lab\n"
                             "sym\tid=3,name=\"x\",scope=1,val=0x8030,seg=0,type=lab\n"
                             "sym\tid=4,name=\"@y\",parent=0,val=0x8040,seg=0,type=lab\n"
                             "sym\tid=5,name=\"lives\",scope=0,val=0x8050,seg=0,type=lab\n"
                             "sym\tid=6,name=\"fine\",scope=0,val=0x8020,seg=0,type=lab\n";
    DebugInfo info;
    std::string error;
    ASSERT_TRUE(debugFileParse(text, "odd.dbg", info, error)) << error;
    const struct {
        uint16_t address;
        const char* label;   // the name at the address
        const char* lookup;  // a name that does not give the address
    } rows[] = {
        {0x8000, "LOCAL-MACRO_SYMBOL-000D", "LOCAL-MACRO_SYMBOL-000D"},
        {0x8010, "lives+1", "lives+1"},
        // The name a source can write first.
        {0x8020, "fine", "9lives"},
        {0x8030, "a b::x", "a b::x"},
        {0x8040, "LOCAL-MACRO_SYMBOL-000D@y", "@y"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(debugLabelAt(info, row.address), row.label) << row.label;
        uint16_t address = 0;
        const bool found = debugLabelAddress(info, row.lookup, address, error);
        EXPECT_FALSE(found && address == row.address) << row.lookup;
    }
    // lives+1 is still lives and one.
    uint16_t address = 0;
    EXPECT_TRUE(debugLabelAddress(info, "lives+1", address, error)) << error;
    EXPECT_EQ(address, 0x8051);
    EXPECT_EQ(debugNearestNames(info, "9live"), std::vector<std::string>{"lives"});
}

// Segments written to two files: only the image's are checked.
TEST(DebugFile, SegmentsOfAnotherFileAreNotTheImage) {
    // GFX goes to game.chr at offset 0. Checked against game.nes it would fall on the header, so a
    // warning about it would show that oname was ignored.
    const std::string text = std::string(kVersion) +
                             "seg\tid=0,name=\"CODE\",start=0x8000,size=16,type=ro,oname=\"game.nes\",ooffs=16\n"
                             "seg\tid=1,name=\"GFX\",start=0,size=8192,type=ro,oname=\"game.chr\",ooffs=0\n";
    DebugInfo info;
    std::string error;
    ASSERT_TRUE(debugFileParse(text, "game.dbg", info, error)) << error;
    std::vector<uint8_t> image(16 + 0x8000, 0);
    // The smallest valid header for this image: the magic bytes and two 16 KiB units, which match
    // the 0x8000 bytes after it.
    image[0] = 'N', image[1] = 'E', image[2] = 'S', image[3] = 0x1A, image[4] = 2;
    // The image is given with a directory and oname without, so only the last part of the path is
    // compared.
    EXPECT_EQ(debugCheckImage(info, image.data(), image.size(), "build/game.nes"), std::vector<std::string>{});
    // With two output files and neither of this name, there is nothing to check, and one warning
    // says so instead of one for each segment.
    EXPECT_EQ(debugCheckImage(info, image.data(), image.size(), "other.nes"),
              std::vector<std::string>{"the debug file writes no segment to a file named 'other.nes'"});
}

// The lines' spans against the instructions the image holds there: a span
// must be whole instructions; data spans and opcodes the CPU does not know
// say nothing; the first span (by address) that does not fit is named.
TEST(DebugFile, LineSpansAgainstTheImagesInstructions) {
    // CODE at $8000: LDA $0300 (3 bytes), NOP, then the bytes each row puts at $8004.
    const std::string head = std::string(kVersion) +
                             "file\tid=0,name=\"game.s\",size=1,mtime=0x0,mod=0\n"
                             "seg\tid=0,name=\"CODE\",start=0x8000,size=16,type=ro,oname=\"game.nes\",ooffs=16\n"
                             "span\tid=0,seg=0,start=0,size=3\nspan\tid=1,seg=0,start=3,size=1\n"
                             "line\tid=0,file=0,line=10,span=0\nline\tid=1,file=0,line=11,span=1\n";
    uint8_t operandBytes[256];
    for (int op = 0; op < 256; ++op) operandBytes[op] = uint8_t(op == 0xAD ? 2 : op == 0xEA ? 0 : 1);
    operandBytes[0x02] = kDebugUnknownOpcode;
    const struct {
        const char* name;
        const char* span;  // the span of line 12 at $8004, or empty
        uint8_t at8004;
        const char* warning;  // or empty
    } rows[] = {
        {"whole instructions", "span\tid=2,seg=0,start=4,size=2\n", 0xA9, ""},
        {"no more spans", "", 0xA9, ""},
        {"an instruction past the span", "span\tid=2,seg=0,start=4,size=2\n", 0xAD,
         "source line game.s:12 has 2 bytes of code at $8004, but the image's instruction at $8004 (opcode $AD) "
         "takes 3 and runs past it"},
        {"data", "span\tid=2,seg=0,start=4,size=2,type=0\n", 0xAD, ""},
        {"an opcode the CPU does not know", "span\tid=2,seg=0,start=4,size=2\n", 0x02, ""},
    };
    for (const auto& row : rows) {
        std::string text = head + row.span;
        if (*row.span) text += "type\tid=0,val=\"800101\"\nline\tid=2,file=0,line=12,span=2\n";
        DebugInfo info;
        std::string error;
        ASSERT_TRUE(debugFileParse(text, "game.dbg", info, error)) << row.name << ": " << error;
        std::vector<uint8_t> image(16 + 0x8000, 0);
        image[0] = 'N', image[1] = 'E', image[2] = 'S', image[3] = 0x1A, image[4] = 2;
        const uint8_t code[] = {0xAD, 0x00, 0x03, 0xEA, row.at8004, 0x01};
        std::copy(code, code + sizeof code, image.begin() + 16);
        const std::vector<std::string> warnings =
            debugCheckImage(info, image.data(), image.size(), "game.nes", operandBytes);
        EXPECT_EQ(warnings, *row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{})
            << row.name;
        // Without the opcodes' lengths only the segments are checked.
        EXPECT_EQ(debugCheckImage(info, image.data(), image.size(), "game.nes"), std::vector<std::string>{})
            << row.name;
    }
    DebugInfo none;
    std::string error;
    ASSERT_TRUE(debugFileParse(std::string(kVersion) + "file\tid=0,name=\"game.s\",size=1,mtime=0x0,mod=0\n"
                                   "line\tid=0,file=0,line=10\n",
                               "game.dbg", none, error))
        << error;
    EXPECT_FALSE(debugHasSourceLines(none));
}

// Names as ca65 writes them, from a file that holds every case.
TEST(DebugFile, NamesOfScopesAndModules) {
    // A name is built from the scopes around it. deep is in scope 4, inner, whose parent 3 is
    // anonymous and adds nothing and whose grandparent 2 is outer, so it becomes
    // outer::inner::deep. A cheap label has a parent symbol in place of a scope and is joined to
    // that symbol's name; the parent 4294967295 means that it has none, as with @first. Scopes 0
    // and 1 are the unnamed outermost scopes of two modules.
    const std::string text =
        std::string(kVersion) +
        "file\tid=0,name=\"a.s\",size=10,mtime=0x1,mod=0\n"
        "line\tid=0,file=0,line=3\n"
        "line\tid=1,file=0,line=1\n"
        "seg\tid=0,name=\"CODE\",start=0x8000,size=0x100,type=ro,oname=\"g.nes\",ooffs=16\n"
        "seg\tid=1,name=\"CHARS\",start=0,size=0x10,type=ro,oname=\"g.nes\",ooffs=32784\n"
        "scope\tid=0,name=\"\",mod=0\n"
        "scope\tid=1,name=\"\",mod=1\n"
        "scope\tid=2,name=\"outer\",mod=0,type=scope,parent=0\n"
        "scope\tid=3,name=\"$anon-SCOPE-0001\",mod=0,type=scope,parent=2\n"
        "scope\tid=4,name=\"inner\",mod=0,type=scope,parent=3\n"
        "scope\tid=5,name=\"Point\",mod=0,type=struct,parent=0\n"
        "sym\tid=0,name=\"deep\",scope=4,val=0x8010,seg=0,type=lab\n"
        "sym\tid=1,name=\"@next\",parent=0,val=0x8011,seg=0,type=lab\n"
        "sym\tid=2,name=\"@first\",parent=4294967295,val=0x8001,seg=0,type=lab\n"
        "sym\tid=3,name=\"xpos\",scope=5,val=0x0,type=equ\n"
        "sym\tid=4,name=\"twice\",scope=0,val=0x8020,seg=0,type=lab\n"
        "sym\tid=5,name=\"twice\",scope=1,val=0x8030,seg=0,type=lab\n"
        "sym\tid=6,name=\"same\",scope=0,val=0x8040,seg=0,type=lab\n"
        "sym\tid=7,name=\"same\",scope=1,val=0x8040,seg=0,type=lab\n"
        "sym\tid=8,name=\"alpha\",scope=0,def=0,val=0x8050,seg=0,type=lab\n"
        "sym\tid=9,name=\"zulu\",scope=0,def=1,val=0x8050,seg=0,type=lab\n"
        "sym\tid=10,name=\"external\",scope=0,type=imp,exp=4\n"
        "sym\tid=11,name=\"font\",scope=0,val=0x8,seg=1,type=lab\n"
        "sym\tid=12,name=\"BIG\",scope=0,val=0x12345,type=equ\n"
        "sym\tid=13,name=\"early\",scope=2,def=1,val=0x8060,seg=0,type=lab\n"
        "sym\tid=14,name=\"late\",scope=0,def=0,val=0x8060,seg=0,type=lab\n"
        "sym\tid=15,name=\"@loop\",parent=4,def=1,val=0x8070,seg=0,type=lab\n"
        "sym\tid=16,name=\"body\",scope=0,def=0,val=0x8070,seg=0,type=lab\n";
    DebugInfo info;
    std::string error;
    ASSERT_TRUE(debugFileParse(text, "a.dbg", info, error)) << error;
    uint16_t address = 0;
    const struct {
        const char* label;
        // An int, so that it can hold -1 beside the whole range of addresses.
        int address;  // -1: refused with this error
        const char* error;
    } rows[] = {
        {"outer::inner::deep", 0x8010, ""},
        {"outer::inner::deep@next", 0x8011, ""},
        {"@first", 0x8001, ""},
        {"Point::xpos", 0, ""},
        {"same", 0x8040, ""},
        {"font", 8, ""},
        {"twice", -1, "label 'twice' names more than one address ($8020, $8030)"},
        {"external", -1, "unknown label 'external'"},
        {"BIG", -1, "'BIG' is $12345, not a CPU address"},
        {"inner::deep", -1, "unknown label 'inner::deep' (did you mean outer::inner::deep?)"},
    };
    for (const auto& row : rows) {
        // Cleared for each row, so that a message from the row before can't be taken for this
        // one's.
        error.clear();
        const bool found = debugLabelAddress(info, row.label, address, error);
        EXPECT_EQ(found, row.address >= 0) << row.label << ": " << error;
        if (row.address >= 0) {
            EXPECT_EQ(address, row.address) << row.label;
        }
        // The rows that succeed are compared too: they must leave no message. same is in both
        // modules at one address and is accepted, while twice has two addresses and is refused
        // with both.
        EXPECT_EQ(error, row.error) << row.label;
    }
    // A whole label before a cheap one and the outermost first, though
    // written later; the one written first where the depth is the same
    // (line 1 of a.s before line 3); character memory's labels are not the CPU's.
    EXPECT_EQ(debugLabelAt(info, 0x8070), "body");
    EXPECT_EQ(debugLabelAt(info, 0x8060), "late");
    EXPECT_EQ(debugLabelAt(info, 0x8050), "zulu");
    // Looking up font by name gives 8, but the way back from address 8 does not give font.
    EXPECT_EQ(debugLabelAt(info, 0x0008), "");
    // Point::xpos has the value 0, but it is an equate.
    EXPECT_EQ(debugLabelAt(info, 0x0000), "");
}

// Overlapping lines: the assembler's own line over a C or macro line,
// whichever comes first in the file, and the smaller span over a larger one.
TEST(DebugFile, LineChosenWhereSeveralCoverAByte) {
    const std::string records[] = {
        "line\tid=0,file=0,line=40,span=3",                 // a block, $8000-$8009
        "line\tid=1,file=1,line=7,type=1,span=0",           // C, $8000-$8002
        "line\tid=2,file=0,line=20,span=0",                 // its assembler line
        "line\tid=3,file=0,line=5,type=2,span=1",           // a macro's line, $8003
        "line\tid=4,file=0,line=30,span=1+2",               // the use, $8003-$8004
        "line\tid=5,file=1,line=8,type=1,span=4",           // C alone, $8005
        "line\tid=6,file=0,line=9,type=2,span=5",           // macro alone, $8006
        "line\tid=7,file=0,line=2,span=6",                  // the header, at 0
    };
    const std::string head = std::string(kVersion) +
                             "file\tid=0,name=\"c.s\"\n"
                             "file\tid=1,name=\"c.c\"\n"
                             "seg\tid=0,name=\"CODE\",start=0x8000,size=0x10,type=ro,oname=\"g.nes\",ooffs=16\n"
                             "span\tid=0,seg=0,start=0,size=3\n"
                             "span\tid=1,seg=0,start=3,size=1\n"
                             "span\tid=2,seg=0,start=4,size=1\n"
                             "span\tid=3,seg=0,start=0,size=10\n"
                             "span\tid=4,seg=0,start=5,size=1\n"
                             "span\tid=5,seg=0,start=6,size=1\n"
                             "seg\tid=1,name=\"HEADER\",start=0,size=16,type=ro,oname=\"g.nes\",ooffs=0\n"
                             "span\tid=6,seg=1,start=0,size=16\n";
    // The same records in both orders, so that a choice that merely keeps the first or last match
    // fails in one of them. The ids stay with their records, so they need not come in ascending
    // order.
    for (const bool reversed : {false, true}) {
        std::string text = head;
        for (size_t i = 0; i < std::size(records); ++i)
            text += records[reversed ? std::size(records) - 1 - i : i] + "\n";
        DebugInfo info;
        std::string error;
        ASSERT_TRUE(debugFileParse(text, "c.dbg", info, error)) << error;
        const auto at = [&](uint16_t address) {
            const DebugLine* line = debugSourceAt(info, address);
            return line ? debugSourceText(info, *line) : std::string("none");
        };
        SCOPED_TRACE(reversed ? "records reversed" : "records in order");
        EXPECT_EQ(at(0x8000), "c.s:20");
        EXPECT_EQ(at(0x8002), "c.s:20");
        EXPECT_EQ(at(0x8003), "c.s:30");
        EXPECT_EQ(at(0x8004), "c.s:30");
        EXPECT_EQ(at(0x8005), "c.s:40");
        EXPECT_EQ(at(0x8006), "c.s:40");
        EXPECT_EQ(at(0x8009), "c.s:40");
        // The block's span covers ten bytes, $8000 to $8009, so this is the first address after
        // it.
        EXPECT_EQ(at(0x800A), "none");
        // The header's span begins at 0 as well, but it is not in the CPU's address space.
        EXPECT_EQ(at(0x0000), "none");
    }
}

// Records and keys of newer versions are passed over, however they are written.
TEST(DebugFile, SkipsRecordsAndKeysItDoesNotKnow) {
    // Lines end in CR LF here and one is empty. The note holds a comma and "name=" inside its
    // quotes, so a reader that split the record at every comma would take the wrong name. The
    // bank, flags and kind keys and the future record are the unknown ones.
    const std::string text =
        "version\tmajor=2,minor=7\r\n"
        "future\t{\"anything\": [1, 2]}\r\n"
        "\r\n"
        "seg\tid=0,name=\"CODE\",start=0x8000,size=0x10,bank=3,type=ro,oname=\"g.nes\",ooffs=16\r\n"
        "scope\tid=0,name=\"\",mod=0,flags=hot+cold\r\n"
        "sym\tid=0,note=\"a,name=b\",name=\"lives\",scope=0,val=0x8004,seg=0,type=lab,kind=new\r\n"
        "csym\tid=0,name=\"main\",scope=0,type=0,sc=ext,sym=0\r\n";
    DebugInfo info;
    std::string error;
    ASSERT_TRUE(debugFileParse(text, "new.dbg", info, error)) << error;
    // A higher minor version is accepted and kept; a different major one is refused, as the
    // malformed files show.
    EXPECT_EQ(info.minor, 7u);
    uint16_t address = 0;
    EXPECT_TRUE(debugLabelAddress(info, "lives", address, error)) << error;
    EXPECT_EQ(address, 0x8004);
    EXPECT_EQ(debugLabelAt(info, 0x8004), "lives");
}

// Each malformed file, and the error it gives: the file's line and the reason.
TEST(DebugFile, MalformedFiles) {
    const std::string v = kVersion;
    const std::string seg = "seg\tid=0,name=\"CODE\",start=0x8000,size=4,type=ro,oname=\"g.nes\",ooffs=16\n";
    const std::string file = "file\tid=0,name=\"g.s\"\n";
    const std::string scope = "scope\tid=0,name=\"\",mod=0\n";
    const struct {
        std::string text;
        const char* error;
    } rows[] = {
        {"", "bad.dbg: no version record (not a debug file of ld65)"},
        {"\n\n", "bad.dbg: no version record (not a debug file of ld65)"},
        {"info\tcsym=0\n", "bad.dbg:1: no version record before 'info'"},
        {"version\tmajor=3,minor=1\n", "bad.dbg:1: version 3.1 of the format; only version 2 is read"},
        {"version\tminor=0\n", "bad.dbg:1: no major"},
        {v + v, "bad.dbg:2: a second version record"},
        {v + "Seg\tid=0\n", "bad.dbg:2: not a record: 'Seg\\x09id=0'"},
        {v + "\tid=0\n", "bad.dbg:2: not a record: '\\x09id=0'"},
        {v + "seg\tid=0,name=\"CODE,start=0,size=1\n", "bad.dbg:2: name: no closing quote"},
        {v + "seg\tid=0,name=\"CO\"DE\",start=0,size=1\n", "bad.dbg:2: name: text after the closing quote"},
        {v + "seg\tid=0,name=CODE,start=0,size=1\n", "bad.dbg:2: name: not a quoted string"},
        {v + "seg\tid=0,name=\"CO\x01\",start=0,size=1\n", "bad.dbg:2: name: a control byte in the string"},
        {v + "seg\tid=0,name=\"CODE\",start=0x1G,size=1\n", "bad.dbg:2: start: '0x1G' is not a number"},
        {v + "seg\tid=0,name=\"CODE\",start=-1,size=1\n", "bad.dbg:2: start: '-1' is not a number"},
        {v + "seg\tid=0,name=\"CODE\",start=0x,size=1\n", "bad.dbg:2: start: '0x' is not a number"},
        {v + "seg\tid=0,name=\"CODE\",start=\"0\",size=1\n", "bad.dbg:2: start: a string, not a number"},
        {v + "seg\tid=0,name=\"CODE\",start=4294967296,size=1\n", "bad.dbg:2: start: '4294967296' is too large"},
        {v + "seg\tid=0,name=\"CODE\",start=0x100000000,size=1\n", "bad.dbg:2: start: '0x100000000' is too large"},
        {v + "seg\tid=0,name=\"CODE\",size=1\n", "bad.dbg:2: no start"},
        {v + "seg\tid=0,name=\"CODE\",start=0,start=1,size=1\n", "bad.dbg:2: start given twice"},
        {v + "seg\tid=0,name=\"CODE\",start=0,size=1,\n", "bad.dbg:2: a key expected at ''"},
        {v + "seg\tid=0,,name=\"CODE\",start=0,size=1\n", "bad.dbg:2: a key expected at ',name=\"CODE\",start=0,size=1'"},
        {v + "seg\tid=0,name=\"CODE\",start=0,size=\n", "bad.dbg:2: size: no value"},
        {v + "seg\tid=0,name=\"CODE\",start,size=1\n", "bad.dbg:2: no '=' after 'start'"},
        {v + "seg\tid=0,name=\"CODE\",start=0 size=1\n", "bad.dbg:2: start: bad value '0 size=1'"},
        {v + "seg\tid=0,name=\"CODE\",start=0,size=1\0\n"s, "bad.dbg:2: size: bad value '1\\x00'"},
        {v + "seg\tid=0,name=\"CODE\",start=0xFFFFFFFF,size=2\n", "bad.dbg:2: the segment ends past 32 bits"},
        {v + seg + seg, "bad.dbg:3: seg id 0 given twice (also on line 2)"},
        {v + "seg\tid=1,name=\"CODE\",start=0,size=1\n", "bad.dbg:2: seg id 1 out of range (1 seg records)"},
        {v + seg + "span\tid=0,seg=1,start=0,size=1\n", "bad.dbg:3: segment 1 does not exist"},
        {v + seg + "span\tid=0,seg=0,start=2,size=3\n", "bad.dbg:3: the span ends past its segment 'CODE' (4 bytes)"},
        {v + seg + "span\tid=0,seg=0,start=4294967295,size=2\n",
         "bad.dbg:3: the span ends past its segment 'CODE' (4 bytes)"},
        {v + seg + "span\tid=0,start=0,size=1\n", "bad.dbg:3: no seg"},
        {v + "line\tid=0,file=0,line=1\n", "bad.dbg:2: file 0 does not exist"},
        {v + file + "line\tid=0,file=0,line=1,span=5\n", "bad.dbg:3: span 5 does not exist"},
        {v + file + "line\tid=0,file=0,line=1,span=0+\n", "bad.dbg:3: span: '' is not a number"},
        {v + file + "line\tid=0,file=0,span=0\n", "bad.dbg:3: no line"},
        {v + "scope\tid=0,name=\"\",parent=3\n", "bad.dbg:2: scope 3 does not exist"},
        {v + "scope\tid=0,name=\"a\",parent=1\nscope\tid=1,name=\"b\",parent=0\n", "bad.dbg:2: scope 0 is inside itself"},
        {v + scope + "sym\tid=0,name=\"x\",scope=3,val=0,type=lab\n", "bad.dbg:3: scope 3 does not exist"},
        {v + scope + "sym\tid=0,name=\"x\",scope=0,type=lab\n", "bad.dbg:3: no val"},
        {v + scope + "sym\tid=0,name=\"x\",scope=0,val=0\n", "bad.dbg:3: no type"},
        {v + scope + "sym\tid=0,name=\"x\",val=0,type=lab\n", "bad.dbg:3: neither or both of scope and parent"},
        {v + scope + "sym\tid=0,name=\"x\",scope=0,parent=0,val=0,type=lab\n",
         "bad.dbg:3: neither or both of scope and parent"},
        {v + scope + "sym\tid=0,name=\"\",scope=0,val=0,type=lab\n", "bad.dbg:3: name: an empty name"},
        {v + scope + "sym\tid=0,name=\"x\",scope=0,val=0,seg=2,type=lab\n", "bad.dbg:3: segment 2 does not exist"},
        {v + scope + "sym\tid=0,name=\"x\",scope=0,def=7,val=0,type=lab\n", "bad.dbg:3: line 7 does not exist"},
        {v + scope + "sym\tid=0,name=\"@x\",parent=4,val=0,type=lab\n", "bad.dbg:3: symbol 4 does not exist"},
        {v + scope + "sym\tid=0,name=\"@x\",parent=1,val=0,type=lab\nsym\tid=1,name=\"@y\",parent=4294967295,val=0,type=lab\n",
         "bad.dbg:3: parent 1 is not a scoped symbol"},
    };
    for (const auto& row : rows) {
        DebugInfo info;
        std::string error;
        EXPECT_FALSE(debugFileParse(row.text, "bad.dbg", info, error)) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
}

// Scopes nested so deep that their names would fill memory are refused.
TEST(DebugFile, NamesNestedPastTheLimit) {
    // Each scope is inside the one before it, and its full name repeats all the names around it.
    // With "level" and "::" that is 7 characters more a step: 1020 at 146 levels and 1027 at 147,
    // so 200 are well past the limit.
    std::string text = kVersion;
    text += "scope\tid=0,name=\"\"\n";
    for (int i = 1; i <= 200; ++i)
        text += "scope\tid=" + std::to_string(i) + ",name=\"level\",parent=" + std::to_string(i - 1) + "\n";
    DebugInfo info;
    std::string error;
    EXPECT_FALSE(debugFileParse(text, "deep.dbg", info, error));
    // rfind from position 0 tests for a prefix. The line number is left out, as the test doesn't
    // fix at which scope the reader gives up.
    EXPECT_EQ(error.rfind("deep.dbg:", 0), 0u) << error;
    EXPECT_NE(error.find("nest past 1024 characters"), std::string::npos) << error;
}

TEST(DebugFile, ReadsRegularFilesOnly) {
    ScratchDirectory scratch;
    // Only its owner may open the pipe, and nothing in this test opens it for writing.
    ASSERT_EQ(::mkfifo("pipe.dbg", 0600), 0);
    // A pipe nobody writes to would block a reader that waited.
    EXPECT_TRUE(finishesInChild([] {
        DebugInfo info;
        std::string error;
        return !debugFileRead("pipe.dbg", info, error) &&
               error == "cannot read debug file 'pipe.dbg': not a regular file";
    }));
    DebugInfo info;
    std::string error;
    // A directory can be opened for reading on many systems, so it has to be refused by its type,
    // with the same words as the pipe.
    EXPECT_FALSE(debugFileRead(".", info, error));
    EXPECT_EQ(error, "cannot read debug file '.': not a regular file");
    EXPECT_FALSE(debugFileRead("missing.dbg", info, error));
    EXPECT_EQ(error, "cannot read debug file 'missing.dbg': No such file or directory");

    // Past the limit by a byte, and at it, as files with a hole: the one
    // at the limit is read, to its line of zero bytes.
    writeFile("large.dbg", std::vector<uint8_t>(kVersion, kVersion + 24));
    // truncate makes the file longer with zero bytes that take up no disk space on most file
    // systems, so a file of over 64 MiB costs little here.
    ASSERT_EQ(::truncate("large.dbg", off_t(kDebugFileLimit) + 1), 0);
    EXPECT_FALSE(debugFileRead("large.dbg", info, error));
    EXPECT_EQ(error, "debug file 'large.dbg' is larger than 64 MiB");
    ASSERT_EQ(::truncate("large.dbg", off_t(kDebugFileLimit)), 0);
    // Still refused, but now by the parser: an error with a line number shows that the size was
    // accepted.
    EXPECT_FALSE(debugFileRead("large.dbg", info, error));
    // The quoted record is cut short: 15 zero bytes at four characters each make 60 characters,
    // and "..." stands for the rest.
    std::string zeros;
    for (int i = 0; i < 15; ++i) zeros += "\\x00";
    EXPECT_EQ(error, "large.dbg:2: not a record: '" + zeros + "...'");
}

}  // namespace
