#pragma once
// Writing a whole file in one step: the content goes to a temporary file beside the target, is
// flushed to disk and then renamed over the target. Readers (threads or processes) see the old file
// or the new one, never a partial one, and a failed write leaves no temporary file behind.

#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

// An open file descriptor, closed when it goes out of scope; -1 holds none.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, reporting whether the close succeeded (a delayed write error shows up here).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// The step at which a write failed.
enum class FileWriteFailure {
    None,
    Create, // the temporary file could not be made (a missing folder, no permission, ...)
    Write,  // writing or flushing the content failed (a full disk, a size limit, ...)
    Rename, // the temporary file could not take the target's place (a folder is there, ...)
};

struct FileWriteResult {
    FileWriteFailure failure = FileWriteFailure::None;
    int error = 0; // the errno of the failed step
    bool ok() const { return failure == FileWriteFailure::None; }
};

// How far a write waits for the disk. Durable flushes the content and the rename to disk before it
// returns; RenameOnly still replaces the file in one step for every reader, but after a power cut
// the file may come back empty: for files that are checked when read and can be made again (a
// batch's records and summaries), where two flushes per file would cost more than the work.
enum class FileSync { Durable, RenameOnly };

// Writes content to path atomically. The new file gets the mode of keepModeOf when given, else
// 0666 less the umask. Never throws.
FileWriteResult writeFileAtomically(const std::string& path, std::string_view content,
                                    const struct stat* keepModeOf = nullptr, FileSync sync = FileSync::Durable);

// The cause of a failed write as the C library words it, e.g. "Permission denied"; empty for None.
std::string fileWriteCause(const FileWriteResult& result);
