// Small helpers shared by the tests.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/scratch_directory.h"

inline void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> readFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

inline std::string cartridgePath(const char* name) { return std::string(VOP_CARTRIDGE_DIR) + "/" + name; }

// Runs work in a child process and waits at most the given seconds for it.
// True when the child ended normally with status 0; a child still running
// then is killed (a file opened the blocking way hangs, and that is the fault).
inline bool finishesInChild(const std::function<bool()>& work, int seconds = 5) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work() ? 0 : 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Names the runs of a test over frame-surface depths: "depth16".
inline std::string depthName(const testing::TestParamInfo<uint16_t>& info) {
    return "depth" + std::to_string(info.param);
}
