#include <cstring>

#include "driver/driver.h"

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
    logFile = std::fopen(kLogFile, "w");
}

void closeLog() {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}
