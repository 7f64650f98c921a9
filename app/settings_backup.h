// The automatic backup taken before every settings write: the module's settings as read
// just before, saved as a settings file named after the module and the time.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "configuration/settings_file.h"

namespace nerim::app {

// userDataDirectory()/backups
std::filesystem::path backupDirectory();

// "<module ID>_YYYY-MM-DD_HHMMSS.nmc"; characters of the ID that do not belong in a file
// name become "_", and an empty ID becomes "module".
std::string backupFileName(const ModuleId& moduleId, std::chrono::system_clock::time_point when);

// Writes the image with the module's identity into dir (created when missing); the path
// written, or nullopt with the reason in error. An existing name gets a "-2", "-3" suffix.
std::optional<std::filesystem::path> saveSettingsBackup(const SettingsImage::Bytes& image,
                                                        DeviceModel model, const ModuleId& moduleId,
                                                        const std::filesystem::path& dir,
                                                        const FileSecrets& secrets,
                                                        std::string* error);

}  // namespace nerim::app
