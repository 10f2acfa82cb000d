#include "tools/files/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/files.h"

namespace {

// As many hops as the system itself follows before ELOOP.
constexpr int kLinkHops = 40;
// Tries at a free temporary name; a kill leaves its temporary behind.
constexpr int kTemporaryTries = 100;

// The temporaries open now, for the handler of the signals that end a run:
// each a copy of its name, made before the file, so that the handler only
// reads the list and unlinks. The list changes only with those signals held
// off, so the handler never sees it half changed. A temporary beyond its
// room is not listed: a signal then leaves it, as a kill does.
// A broken pipe too: `--trace - | head` ends the tool with a --gif half
// written beside it.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};
constexpr size_t kListed = 64;
char* listed[kListed] = {};

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) sigaddset(&set, signal);
    return set;
}

void holdSignals(sigset_t& before) {
    const sigset_t set = endingSignals();
    ::sigprocmask(SIG_BLOCK, &set, &before);
}

void releaseSignals(const sigset_t& before) { ::sigprocmask(SIG_SETMASK, &before, nullptr); }

// With the signals held.
void listTemporary(const std::string& name) {
    for (char*& slot : listed) {
        if (slot) continue;
        slot = ::strdup(name.c_str());
        return;
    }
}

// After the temporary is gone or renamed: a signal in between finds no file
// at its name.
void unlistTemporary(const std::string& name) {
    sigset_t before;
    holdSignals(before);
    char* found = nullptr;
    for (char*& slot : listed) {
        if (!slot || name != slot) continue;
        found = slot;
        slot = nullptr;
        break;
    }
    releaseSignals(before);
    std::free(found);
}

// Only unlink(2), raise(3) and sigprocmask(2), which a handler may call.
void removeTemporaries(int signal) {
    const int saved = errno;
    for (char* name : listed)
        if (name) ::unlink(name);
    // The action is the default again (SA_RESETHAND): raised and let
    // through, the signal ends the process as it would have.
    ::raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    errno = saved;
}

// Where a name's links finally lead: the name itself when it is no link,
// or the first name that does not exist yet (what a dangling link names is
// made, as a shell makes it). A relative link starts in its own folder.
bool followLinks(const std::string& path, std::string& destination, int& error) {
    destination = path;
    for (int hop = 0; hop < kLinkHops; ++hop) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(destination.c_str(), link, sizeof link);
        if (n < 0) {
            if (errno == EINVAL || errno == ENOENT) return true;
            error = errno;
            return false;
        }
        if (size_t(n) == sizeof link) {
            error = ENAMETOOLONG;
            return false;
        }
        const std::string to(link, size_t(n));
        const size_t slash = destination.rfind('/');
        destination = to[0] == '/' || slash == std::string::npos ? to : destination.substr(0, slash + 1) + to;
    }
    error = ELOOP;
    return false;
}

// A pipe or a device takes the bytes as they come; there is nothing to
// rename. A pipe no one reads is refused, not waited on.
bool openStraight(OutputFile& file, std::string& error) {
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENXIO ? "a pipe that no one reads" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        error = "not a pipe or a device any more";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.stream = ::fdopen(fd, "wb");
    if (!file.stream) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    file.destination = file.path;
    return true;
}

}  // namespace

bool outputOpen(OutputFile& file, const std::string& path, OutputName name, std::string& error) {
    file = OutputFile{};
    file.path = path;
    if (name == kOutputStream) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
            return openStraight(file, error);
    }
    int openError = 0;
    if (name == kOutputMadeUp) {
        file.destination = path;
    } else if (!followLinks(path, file.destination, openError)) {
        error = std::strerror(openError);
        return false;
    }

    // Opening the existing file for writing changes nothing in it; it asks
    // whether we may write it (as a shell's ">" would), refuses a link at a
    // made-up name (ELOOP) and anything but a regular file, and gives its
    // mode. The replacement keeps the old file's permission bits; it belongs
    // to whoever runs the tool, as any file the tool makes.
    int mode = -1;
    int fd = fileOpenRegular(file.destination.c_str(), O_WRONLY | O_NOFOLLOW, &openError);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) mode = int(st.st_mode & 0777);
        ::close(fd);
    } else if (openError != ENOENT) {
        error = openError == ELOOP ? "a symbolic link (not followed)" : fileErrorText(openError);
        return false;
    }

    // Beside the file, so that the rename stays in one folder. Created anew
    // and exclusively, never through a link someone put at its name; it is
    // readable by others only once it has the old file's mode.
    // Made and listed with the signals held: none comes between the two.
    sigset_t before;
    holdSignals(before);
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, attempt ? ".%ld-%d.tmp" : ".%ld.tmp", long(::getpid()), attempt);
        file.temporary = file.destination;
        file.temporary += suffix;
        fd = fileOpenRegular(file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &openError,
                             mode < 0 ? 0666 : 0600);
        if (fd >= 0 || openError != EEXIST) break;
    }
    if (fd >= 0) listTemporary(file.temporary);
    releaseSignals(before);
    if (fd < 0) {
        error = fileErrorText(openError);
        file.temporary.clear();
        return false;
    }
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) openError = errno;
    file.stream = openError ? nullptr : ::fdopen(fd, "wb");
    if (!file.stream) {
        error = std::strerror(openError ? openError : errno);
        ::close(fd);
        ::unlink(file.temporary.c_str());
        unlistTemporary(file.temporary);
        file.temporary.clear();
        return false;
    }
    return true;
}

bool outputWrite(OutputFile& file, const void* data, size_t size) {
    if (file.error) return false;
    if (!file.stream) {
        file.error = EBADF;
        return false;
    }
    errno = 0;
    if (std::fwrite(data, 1, size, file.stream) == size) return true;
    file.error = errno ? errno : EIO;
    return false;
}

bool outputClose(OutputFile& file, std::string& error) {
    if (!file.stream) {
        error = std::strerror(file.error ? file.error : EBADF);
        return false;
    }
    auto lost = [&file](int code) {
        if (!file.error) file.error = code ? code : EIO;
    };
    errno = 0;
    if (std::fflush(file.stream) != 0) lost(errno);
    if (std::ferror(file.stream)) lost(EIO);
    // On disk before it takes the name: after a power loss the name holds
    // the old file or the whole new one. The folder is not flushed; at
    // worst the old file comes back.
    if (!file.error && !file.temporary.empty() && ::fsync(::fileno(file.stream)) != 0) lost(errno);
    errno = 0;
    if (std::fclose(file.stream) != 0) lost(errno);
    file.stream = nullptr;
    if (!file.temporary.empty()) {
        if (!file.error && std::rename(file.temporary.c_str(), file.destination.c_str()) != 0) lost(errno);
        if (file.error) ::unlink(file.temporary.c_str());
        unlistTemporary(file.temporary);
        file.temporary.clear();
    }
    if (!file.error) return true;
    error = std::strerror(file.error);
    return false;
}

void outputAbandon(OutputFile& file) {
    if (file.stream) std::fclose(file.stream);
    file.stream = nullptr;
    if (!file.temporary.empty()) {
        ::unlink(file.temporary.c_str());
        unlistTemporary(file.temporary);
    }
    file.temporary.clear();
}

bool outputIsFile(const std::string& path, const struct stat& st) {
    struct stat other {};
    return ::stat(path.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

bool outputWriteWhole(const std::string& path, OutputName name, const void* data, size_t size, std::string& error) {
    // A lost write is kept in the file and reported by the close.
    OutputFile file;
    if (!outputOpen(file, path, name, error)) return false;
    outputWrite(file, data, size);
    return outputClose(file, error);
}

void outputRemoveOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeTemporaries;
    action.sa_mask = endingSignals();
    // Once: the handler leaves the default action for the signal it raises again.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : kEndingSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}
