#include "driver/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

int fileOpenRegular(const char* path, int flags, int* error, mode_t mode) {
    // O_NONBLOCK keeps open(2) from waiting for the other end of a pipe; a
    // regular file ignores it, and it is cleared again below anyway.
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A folder opened for writing, or a pipe no one reads.
        *error = errno == EISDIR || errno == ENXIO ? kFileNotRegular : errno;
        return -1;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        *error = statted ? kFileNotRegular : errno;
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *error = 0;
    return fd;
}

const char* fileErrorText(int error) { return error == kFileNotRegular ? "not a regular file" : std::strerror(error); }

size_t fileReadFully(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool fileWriteFully(int fd, const void* buffer, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, bytes + put, size - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += static_cast<size_t>(n);
    }
    return true;
}

bool fileReadWhole(const char* path, size_t limit, std::string& text, int* error) {
    text.clear();
    const int fd = fileOpenRegular(path, O_RDONLY, error);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) > limit) {
        *error = kFileTooLarge;
        ::close(fd);
        return false;
    }
    text.resize(static_cast<size_t>(st.st_size));
    text.resize(fileReadFully(fd, text.data(), text.size()));
    ::close(fd);
    return true;
}
