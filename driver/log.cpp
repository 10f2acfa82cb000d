#include "driver/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include "driver/files.h"

FILE* logFile = nullptr;

namespace {

uint64_t logBytes = 0;  // taken since the log was opened, held or written
bool logCut = false;
int logLost = 0;  // errno of the first write that did not reach the file
uint64_t lastWriteMs = 0;
// A game that splits the screen all the time logs 840 KB a second at 60
// frames: this much makes that four writes a second too.
char logBuffer[256 * 1024];
size_t logHeld = 0;

void noteLogLost() {
    if (!logLost) logLost = errno ? errno : EIO;
}

uint64_t monotonicMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void writeHeld() {
    if (logHeld == 0 || !logFile) return;
    // The stream holds nothing of its own (openLog makes it unbuffered), so
    // this is one write; a stream set up elsewhere is flushed as well.
    if (std::fwrite(logBuffer, 1, logHeld, logFile) != logHeld || std::fflush(logFile) != 0) noteLogLost();
    logHeld = 0;
}

void hold(const char* text, size_t length) {
    if (logHeld + length > sizeof logBuffer) writeHeld();
    std::memcpy(logBuffer + logHeld, text, length);
    logHeld += length;
}

}  // namespace

void openLog() {
    closeLog();
    logLost = 0;
    // Emptying a link would empty the file behind it. A "Log.txt" that is a
    // symbolic link or has a second name is left alone and nothing is logged
    // (replacing it would undo what someone set up on purpose); so is
    // anything but a regular file.
    int error = 0;
    const int fd = fileOpenRegular(kLogFile, O_WRONLY | O_CREAT | O_NOFOLLOW, &error);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink > 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    logFile = ::fdopen(fd, "w");
    if (!logFile) {
        ::close(fd);
        return;
    }
    std::setvbuf(logFile, nullptr, _IONBF, 0);
    lastWriteMs = 0;  // the first frame's end writes at once
}

bool logIsOpen() { return logFile != nullptr; }

void closeLog() {
    writeHeld();
    if (logFile && std::fclose(logFile) != 0) noteLogLost();
    logFile = nullptr;
    logBytes = 0;
    logCut = false;
    logHeld = 0;
}

void logSplit(int32_t row, int32_t value) {
    if (!logFile || logCut) return;
    // Formatted by hand: to_chars is several times cheaper than fprintf, and
    // a game may split the screen thousands of times a frame.
    // Room for two numbers of up to 11 characters each, a space and the end.
    char line[32];
    char* end = std::to_chars(line, line + 12, row).ptr;
    *end++ = ' ';
    end = std::to_chars(end, end + 12, value).ptr;
    *end++ = '\n';
    const size_t length = static_cast<size_t>(end - line);
    if (logBytes + length > kLogCapBytes) {
        char cut[96];
        const int n =
            std::snprintf(cut, sizeof cut, "Log.txt cut at %llu bytes: nothing more is logged until the next start\n",
                          static_cast<unsigned long long>(kLogCapBytes));
        hold(cut, static_cast<size_t>(n));
        // Nothing follows it, so it need not wait for a frame's end.
        writeHeld();
        logCut = true;
        return;
    }
    hold(line, length);
    logBytes += length;
}

void logFrameEndAt(uint64_t nowMs) {
    if (logHeld == 0 || nowMs - lastWriteMs < kLogWriteIntervalMs) return;
    writeHeld();
    lastWriteMs = nowMs;
}

void logFrameEnd() {
    if (logHeld != 0) logFrameEndAt(monotonicMs());
}

void logFlush() { writeHeld(); }

int logLostWrite() { return logLost; }
