#include "driver/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/files.h"

Settings settings;

namespace {

constexpr size_t kRecordSize = sizeof(Settings);
constexpr const char* kTemporaryFile = "vop.ini.tmp";

// The file is little-endian words; the record is laid out the same way in
// memory on the machines we build for, so bytes go across as they lie.
static_assert(std::endian::native == std::endian::little, "vop.ini is little-endian");

// Where the file has more names than this one, or belongs to someone else
// who lets us write it, replacing it would cut the other names off or take
// it over; it is written where it lies instead. A single write of 60 bytes
// at the start stays within one disk sector: a kill or a power loss leaves
// the old record or the new one, and a longer old file keeps a tail that
// nobody reads until it is cut off.
void writeInPlace(int fd) {
    if (::pwrite(fd, &settings, kRecordSize, 0) != static_cast<ssize_t>(kRecordSize)) return;
    if (::ftruncate(fd, kRecordSize) != 0) return;
    ::fsync(fd);
}

// The usual way: a new file renamed over the old one, both made durable, so
// that a kill or a power loss at any moment leaves the old file or the new
// one, whole. mode is the old file's, or -1 for a new file.
void writeByRename(int mode) {
    // A temporary left by a kill goes first. It is created anew and
    // exclusively, never through a link someone put in its place; if that
    // fails (the name is taken again, the folder is read-only) nothing is
    // written.
    ::unlink(kTemporaryFile);
    int error = 0;
    const int fd =
        fileOpenRegular(kTemporaryFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &error, mode < 0 ? 0666 : 0600);
    if (fd < 0) return;
    bool done = fileWriteFully(fd, &settings, kRecordSize);
    if (done && mode >= 0) done = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    done = done && ::fsync(fd) == 0;
    done = ::close(fd) == 0 && done;
    if (!done || std::rename(kTemporaryFile, kSettingsFile) != 0) {
        ::unlink(kTemporaryFile);
        return;
    }
    // The rename itself lives in the folder.
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

void loadSettings() {
    // A link is followed for reading: only writing through one is refused.
    int error = 0;
    const int fd = fileOpenRegular(kSettingsFile, O_RDONLY, &error);
    if (fd < 0) return;
    unsigned char bytes[kRecordSize];
    const size_t got = fileReadFully(fd, bytes, kRecordSize);
    ::close(fd);
    std::memcpy(&settings, bytes, got);
}

void saveSettings() {
    // Opening the existing file for writing changes nothing in it; it asks
    // the system whether we may write it, which is the test for saving.
    int error = 0;
    const int fd = fileOpenRegular(kSettingsFile, O_WRONLY | O_NOFOLLOW, &error);
    if (fd < 0) {
        // Only a missing file is made; a link (ELOOP), a pipe, a folder or
        // a file we may not write is left as it is.
        if (error == ENOENT) writeByRename(-1);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    // Without its owner's write permission the file is meant to stay as it
    // is, also for a user (root) whom the system would let write it.
    if (!(st.st_mode & S_IWUSR)) {
        ::close(fd);
        return;
    }
    if (st.st_nlink > 1 || st.st_uid != ::geteuid()) {
        writeInPlace(fd);
        ::close(fd);
        return;
    }
    ::close(fd);
    writeByRename(static_cast<int>(st.st_mode & 07777));
}
