#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "driver/driver.h"
#include "driver/files.h"
#include "input/input.h"
#include "ppu/ppu.h"

CpuContext startContext;
int32_t inFrame = 0;
FILE* logFile = nullptr;

namespace {

uint64_t logBytes = 0;  // written since the log was opened
bool logCut = false;
bool logPending = false;  // lines in the buffer that the file has not seen
int logLost = 0;          // errno of the first write that did not reach the file
// Big enough that a frame of a game that splits the screen all the time
// goes to the file in one write or two.
char logBuffer[64 * 1024];

void noteLogLost() {
    if (!logLost) logLost = errno ? errno : EIO;
}

}  // namespace

void prepareMachine() {
    std::memset(cpuMemory, 0, sizeof cpuMemory);
    startContext = CpuContext{};
    startContext.memory = cpuMemory;
    startContext.readMap = cpuReadMap;
    startContext.writeMap = cpuWriteMap;
}

void startMachine() {
    cpuSetContext(&startContext);
    cpuReset();
    ppuReset();
    std::memset(controllerPorts, 0, sizeof controllerPorts);
    // A key left down in the array from before would read as held until the
    // keyboard's first fetch.
    std::memset(keyState, 0, sizeof keyState);
}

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
    std::setvbuf(logFile, logBuffer, _IOFBF, sizeof logBuffer);
}

bool logIsOpen() { return logFile != nullptr; }

void closeLog() {
    if (logFile && std::fclose(logFile) != 0) noteLogLost();
    logFile = nullptr;
    logBytes = 0;
    logCut = false;
    logPending = false;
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
        if (std::fwrite(cut, 1, static_cast<size_t>(n), logFile) != static_cast<size_t>(n) || std::fflush(logFile) != 0)
            noteLogLost();
        logCut = true;
        logPending = false;
        return;
    }
    if (std::fwrite(line, 1, length, logFile) != length) noteLogLost();
    logBytes += length;
    logPending = true;
}

void logFlush() {
    if (!logPending || !logFile) return;
    if (std::fflush(logFile) != 0) noteLogLost();
    logPending = false;
}

int logLostWrite() { return logLost; }
