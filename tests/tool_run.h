// Running the frame tool as its own process, as a user runs it.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

struct FramesToolRun {
    int status;  // exit code, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Bounded, so that a tool that hangs fails the test (status 124) instead of
// holding it.
inline FramesToolRun runFramesTool(const std::string& arguments) {
    const std::string command =
        std::string("timeout -k 2 30 '") + VOP_FRAMES_TOOL + "' " + arguments + " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    FramesToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::vector<uint8_t> out = readFile("out.txt");
    const std::vector<uint8_t> err = readFile("err.txt");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

inline std::string quotedCartridge(const char* name) { return "'" + cartridgePath(name) + "'"; }
