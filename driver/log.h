// The debug log "Log.txt": one line per scroll split, cut at a size no
// cartridge can push it past. Part of the machine (the PPU writes it); the
// program and the frame tool open and close it.
#pragma once
#include <cstdint>
#include <cstdio>

// "Log.txt"; may be null when it could not be created, and then nothing is logged.
extern FILE* logFile;

constexpr const char* kLogFile = "Log.txt";
// A game decides how often it splits the screen, and one that does nothing
// else fills kilobytes a frame. Past this size one last line says the log
// was cut, and nothing more is written until the next start.
constexpr uint64_t kLogCapBytes = 64ull << 20;
// Lines collect in the log's buffer and reach the file at a frame's end once
// this long has passed since they last did (and when the buffer is full):
// a few writes a second, whatever the frame rate.
constexpr uint64_t kLogWriteIntervalMs = 250;

// Opens "Log.txt" for writing, emptying it; a log that cannot be made is no error.
void openLog();
// Hands every line still held to the file, then closes it.
void closeLog();
// True while "Log.txt" is open: openLog left a link, a file with a second
// name or anything but a regular file alone.
bool logIsOpen();
// The errno of the first write (or close) since openLog that did not reach
// the file, or 0. The program goes on without it; the frame tool reports it.
int logLostWrite();
// One scroll-split line, "%d %d\n": the tile row, then the value written.
void logSplit(int32_t row, int32_t value);
// The frame's end: the lines held go to the file when the last write is
// kLogWriteIntervalMs or more ago by the monotonic clock.
void logFrameEnd();
// The same at a time the caller gives, in milliseconds of any clock that
// only goes forward (the tests' own).
void logFrameEndAt(uint64_t nowMs);
// Hands the lines held to the file now: for a reader that must see them
// (the tests) and for an end that skips closeLog (the program's rescue,
// when the display is lost).
void logFlush();
