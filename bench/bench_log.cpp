// The scroll-split log over a frame, as a normal game drives it (2 lines a
// frame) and as one that splits the screen all the time does (2000), with
// the frame's end; side by side with the ways it could be written: the same
// lines written at every frame's end (the log before it held them for a
// quarter of a second), fprintf into the stream's own buffer, and fprintf
// with a flush per line.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "driver/log.h"
#include "tests/scratch_directory.h"

namespace {

constexpr int kFramesPerLog = 1000;  // at most 14 MB, well below the cap

enum Way { kLogSplit, kWriteEachFrame, kFprintf, kFprintfFlushEach };

// The log as it was: each line formatted by hand into the stream's 64 KiB
// buffer, the stream flushed at every frame's end.
char eachFrameBuffer[64 * 1024];
void eachFrameLine(FILE* file, int row, int value) {
    char line[32];
    char* end = std::to_chars(line, line + 12, row).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 12, value).ptr;
    *end++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(end - line), file);
}

void BM_LogFrame(benchmark::State& state) {
    const Way way = static_cast<Way>(state.range(0));
    const int linesPerFrame = static_cast<int>(state.range(1));
    ScratchDirectory folder;  // for the log files
    FILE* plain = nullptr;
    auto reopen = [&] {
        if (way == kLogSplit) {
            openLog();
            return logFile != nullptr;
        }
        if (plain) std::fclose(plain);
        plain = std::fopen("plain.txt", "w");
        if (plain && way == kWriteEachFrame) std::setvbuf(plain, eachFrameBuffer, _IOFBF, sizeof eachFrameBuffer);
        return plain != nullptr;
    };
    if (!reopen()) {
        state.SkipWithError("no log file");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < linesPerFrame; ++i) {
            const int row = i / 70, value = i & 0xFF;
            switch (way) {
                case kLogSplit: logSplit(row, value); break;
                case kWriteEachFrame: eachFrameLine(plain, row, value); break;
                case kFprintf: std::fprintf(plain, "%d %d\n", row, value); break;
                case kFprintfFlushEach:
                    std::fprintf(plain, "%d %d\n", row, value);
                    std::fflush(plain);
                    break;
            }
        }
        if (way == kLogSplit) logFrameEnd();
        if (way == kWriteEachFrame) std::fflush(plain);
        if (++frames % kFramesPerLog == 0) {
            state.PauseTiming();
            reopen();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * linesPerFrame);
    closeLog();
    if (plain) std::fclose(plain);
}
BENCHMARK(BM_LogFrame)
    ->ArgNames({"way", "lines"})
    ->ArgsProduct({{kLogSplit, kWriteEachFrame, kFprintf, kFprintfFlushEach}, {2, 2000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
