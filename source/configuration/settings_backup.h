// The backup taken before every settings write: the module's settings as read just
// before, saved as a settings file named after the module and the time.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "configuration/settings_file.h"
#include "text/app_settings.h"

namespace nerim {

// Where a backup goes and the file key that seals it.
struct BackupPlace {
    std::filesystem::path folder;
    FileSecrets secrets;
};

// The Folder key of the app settings' [Backup] section, else userDataDirectory()/backups.
std::filesystem::path backupDirectory(const AppSettings& settings);

// "<module ID>_YYYY-MM-DD_HHMMSS.nmc"; characters of the ID that do not belong in a file
// name become "_", and an empty ID becomes "module".
std::string backupFileName(const ModuleId& moduleId, std::chrono::system_clock::time_point when);

// Writes the image with the module's identity into the place's folder (created when
// missing); the path written, or nullopt with the reason in error. An existing name gets
// a "-2", "-3" suffix.
std::optional<std::filesystem::path> saveSettingsBackup(const SettingsImage::Bytes& image,
                                                        DeviceModel model, const ModuleId& moduleId,
                                                        const BackupPlace& place,
                                                        std::string* error);

}  // namespace nerim
