// The one way every output is written. A file's contents are replaced without ever leaving a
// damaged file behind: the bytes go to a temporary file in the same folder, which is then
// renamed over the target. "-" is standard output; a device, FIFO or other special file is
// written to as it is, never renamed over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nerim {

struct FileWriteOptions {
    // The bytes hold passwords or keys: the file is its owner's alone (0600), also when it
    // existed with a wider mode, and notice then says so. Otherwise a replaced file keeps its
    // own mode and a new one follows the umask.
    bool secret = false;
    std::string* notice = nullptr;
    // The last step, replaceable so that a failing rename can be shown to keep the old file.
    std::function<int(const char* from, const char* to)> rename{};
};

// Returns false and says why in error (with the file name) when the file could not be
// written; a regular target then keeps its old contents and no temporary file is left.
// Through a symbolic link, the file it points at is replaced and the link stays.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string* error, const FileWriteOptions& options = {});
bool writeFileAtomically(const std::filesystem::path& target, std::string_view text,
                         std::string* error, const FileWriteOptions& options = {});

// For writers that only take a file name: fill writes the whole file at the temporary path
// it is given, or returns false with the reason in its second argument.
using FileFiller = std::function<bool(const std::filesystem::path& temporary, std::string* why)>;
bool writeFileAtomically(const std::filesystem::path& target, const FileFiller& fill,
                         std::string* error, const FileWriteOptions& options = {});

}  // namespace nerim
