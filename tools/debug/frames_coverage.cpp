#include "tools/debug/frames_coverage.h"

#include <algorithm>
#include <tuple>

#include "tools/debug/debug_file.h"
#include "tools/files/output_file.h"
#include "tools/frames_run.h"

namespace {

constexpr uint32_t kAddresses = 0x10000;

// Addresses from..to-1 that produced code for a line of a file.
struct LineRange {
    uint32_t file;
    uint32_t line;
    uint32_t from;
    uint32_t to;
};

// Bytes the CPU can run: not typed as data (.byte, .word...), in a segment
// ld65 wrote to the image, at the CPU's addresses. A .res of the zero page
// or BSS lies in no image; a .res in program ROM, which ca65 gives no type,
// reads as code.
bool codeSpan(const DebugInfo& info, const DebugSpan& span) {
    const DebugSegment& segment = info.segments[span.segment];
    return span.size > 0 && span.dataType == kDebugNone && segment.inImage && segment.cpuAddresses;
}

std::vector<LineRange> codeRanges(const DebugInfo& info) {
    std::vector<LineRange> ranges;
    for (const DebugLine& line : info.lines) {
        // LCOV's lines count from 1.
        if (line.line == 0) continue;
        for (const uint32_t s : line.spans) {
            const DebugSpan& span = info.spans[s];
            if (!codeSpan(info, span)) continue;
            const uint64_t from = uint64_t(info.segments[span.segment].start) + span.start;
            if (from >= kAddresses) continue;
            const uint64_t to = std::min<uint64_t>(from + span.size, kAddresses);
            ranges.push_back({line.file, line.line, uint32_t(from), uint32_t(to)});
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const LineRange& a, const LineRange& b) {
        return std::tie(a.file, a.line, a.from, a.to) < std::tie(b.file, b.line, b.from, b.to);
    });
    return ranges;
}

}  // namespace

void coverageStart(CoverageCounts& counts) { counts.begun.assign(kAddresses, 0); }

// Each line record counts the instructions that began in its spans: a line
// of one instruction its runs, a C line of cc65 (type external) every
// instruction it was compiled into, as the assembler line of the compiler's
// output counts its own in that file. A source line that several records
// cover (a macro's line in each expansion, a .repeat's body) is reported
// once with the sum over the union of their addresses: each instruction
// executed counts once on every source line that produced it, never twice
// on one.
std::string coverageLcov(const DebugInfo& info, const CoverageCounts& counts, std::string_view testName) {
    // before[a]: the instructions begun below a, for sums over ranges.
    std::vector<uint64_t> before(kAddresses + 1, 0);
    const bool counted = counts.begun.size() == kAddresses;
    for (uint32_t a = 0; a < kAddresses; ++a) before[a + 1] = before[a] + (counted ? counts.begun[a] : 0);

    const std::vector<LineRange> ranges = codeRanges(info);
    std::string text;
    uint32_t found = 0, hit = 0;
    const auto endRecord = [&] {
        text += "LF:" + std::to_string(found) + "\nLH:" + std::to_string(hit) + "\nend_of_record\n";
        found = hit = 0;
    };
    for (size_t i = 0; i < ranges.size();) {
        const LineRange& first = ranges[i];
        if (i == 0 || ranges[i - 1].file != first.file) {
            if (i) endRecord();
            text += "TN:" + std::string(testName) + "\nSF:" + info.files[first.file].name + "\n";
        }
        uint64_t sum = 0;
        uint32_t end = 0;  // the union so far ends here
        for (; i < ranges.size() && ranges[i].file == first.file && ranges[i].line == first.line; ++i) {
            const uint32_t from = std::max(ranges[i].from, end);
            if (ranges[i].to > from) sum += before[ranges[i].to] - before[from];
            end = std::max(end, ranges[i].to);
        }
        text += "DA:" + std::to_string(first.line) + "," + std::to_string(sum) + "\n";
        ++found;
        hit += sum > 0;
    }
    if (!ranges.empty()) endRecord();
    return text;
}

void framesCoverageEnd(FramesRun& run, const CoverageCounts& counts) {
    const FrameOptions& o = *run.options;
    if (o.coverage.empty() || !run.debug) return;
    const std::string text = coverageLcov(*run.debug, counts, "");
    framesWriteFile(run, "--coverage", o.coverage, text.data(), text.size());
}
