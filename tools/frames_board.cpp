#include "tools/frames_board.h"

#include <fcntl.h>
#include <unistd.h>

#include "driver/files.h"
#include "driver/machine.h"
#include "memory/ines_header.h"
#include "tools/frames_run.h"

namespace {

// The most of an image read for the board and debug-file checks: the
// largest an iNES header can declare is about 6 MiB.
constexpr size_t kImageCheckLimit = size_t(16) << 20;

}  // namespace

bool framesReadImage(const std::string& path, std::vector<uint8_t>& bytes) {
    int openError = 0;
    const int fd = fileOpenRegular(path.c_str(), O_RDONLY, &openError);
    if (fd < 0) {
        framesSay("cannot read image '" + path + "': " + fileErrorText(openError));
        return false;
    }
    bytes.resize(kImageCheckLimit + 1);
    bytes.resize(fileReadFully(fd, bytes.data(), bytes.size()));
    ::close(fd);
    return true;
}

int framesBoardRefusal(const FrameOptions& o, const std::vector<uint8_t>& image) {
    const InesVerdict verdict = inesVerdict(image.data(), image.size(), currentMachine->characterRam);
    if (verdict.accepted) return kExitDone;
    const std::string line = "image '" + o.image + "' " + verdict.fault;
    // A file that is no cartridge image at all is refused as the web pages
    // refuse it: no board runs it, whatever the options say.
    if (!verdict.image) {
        framesSay(line);
        return kExitFailed;
    }
    // Its result could not be trusted.
    if (o.testing && !o.anyBoard) {
        framesSay(line + ": refused for a test run (--any-board runs it anyway)");
        return kExitBoard;
    }
    framesSay("warning: " + line);
    return kExitDone;
}
