/*
 * Writes the new contents to a uniquely named temporary file beside the target, flushes it to disk
 * and only then renames it over the target. Until the rename the old file is untouched, so each
 * failing step after creation just removes the temporary file and reports the error. The order of
 * write, fsync, close and rename is what keeps a half-written file from taking the target's name.
 */
#include "atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nerim {
namespace {

// Together with the process id this keeps names apart between threads and calls of one process.
std::atomic<unsigned> tempCounter{0};

void setError(std::string* error, const std::filesystem::path& path, const char* what, int err) {
    if (error) {
        *error = path.string() + ": " + what + ": " + std::strerror(err);
    }
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted
        // by a signal is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens a new file beside target; the mode follows the umask, as for any new file.
int createTemp(const std::filesystem::path& target, std::filesystem::path& temp) {
    const auto folder = target.has_parent_path() ? target.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The same folder means the same file system, which rename needs. For "config.ini" the
        // name is ".config.ini.tmp-", the process id, "-" and the counter.
        temp = folder / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                         "-" + std::to_string(tempCounter++));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses an existing name, and only that case is worth another number; other
        // errors return at once with errno set for the caller.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string* error, const RenameFunction& rename) {
    // Through a link, the file it points at is replaced and the link stays.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        const auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec) {
            target = resolved;
        }
    }
    std::filesystem::path temp;
    const int fd = createTemp(target, temp);
    if (fd < 0) {
        setError(error, target, "cannot create a temporary file", errno);
        return false;
    }
    // A replaced file keeps its permissions.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        // Saved first because close and unlink may overwrite errno.
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        setError(error, target, "cannot write", err);
        return false;
    }
    // Some file systems report a failed write only at close, so this must pass before the old file
    // is replaced.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        setError(error, target, "cannot write", err);
        return false;
    }
    const int renamed =
        rename ? rename(temp.c_str(), target.c_str()) : std::rename(temp.c_str(), target.c_str());
    if (renamed != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        setError(error, target, "cannot replace the file", err);
        return false;
    }
    return true;
}

}  // namespace nerim
