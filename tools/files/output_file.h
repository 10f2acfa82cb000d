// The frame tool's output files (frames, difference pictures, the GIF, the
// dumps, the trace), all made one way: written to a temporary beside the
// file, flushed to disk and renamed over it once complete, or removed on a
// failure. A full disk, a kill or a power loss leaves the old file or none,
// never a part of the new one.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>

enum OutputName {
    // A name the tool derives (PREFIX-NNNNNN.png, the difference picture):
    // as with "vop.ini", a link there is refused, never followed, and only a
    // regular file is replaced.
    kOutputMadeUp,
    // A name from the command line may be a link, as with a shell's ">": the
    // file it finally names is the one replaced, in that file's folder.
    kOutputGiven,
    // A given name that may also be a pipe or a device, which is written
    // straight, as the bytes come (the trace).
    kOutputStream,
};

struct OutputFile {
    FILE* stream = nullptr;
    std::string path;         // the name as given
    std::string destination;  // the file it becomes: path, or where its links lead
    std::string temporary;    // empty when written straight
    int error = 0;            // errno of the first write that failed
};

// Opens path for writing. An existing file is not touched until
// outputClose. False with the reason in error ("a symbolic link (not
// followed)", "not a regular file", the system's text).
bool outputOpen(OutputFile& file, const std::string& path, OutputName name, std::string& error);
// All size bytes to the stream, or false; the first failure is kept in
// file.error and every write after it is dropped.
bool outputWrite(OutputFile& file, const void* data, size_t size);
// Flushes, puts the file on disk and gives it its name. False with the
// reason (of the first write lost, or of the close) in error, and then
// nothing of the new file is left.
bool outputClose(OutputFile& file, std::string& error);
// A whole file from memory: opened, written and closed as above. False with
// the reason in error, and then nothing of the new file is left.
bool outputWriteWhole(const std::string& path, OutputName name, const void* data, size_t size, std::string& error);
// Closes without keeping anything: the temporary goes, the old file stays.
void outputAbandon(OutputFile& file);
// True when path names the file st was taken of, after links: the same
// device and inode.
bool outputIsFile(const std::string& path, const struct stat& st);
// From now on a hang-up, an interrupt, a termination request or a broken
// pipe removes the
// temporaries open at that moment, then ends the process by that signal, as
// it would have ended without. A signal ignored when this is called stays
// ignored (nohup). A kill by SIGKILL still leaves the temporary it finds.
void outputRemoveOnSignals();
