// Running the frame tool as its own process, as a user runs it.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

struct FramesToolRun {
    int status;  // exit code, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// How the tool's process is set up: a full disk is a file size limit (a
// write past it fails with EFBIG instead of raising SIGXFSZ), standard
// output may go elsewhere than out.txt (/dev/full), and an address space
// limit makes an allocation the tool should never make fail.
struct FramesToolPlace {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    const char* out = "out.txt";
    rlim_t addressSpaceLimit = RLIM_INFINITY;
};

// Bounded, so that a tool that hangs fails the test (status 124) instead of
// holding it.
inline FramesToolRun runFramesTool(const std::string& arguments, const FramesToolPlace& place = {}) {
    const std::string command =
        std::string("timeout -k 2 30 '") + VOP_FRAMES_TOOL + "' " + arguments + " >'" + place.out + "' 2>err.txt";
    ::unlink("out.txt");
    const pid_t child = ::fork();
    if (child == 0) {
        // All are inherited through the shell and timeout into the tool.
        const struct rlimit limit = {place.fileSizeLimit, place.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const struct rlimit space = {place.addressSpaceLimit, place.addressSpaceLimit};
        ::setrlimit(RLIMIT_AS, &space);
        ::signal(SIGXFSZ, SIG_IGN);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    while (child > 0 && ::waitpid(child, &raw, 0) < 0 && errno == EINTR) {}
    FramesToolRun run;
    run.status = child > 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::vector<uint8_t> out = readFile("out.txt");
    const std::vector<uint8_t> err = readFile("err.txt");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

// Built piece by piece: GCC 12 warns wrongly about "'" + a string here.
inline std::string quotedCartridge(const char* name) {
    std::string quoted = "'";
    quoted += cartridgePath(name);
    quoted += "'";
    return quoted;
}
