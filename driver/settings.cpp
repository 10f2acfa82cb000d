#include "driver/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "driver/files.h"

Settings settings;

namespace {

constexpr size_t kRecordSize = sizeof(Settings);
constexpr const char* kTemporaryFile = "vop.ini.tmp";

// Saves go one at a time: a last save on another thread must not share the
// temporary file with one under way.
std::mutex saving;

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

// May the new file take the old one's owner and group? Root may give any;
// an owner may give a group it belongs to.
bool mayKeepOwnership(const struct stat& old) {
    const uid_t user = ::geteuid();
    if (user == 0) return true;
    if (old.st_uid != user) return false;
    if (old.st_gid == ::getegid()) return true;
    gid_t groups[NGROUPS_MAX];
    const int count = ::getgroups(NGROUPS_MAX, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == old.st_gid) return true;
    return false;
}

// The usual way: a new file renamed over the old one, both made durable, so
// that a kill or a power loss at any moment leaves the old file or the new
// one, whole. The new file keeps the old one's mode, and its owner and group
// where we may give them; old is null for a new file.
void writeByRename(const struct stat* old) {
    // A temporary left by a kill goes first. It is created anew and
    // exclusively, never through a link someone put in its place; if that
    // fails (the name is taken again, the folder is read-only) nothing is
    // written.
    ::unlink(kTemporaryFile);
    int error = 0;
    const int fd = fileOpenRegular(kTemporaryFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &error, old ? 0600 : 0666);
    if (fd < 0) return;
    bool done = fileWriteFully(fd, &settings, kRecordSize);
    // A group that cannot be kept does not cost the settings; the mode
    // follows the change of owner, which would clear its set-id bits.
    if (done && old && mayKeepOwnership(*old)) {
        [[maybe_unused]] const int kept = ::fchown(fd, old->st_uid, old->st_gid);
    }
    if (done && old) done = ::fchmod(fd, old->st_mode & 07777) == 0;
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

// Whichever of the ways above the file as it stands calls for.
void saveNow() {
    // Opening the existing file for writing changes nothing in it; it asks
    // the system whether we may write it, which is the test for saving.
    int error = 0;
    const int fd = fileOpenRegular(kSettingsFile, O_WRONLY | O_NOFOLLOW, &error);
    if (fd < 0) {
        // Only a missing file is made; a link (ELOOP), a pipe, a folder or
        // a file we may not write is left as it is.
        if (error == ENOENT) writeByRename(nullptr);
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
    writeByRename(&st);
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
    const std::lock_guard<std::mutex> hold(saving);
    saveNow();
}

void saveSettingsLast() {
    // Held for good: the process ends right after, and a save that began
    // later would be cut off half done.
    saving.lock();
    saveNow();
}
