// Opening the files the program and its tools read and write ("vop.ini",
// "Log.txt", cartridges, pictures): never waiting on a pipe or a device, and
// never taking anything but a regular file.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

// The reason given when the name is a folder, pipe, device or socket.
constexpr int kFileNotRegular = -1;
// The reason given when a file read whole is larger than asked for.
constexpr int kFileTooLarge = -2;

// Opens path with the given open(2) flags (O_RDONLY, O_WRONLY | O_CREAT,
// O_NOFOLLOW, ...) without blocking, and keeps it only when it is a regular
// file. Returns the descriptor (blocking again, close-on-exec), or -1 with the
// reason in *error: an errno value or kFileNotRegular. Nothing is truncated.
int fileOpenRegular(const char* path, int flags, int* error, mode_t mode = 0666);
// "not a regular file", or the system's text for an errno value.
const char* fileErrorText(int error);
// As many of size bytes as the file has from where it stands; returns the
// count (short only at the end of the file or on an error).
size_t fileReadFully(int fd, void* buffer, size_t size);
// The whole of a regular file of at most limit bytes, as text. False with
// the reason in *error: an errno value, kFileNotRegular or kFileTooLarge.
bool fileReadWhole(const char* path, size_t limit, std::string& text, int* error);
// All size bytes or false.
bool fileWriteFully(int fd, const void* buffer, size_t size);
