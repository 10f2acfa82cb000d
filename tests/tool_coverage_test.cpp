// --coverage: the LCOV writer on a debug file made by hand (which spans are
// code, macro lines, C lines, the order), and the frame tool on the
// coverage cartridge, whose every line's count follows from its source.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tools/debug/debug_file.h"
#include "tools/debug/frames_coverage.h"

#ifdef VOP_FRAMES_TOOL
#include <nlohmann/json.hpp>

#include "tool_run.h"
#endif

namespace {

std::string readText(const std::string& name) {
    const std::vector<uint8_t> bytes = readFile(name);
    return std::string(bytes.begin(), bytes.end());
}

// Code at $8000 (2 bytes) and $8002 (1 byte), data at $8003, a line never
// run at $8006; a .res in the zero page and the header, which are no code.
// A macro line covered by two records that share $8002, a C line over
// both instructions, a line 0, and a file with no code at all. Records out
// of order, as ld65 writes them.
constexpr const char* kHandMade =
    "version\tmajor=2,minor=0\n"
    "file\tid=0,name=\"game.s\"\n"
    "file\tid=1,name=\"game.c\"\n"
    "file\tid=2,name=\"empty.s\"\n"
    "seg\tid=0,name=\"CODE\",start=0x8000,size=0x20,type=ro,oname=\"g.nes\",ooffs=16\n"
    "seg\tid=1,name=\"ZEROPAGE\",start=0,size=4,type=rw\n"
    "seg\tid=2,name=\"HEADER\",start=0,size=16,type=ro,oname=\"g.nes\",ooffs=0\n"
    "span\tid=0,seg=0,start=0,size=2\n"
    "span\tid=1,seg=0,start=2,size=1\n"
    "span\tid=2,seg=0,start=3,size=3,type=0\n"
    "span\tid=3,seg=1,start=0,size=1\n"
    "span\tid=4,seg=2,start=0,size=4\n"
    "span\tid=5,seg=0,start=0,size=3\n"
    "span\tid=6,seg=0,start=6,size=1\n"
    "span\tid=7,seg=0,start=2,size=1\n"
    "line\tid=0,file=0,line=9,span=6\n"
    "line\tid=1,file=1,line=3,type=1,span=5\n"
    "line\tid=2,file=0,line=6,span=1\n"
    "line\tid=3,file=0,line=12,type=2,count=1,span=1\n"
    "line\tid=4,file=0,line=5,span=0\n"
    "line\tid=5,file=0,line=7,span=2\n"
    "line\tid=6,file=0,line=2,span=3\n"
    "line\tid=7,file=0,line=1,span=4\n"
    "line\tid=8,file=0,line=12,type=2,count=1,span=7+0\n"
    "line\tid=9,file=0,line=0,span=0\n"
    "line\tid=10,file=2,line=4\n";

TEST(CoverageLcov, PutsInstructionsOnTheLinesOfCode) {
    DebugInfo info;
    std::string error;
    ASSERT_TRUE(debugFileParse(kHandMade, "hand.dbg", info, error)) << error;
    CoverageCounts counts;
    coverageStart(counts);
    counts.begun[0x8000] = 7;
    counts.begun[0x8002] = 3;
    // Instructions begun in data and in the zero page count on no line.
    counts.begun[0x8003] = 100;
    counts.begun[0x0000] = 50;
    // Line 12: $8000 (7) and $8002 (3), $8002 covered by both records but
    // counted once; the C line the same two instructions in its own file.
    EXPECT_EQ(coverageLcov(info, counts, "vop"),
              "TN:vop\nSF:game.s\nDA:5,7\nDA:6,3\nDA:9,0\nDA:12,10\nLF:4\nLH:3\nend_of_record\n"
              "TN:vop\nSF:game.c\nDA:3,10\nLF:1\nLH:1\nend_of_record\n");
    // Nothing run: every line of code is there with 0.
    coverageStart(counts);
    EXPECT_EQ(coverageLcov(info, counts, ""),
              "TN:\nSF:game.s\nDA:5,0\nDA:6,0\nDA:9,0\nDA:12,0\nLF:4\nLH:0\nend_of_record\n"
              "TN:\nSF:game.c\nDA:3,0\nLF:1\nLH:0\nend_of_record\n");
}

#ifdef VOP_FRAMES_TOOL

// One source file's record of an LCOV file.
struct LcovRecord {
    std::string testName;
    std::map<uint32_t, uint64_t> counts;  // DA
    long found = -1, hit = -1;            // LF, LH
    bool ended = false;
};

// By file name; false when a line is none of LCOV's. lcov's own function
// and branch summaries (FNF, BRF...) are skipped.
bool readLcov(const std::string& text, std::map<std::string, LcovRecord>& records) {
    std::istringstream in(text);
    std::string line, testName;
    LcovRecord* record = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("TN:", 0) == 0 && !record) {
            testName = line.substr(3);
        } else if (line.rfind("SF:", 0) == 0 && !record) {
            record = &records[line.substr(3)];
            record->testName = testName;
        } else if (line.rfind("DA:", 0) == 0 && record) {
            const size_t comma = line.find(',');
            if (comma == std::string::npos) return false;
            record->counts[uint32_t(std::stoul(line.substr(3, comma - 3)))] = std::stoull(line.substr(comma + 1));
        } else if (line.rfind("LF:", 0) == 0 && record) {
            record->found = std::stol(line.substr(3));
        } else if (line.rfind("LH:", 0) == 0 && record) {
            record->hit = std::stol(line.substr(3));
        } else if ((line.rfind("FN", 0) == 0 || line.rfind("BR", 0) == 0) && record) {
        } else if (line == "end_of_record" && record) {
            record->ended = true;
            record = nullptr;
        } else {
            return false;
        }
    }
    return !record;
}

// The code of a source line: without its comment and the blanks around.
std::string codeOf(const std::string& line) {
    std::string code = line.substr(0, line.find(';'));
    const size_t first = code.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return code.substr(first, code.find_last_not_of(" \t") + 1 - first);
}

// Every line of coverage.s that makes code, in source order, with what one
// pass of its routine runs there: without a button held, and with A held on
// controller 1. Lines of one instruction count its runs; a macro's call
// the instructions of its expansion, the macro's lines their runs over
// every expansion; a .repeat's body line its runs, and its .endrepeat line
// every instruction of the repetition. Data (.byte, .word), reserved
// bytes and the header are not lines of code.
const struct CoverageRow {
    const char* code;
    uint64_t plain;
    uint64_t pressed;
} kCoverageRows[] = {
    {"adc #amount", 1, 2},  // once by add_twice 2, and by add_twice 1 with A
    {"adc #amount", 1, 2},
    {"sei", 1, 1},
    {"cld", 1, 1},
    {"lda #0", 1, 1},
    {"sta hits", 1, 1},
    {"ldx #5", 1, 1},
    {"clc", 5, 5},  // the loop's 5 passes
    {"adc #3", 5, 5},
    {"cpx #3", 5, 5},
    {"bne next", 5, 5},
    {"inc hits", 1, 1},  // the pass where X is 3
    {"dex", 5, 5},
    {"bne loop", 5, 5},
    {"sta total", 1, 1},
    {"cmp #15", 1, 1},
    {"beq summed", 1, 1},  // taken: 5 times 3 is 15
    {"lda #$EE", 0, 0},    // never reached
    {"sta total", 0, 0},
    {"lda #1", 1, 1},
    {"sta JOYPAD1", 1, 1},
    {"lda #0", 1, 1},
    {"sta JOYPAD1", 1, 1},
    {"lda JOYPAD1", 1, 1},
    {"and #1", 1, 1},
    {"beq no_a", 1, 1},
    {"add_twice 1", 0, 2},  // jumped over without A
    {"add_twice 2", 2, 2},
    {"nop", 3, 3},
    {".endrepeat", 3, 3},  // ca65 puts the whole repetition on it
    {"jsr double", 1, 1},
    {"jsr double", 1, 1},
    {"asl total", 2, 2},  // called twice
    {"rts", 2, 2},
};

// The source's line number of each row, matched in order.
std::vector<uint32_t> rowLines(const std::string& sourceName) {
    std::istringstream in(readText(sourceName));
    std::vector<uint32_t> lines;
    std::string line;
    for (uint32_t number = 1; std::getline(in, line) && lines.size() < std::size(kCoverageRows); ++number)
        if (codeOf(line) == kCoverageRows[lines.size()].code) lines.push_back(number);
    return lines;
}

class ToolCoverage : public ::testing::Test {
protected:
    ScratchDirectory dir;
};

// The one record of coverage.s, from a run of the coverage cartridge.
bool coverageRun(const std::string& more, const char* name, LcovRecord& record, std::string& sourceName,
                 int frames = 3) {
    const FramesToolRun run = runFramesTool(quotedCartridge("coverage.nes") + " --frames " + std::to_string(frames) +
                                            " --no-png --coverage " + name + " " + more);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, LcovRecord> records;
    EXPECT_TRUE(readLcov(readText(name), records)) << readText(name);
    EXPECT_EQ(records.size(), 1u);
    if (records.size() != 1) return false;
    sourceName = records.begin()->first;
    record = records.begin()->second;
    return true;
}

void expectRows(const LcovRecord& record, const std::vector<uint32_t>& lines, bool pressed) {
    std::map<uint32_t, uint64_t> expected;
    long hit = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        expected[lines[i]] = pressed ? kCoverageRows[i].pressed : kCoverageRows[i].plain;
        hit += expected[lines[i]] > 0;
    }
    // Exactly these lines: none of data, reserved bytes or the header.
    EXPECT_EQ(record.counts, expected) << (pressed ? "with A held" : "without a button");
    EXPECT_EQ(record.found, long(lines.size()));
    EXPECT_EQ(record.hit, hit);
    EXPECT_TRUE(record.ended);
}

TEST_F(ToolCoverage, CountsEveryLineOfTheRoutine) {
    LcovRecord plain, pressed;
    std::string sourceName, again;
    ASSERT_TRUE(coverageRun("--state state.json", "plain.info", plain, sourceName));
    ASSERT_TRUE(coverageRun("--press 1:a", "pressed.info", pressed, again));
    EXPECT_EQ(again, sourceName);
    // ca65 was given the source's whole path, and the file names it so.
    EXPECT_NE(sourceName.find("/tests/cartridges/coverage.s"), std::string::npos) << sourceName;
    const std::vector<uint32_t> lines = rowLines(sourceName);
    ASSERT_EQ(lines.size(), std::size(kCoverageRows)) << "the rows do not follow " << sourceName;
    EXPECT_EQ(plain.testName, "");
    expectRows(plain, lines, false);
    expectRows(pressed, lines, true);
    // The file is among those the run wrote.
    const nlohmann::json state = nlohmann::json::parse(readText("state.json"), nullptr, false);
    ASSERT_TRUE(state.is_object());
    EXPECT_NE(std::find(state["written"].begin(), state["written"].end(), "plain.info"), state["written"].end());
}

// The CPU stops after one pass, so a longer run counts the same.
TEST_F(ToolCoverage, CountsTheSameOverMoreFrames) {
    LcovRecord three, sixty;
    std::string sourceName;
    ASSERT_TRUE(coverageRun("", "three.info", three, sourceName));
    ASSERT_TRUE(coverageRun("", "sixty.info", sixty, sourceName, 60));
    EXPECT_EQ(three.counts, sixty.counts);
}

// The hook only counts: the labels cartridge, which runs every frame,
// draws the same frames with it.
TEST_F(ToolCoverage, ChangesNoFrame) {
    const std::string image = quotedCartridge("labels.nes") + " --frames 30 --every 10 --no-png --hash";
    const FramesToolRun plain = runFramesTool(image);
    const FramesToolRun counted = runFramesTool(image + " --coverage cov.info");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(counted.status, 0) << counted.err;
    const auto hashes = [](const std::string& err) {
        std::string lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            if (line.find(" crc32 ") != std::string::npos) lines += line + "\n";
        return lines;
    };
    EXPECT_NE(hashes(plain.err).find("frame 30 crc32"), std::string::npos) << plain.err;
    EXPECT_EQ(hashes(counted.err), hashes(plain.err));
    EXPECT_NE(readText("cov.info").find("end_of_record"), std::string::npos);
}

TEST_F(ToolCoverage, RunsMergeWithLcov) {
    if (std::system("command -v lcov >/dev/null 2>&1") != 0) GTEST_SKIP() << "lcov is not installed";
    LcovRecord plain, pressed;
    std::string sourceName;
    ASSERT_TRUE(coverageRun("", "plain.info", plain, sourceName));
    ASSERT_TRUE(coverageRun("--press 1:a", "pressed.info", pressed, sourceName));
    ASSERT_EQ(std::system("lcov -q -a plain.info -a pressed.info -o merged.info >lcov.txt 2>&1"), 0)
        << readText("lcov.txt");
    std::map<std::string, LcovRecord> merged;
    ASSERT_TRUE(readLcov(readText("merged.info"), merged)) << readText("merged.info");
    ASSERT_EQ(merged.count(sourceName), 1u);
    std::map<uint32_t, uint64_t> sums = plain.counts;
    for (const auto& [line, count] : pressed.counts) sums[line] += count;
    EXPECT_EQ(merged[sourceName].counts, sums);
}

TEST_F(ToolCoverage, WantsADebugFile) {
    // status_pass.nes has no debug file beside it.
    const FramesToolRun run = runFramesTool(quotedCartridge("status_pass.nes") + " --no-png --coverage cov.info");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("--coverage"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--dbg"), std::string::npos) << run.err;
    EXPECT_TRUE(readFile("cov.info").empty());
}

TEST_F(ToolCoverage, AFileNotWrittenFailsTheRun) {
    const FramesToolRun run =
        runFramesTool(quotedCartridge("coverage.nes") + " --frames 2 --no-png --coverage no-such-folder/cov.info");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write --coverage file 'no-such-folder/cov.info'"), std::string::npos) << run.err;
}

#endif  // VOP_FRAMES_TOOL

}  // namespace
