/*
 * Makes the bytes complete in a temporary file before the target changes. The public overloads
 * wrap their source as a Producer and meet in replaceFile, which sends special targets to
 * writeInPlace and takes the others through produceTemp, a rename and a folder sync. The order
 * matters: the temporary file has its mode and is synced before it takes the target's name, so an
 * interruption leaves the old contents or the whole new ones under that name.
 */
#include "file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nerim {
namespace {

// Together with the process id it makes temporary names differ within the process; atomic, so that
// threads writing at once draw different numbers.
std::atomic<unsigned> tempCounter{0};

void setError(std::string* error, const std::filesystem::path& path, const std::string& what) {
    if (error) {
        *error = path.string() + ": " + what;
    }
}

std::string because(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// write may take less than it is offered: if 4 of 10 bytes go, the next call offers 6 from offset
// 4. An interrupted call is repeated; any other error returns false with errno left for the
// caller's message.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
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

// Opens a new file beside target, never readable by more than its final mode lets read it
// (a new file's follows the umask).
int createTemp(const std::filesystem::path& target, std::filesystem::path& temp,
               std::optional<mode_t> mode) {
    // The temporary file shares the target's folder because rename cannot cross file systems. A
    // bare file name has no parent path and means the current folder.
    const auto folder = target.has_parent_path() ? target.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                         "-" + std::to_string(tempCounter++));
        // O_EXCL refuses a name already in use, even by a symbolic link, so no existing file is
        // written into. The mask holds back execute and set-id bits until settle applies the full
        // mode.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              mode ? (*mode & 0666) : 0666);
        // Only a name already taken is worth another try; other failures go back at once with
        // errno set.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// rename would replace the link itself, so the link is followed beforehand. If that fails, the
// path is used as it came.
std::filesystem::path resolveLink(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        auto resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec) {
            return resolved;
        }
    }
    return path;
}

constexpr mode_t kOwnerOnly = 0600;

// An empty result stands for a new file: createTemp then asks for 0666 less the umask, and settle
// leaves the mode alone. An existing regular file hands on its own bits, 0640 for example.
std::optional<mode_t> modeFor(const std::filesystem::path& target,
                              const FileWriteOptions& options) {
    if (options.secret) {
        return kOwnerOnly;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        return old.st_mode & 07777;
    }
    return std::nullopt;
}

// What the owner of a secret file is told when its mode let others read it.
std::string narrowedNotice(const std::filesystem::path& target) {
    struct stat old {};
    // Any group or other bit counts: 0640 & 077 is 040 and gives a notice, 0600 & 077 is 0 and
    // gives none.
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) || (old.st_mode & 077) == 0) {
        return {};
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(old.st_mode & 07777));
    return target.string() + ": its mode was " + mode +
           ", now 0600: it holds passwords or keys, for its owner's eyes only";
}

// Mode and contents of the finished temporary file made durable before it takes the name.
bool settle(const std::filesystem::path& temp, std::optional<mode_t> mode, int* err) {
    // Opened afresh by name, since a filler may have put another file there, and it is the file
    // under this name that gets renamed. fchmod ignores the umask, so an old mode returns in full.
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || (mode && ::fchmod(fd, *mode) != 0) || ::fsync(fd) != 0) {
        *err = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    ::close(fd);
    return true;
}

// After the rename, the folder entry itself survives a power loss.
void syncFolder(const std::filesystem::path& target) {
    const auto folder = target.has_parent_path() ? target.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, as the new contents already stand under the target's name.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

using Producer = std::function<bool(int fd, const std::filesystem::path& temp, std::string* why)>;

// The bytes in a new temporary file beside target (its path in temp), closed and settled;
// on failure nothing is left and error says why.
bool produceTemp(const std::filesystem::path& target, const Producer& produce,
                 std::optional<mode_t> mode, std::filesystem::path& temp, std::string* error) {
    const int fd = createTemp(target, temp, mode);
    if (fd < 0) {
        setError(error, target, because("cannot create a temporary file", errno));
        return false;
    }
    std::string why;
    const bool produced = produce(fd, temp, &why);
    // close can be the first call to report a delayed write error, so its result counts too.
    const int closeErr = ::close(fd) != 0 ? errno : 0;
    int err = closeErr;
    // Stops at the first failure, so err holds the error of close or the one settle stored. When
    // the producer failed, its own reason is reported and err is not used.
    if (!produced || closeErr != 0 || !settle(temp, mode, &err)) {
        ::unlink(temp.c_str());
        setError(error, target,
                 produced      ? because("cannot write", err)
                 : why.empty() ? "cannot write"
                               : why);
        return false;
    }
    return true;
}

// Ends when read returns 0. On false, errno is that of the failed read or write, which
// writeInPlace picks up right after the call.
bool copyInto(int from, int to) {
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!writeAll(to, std::span(buffer, static_cast<std::size_t>(n)))) {
            return false;
        }
    }
}

// Standard output, a device or a FIFO takes the bytes as they are: renaming over it would
// replace the node itself. They are made whole in a private file first, so that a writer
// that needs a file name serves here too.
bool writeInPlace(const std::filesystem::path& target, const Producer& produce,
                  std::string* error) {
    const bool standardOutput = target == "-";
    const std::filesystem::path shown = standardOutput ? "standard output" : target;
    std::error_code ec;
    std::filesystem::path temp;
    // "nerim-output" is just the stem of the temporary name, as in .nerim-output.tmp-4711-0. If no
    // temporary directory is found, the path before it is empty and the current folder serves.
    if (!produceTemp(std::filesystem::temp_directory_path(ec) / "nerim-output", produce, kOwnerOnly,
                     temp, error)) {
        return false;
    }
    // Opened before the name is removed: the descriptor keeps the bytes alive, and none of the
    // later returns has a file to clean up.
    const int from = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ::unlink(temp.c_str());
    if (from < 0) {
        setError(error, shown, because("cannot read back the output", errno));
        return false;
    }
    int to = STDOUT_FILENO;
    if (standardOutput) {
        // Text waiting in stdio's buffer has to go first, or it would come out after bytes written
        // straight to the descriptor.
        std::fflush(stdout);
    } else {
        // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the
        // process.
        to = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (to < 0) {
        setError(error, shown, because("cannot open", errno));
        ::close(from);
        return false;
    }
    bool ok = copyInto(from, to);
    int err = errno;
    // Standard output stays open for the rest of the program. A close error counts only after a
    // good copy, so the first failure is the one reported.
    if (!standardOutput && ::close(to) != 0 && ok) {
        ok = false;
        err = errno;
    }
    ::close(from);
    if (!ok) {
        setError(error, shown, because("cannot write", err));
    }
    return ok;
}

// Through links too: /dev/stdout leads to a terminal or a pipe, never to a file to replace.
bool isSpecial(const std::filesystem::path& path) {
    struct stat st {};
    // A path that stat cannot reach, such as a file yet to be created, is not special and takes
    // the rename route.
    return path == "-" || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
}

bool replaceFile(const std::filesystem::path& path, const Producer& produce, std::string* error,
                 const FileWriteOptions& options) {
    if (isSpecial(path)) {
        return writeInPlace(path, produce, error);
    }
    const std::filesystem::path target = resolveLink(path);
    const std::optional<mode_t> mode = modeFor(target, options);
    // Taken before the rename, as afterwards stat would find the new file with its narrowed mode.
    const std::string notice = options.secret ? narrowedNotice(target) : std::string();
    std::filesystem::path temp;
    if (!produceTemp(target, produce, mode, temp, error)) {
        return false;
    }
    const int renamed = options.rename ? options.rename(temp.c_str(), target.c_str())
                                       : std::rename(temp.c_str(), target.c_str());
    if (renamed != 0) {
        // Saved first, because unlink may change errno. The target still has its old contents at
        // this point.
        const int err = errno;
        ::unlink(temp.c_str());
        setError(error, target, because("cannot replace the file", err));
        return false;
    }
    syncFolder(target);
    // Set on success only, and emptied when there was nothing to tell.
    if (options.notice) {
        *options.notice = notice;
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string* error, const FileWriteOptions& options) {
    return replaceFile(
        target,
        [&](int fd, const std::filesystem::path&, std::string* why) {
            if (!writeAll(fd, bytes)) {
                *why = because("cannot write", errno);
                return false;
            }
            return true;
        },
        error, options);
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view text,
                         std::string* error, const FileWriteOptions& options) {
    return writeFileAtomically(
        target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error,
        options);
}

bool writeFileAtomically(const std::filesystem::path& target, const FileFiller& fill,
                         std::string* error, const FileWriteOptions& options) {
    // The temporary file already exists, empty, when fill gets its path. fill opens it by name,
    // and the descriptor from createTemp is merely closed afterwards.
    return replaceFile(
        target,
        [&](int, const std::filesystem::path& temp, std::string* why) { return fill(temp, why); },
        error, options);
}

}  // namespace nerim
