/*
 * Saves a settings image as a file named after the module ID and the local time. The folder is
 * created first, then a free name is sought, and writeSettingsFile does the checking and writing.
 * A failure gives nullopt with its reason in error, which must point to a string.
 */
#include "settings_backup.h"

#include <ctime>
#include <system_error>

#include "text/paths.h"
#include "text/ui_text.h"

namespace nerim {

std::filesystem::path backupDirectory(const AppSettings& settings) {
    const std::string folder = settings.value("Backup", "Folder", "");
    return folder.empty() ? userDataDirectory() / "backups" : std::filesystem::path(folder);
}

std::string backupFileName(const ModuleId& moduleId, std::chrono::system_clock::time_point when) {
    std::string id;
    // The ID ends at its first zero byte or at the end of the array: 'A', 'B', '/', 0 gives "AB_".
    for (std::uint8_t c : moduleId) {
        if (c == 0) {
            break;
        }
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        id += plain ? static_cast<char>(c) : '_';
    }
    if (id.empty()) {
        id = "module";
    }
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &tm);
    return id + "_" + stamp + ".nmc";
}

std::optional<std::filesystem::path> saveSettingsBackup(const SettingsImage::Bytes& image,
                                                        DeviceModel model, const ModuleId& moduleId,
                                                        const BackupPlace& place,
                                                        std::string* error) {
    const std::filesystem::path& dir = place.folder;
    std::error_code ec;
    // A folder that already exists is no error; ec is set only when it cannot be created.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = dir.string() + ": " + ec.message();
        return std::nullopt;
    }
    const std::string name = backupFileName(moduleId, std::chrono::system_clock::now());
    std::filesystem::path path = dir / name;
    // The 4 is the length of ".nmc", so the counter lands before the extension: "x.nmc" becomes
    // "x-2.nmc", then "x-3.nmc".
    for (int n = 2; std::filesystem::exists(path); ++n) {
        path = dir / (name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".nmc");
    }
    SettingsFile file;
    file.model = model;
    file.moduleId = moduleId;
    file.image = image;
    file.notes = uiText("Komunikacja.backup_note");
    const SaveOutcome saved = writeSettingsFile(path, file, place.secrets);
    // detail may be empty; the path then stands in, so error still names something.
    if (saved.result != FileResult::Ok) {
        *error = saved.detail.empty() ? path.string() : saved.detail;
        return std::nullopt;
    }
    return path;
}

}  // namespace nerim
