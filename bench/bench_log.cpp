// The scroll-split log over a frame, as a normal game drives it (2 lines a
// frame) and as one that splits the screen all the time does (2000), the
// frame's end flushing; side by side with the ways it could be written:
// fprintf into the stream's own buffer, and fprintf with a flush per line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "driver/driver.h"
#include "driver/log.h"
#include "tests/scratch_directory.h"

namespace {

constexpr int kFramesPerLog = 1000;  // at most 14 MB, well below the cap

enum Way { kLogSplit, kFprintf, kFprintfFlushEach };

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
                case kFprintf: std::fprintf(plain, "%d %d\n", row, value); break;
                case kFprintfFlushEach:
                    std::fprintf(plain, "%d %d\n", row, value);
                    std::fflush(plain);
                    break;
            }
        }
        if (way == kLogSplit) logFlush();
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
    ->ArgsProduct({{kLogSplit, kFprintf, kFprintfFlushEach}, {2, 2000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
