// Replacing a file's contents without ever leaving a damaged file behind: the bytes go to a
// temporary file in the same folder, which is then renamed over the target.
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
    // Permission bits of the written file. Unset: a replaced file keeps its own, a new one
    // follows the umask.
    std::optional<std::filesystem::perms> mode{};
    // The last step, replaceable so that a failing rename can be shown to keep the old file.
    std::function<int(const char* from, const char* to)> rename{};
};

// Returns false and says why in error (with the file name) when the file could not be
// written; the target then keeps its old contents and no temporary file is left. Through a
// symbolic link, the file it points at is replaced and the link stays.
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
