// Writes vopframes' man page at build time: vopframes_man PAGE VERSION.
#include <cstdio>
#include <string>

#include "tools/files/output_file.h"
#include "tools/frames_man.h"

// Exits 0 once the page is written, 2 on a wrong number of arguments and 1 when the write fails,
// so the build step calling it can stop.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vopframes_man PAGE VERSION\n");
        return 2;
    }
    const std::string page = framesManPage(argv[2]);
    std::string error;
    if (outputWriteWhole(argv[1], kOutputGiven, page.data(), page.size(), error)) return 0;
    std::fprintf(stderr, "vopframes_man: cannot write '%s': %s\n", argv[1], error.c_str());
    return 1;
}
