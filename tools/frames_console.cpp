#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "tools/frames_run.h"

namespace {

int outLost = 0;  // errno of the first write that did not get through

struct Progress {
    bool terminal = false;
    bool shown = false;
    std::chrono::steady_clock::time_point start, last;
};
Progress progress;

}  // namespace

void framesOut(const void* data, size_t size) {
    framesProgressClear();
    if (std::fwrite(data, 1, size, stdout) != size && !outLost) outLost = errno ? errno : EIO;
}

// A standard output closed before the start (EBADF at the close) that got
// nothing lost nothing.
int framesOutClose() {
    if (std::fflush(stdout) != 0 && !outLost) outLost = errno ? errno : EIO;
    if (std::ferror(stdout) && !outLost) outLost = EIO;
    errno = 0;
    if (std::fclose(stdout) != 0 && errno != EBADF && !outLost) outLost = errno ? errno : EIO;
    return outLost;
}

void framesSay(const std::string& message) {
    framesProgressClear();
    std::fprintf(stderr, "vopframes: %s\n", message.c_str());
}

void framesSayLines(const std::string& message) {
    size_t from = 0;
    for (size_t to; (to = message.find('\n', from)) != std::string::npos; from = to + 1)
        framesSay(message.substr(from, to - from));
    framesSay(message.substr(from));
}

void framesProgressStart(bool shown) {
    progress.terminal = shown && ::isatty(STDERR_FILENO) == 1;
    progress.start = progress.last = std::chrono::steady_clock::now();
}

void framesProgress(uint32_t frame, uint32_t limit) {
    if (!progress.terminal || frame % 32 != 0) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    if (seconds < 2.0 || now - progress.last < std::chrono::milliseconds(250)) return;
    progress.last = now;
    std::fprintf(stderr, "\rvopframes: frame %u of %u, %.0f frames a second ", frame, limit, frame / seconds);
    progress.shown = true;
}

void framesProgressClear() {
    if (!progress.shown) return;
    std::fprintf(stderr, "\r%60s\r", "");
    progress.shown = false;
}
