#include "config/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside path that no other writer (thread or process) picks at the same time. Short and
// independent of the target's name, so that a target whose name is near the file system's limit
// (255 bytes) can still be written.
std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return dir + ".write-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 1000000) + ".tmp";
}

FileWriteResult failed(FileWriteFailure failure, int error) {
    return {failure, error};
}

} // namespace

FileWriteResult writeFileAtomically(const std::string& path, std::string_view content, const struct stat* keepModeOf,
                                    FileSync sync) {
    try {
        if (path.empty())
            return failed(FileWriteFailure::Create, ENOENT);
        std::string tempPath;
        int raw = -1;
        for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
            tempPath = temporaryName(path);
            raw = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (raw < 0 && errno != EEXIST)
                return failed(FileWriteFailure::Create, errno);
        }
        if (raw < 0)
            return failed(FileWriteFailure::Create, EEXIST);
        FileDescriptor fd(raw);
        const bool written = (keepModeOf == nullptr || ::fchmod(fd.get(), keepModeOf->st_mode & 07777) == 0) &&
                             writeAll(fd.get(), content) && (sync == FileSync::RenameOnly || ::fsync(fd.get()) == 0);
        int error = written ? 0 : errno;
        if (!fd.close() && written)
            error = errno;
        if (error != 0) {
            ::unlink(tempPath.c_str());
            return failed(FileWriteFailure::Write, error);
        }
        if (::rename(tempPath.c_str(), path.c_str()) != 0) {
            error = errno;
            ::unlink(tempPath.c_str());
            return failed(FileWriteFailure::Rename, error);
        }
        if (sync == FileSync::RenameOnly)
            return {};
        // Make the rename itself durable; the new content is in place either way.
        FileDescriptor dir(::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
        return {};
    } catch (...) {
        return failed(FileWriteFailure::Write, ENOMEM);
    }
}

std::string fileWriteCause(const FileWriteResult& result) {
    if (result.ok())
        return {};
    char buffer[256];
    // The GNU strerror_r returns its text, which may or may not live in the buffer.
    return ::strerror_r(result.error, buffer, sizeof buffer);
}
