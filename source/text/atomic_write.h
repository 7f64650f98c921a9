// Replacing a file's contents without ever leaving a damaged file behind: the bytes go to a
// temporary file in the same folder, which is then renamed over the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace nerim {

// The last step, replaceable so that a failing rename can be shown to keep the old file.
using RenameFunction = std::function<int(const char* from, const char* to)>;

// Returns false and says why in error (with the file name) when the file could not be
// written; the target then keeps its old contents and no temporary file is left.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string* error, const RenameFunction& rename = {});

}  // namespace nerim
