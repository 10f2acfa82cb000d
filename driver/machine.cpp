#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "driver/driver.h"
#include "driver/files.h"

CpuContext startContext;
int32_t inFrame = 0;
FILE* logFile = nullptr;

void prepareMachine() {
    std::memset(cpuMemory, 0, sizeof cpuMemory);
    startContext = CpuContext{};
    startContext.memory = cpuMemory;
    startContext.readMap = cpuReadMap;
    startContext.writeMap = cpuWriteMap;
}

void openLog() {
    closeLog();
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
    if (!logFile) ::close(fd);
}

void closeLog() {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}
