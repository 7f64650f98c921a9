// The program's own settings, config.ini in the user's config folder (INI syntax): the UI
// language and the device model, the serial port override, the file and relay secrets,
// remote access, the backup folder and the help location.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/device_model.h"
#include "text/text_fault.h"
#include "text/ui_text.h"

namespace nerim {

inline constexpr std::string_view kAppSettingsFileName = "config.ini";

// The INI text, kept line by line so that comments and unknown keys survive a save.
// Section and key names compare without regard to case, as INI readers do.
class AppSettings {
public:
    static AppSettings parse(std::string_view text);
    std::string toText() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string value(std::string_view section, std::string_view key,
                      std::string_view fallback) const;
    // fallback when the key is absent or not a whole number.
    int intValue(std::string_view section, std::string_view key, int fallback) const;
    // A whole number in low..high: `what` says so in English, faultKey in the UI text table
    // with %1 section, %2 key, %3 the value found, %4 low, %5 high.
    struct Bounds {
        int low = 0;
        int high = 0;
        std::string_view what;
        const char* faultKey = "";
    };
    // Sets number when the key holds a whole number within bounds and leaves it when the key
    // is absent; false when the key holds anything else, with a reason naming section, key
    // and what is expected.
    bool boundedInt(std::string_view section, std::string_view key, const Bounds& bounds,
                    int& number, std::string* error, TextFault* fault) const;
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    void setValue(std::string_view section, std::string_view key, int value);
    void remove(std::string_view section, std::string_view key);

    // LANGID/ID 1..7, Polish when absent or out of range.
    Language language() const;
    void setLanguage(Language lang);
    // HARDID/ID 0 or 1, Nerim when absent or out of range.
    DeviceModel model() const;
    void setModel(DeviceModel model);

private:
    struct Line {
        std::string key;  // empty: a comment or blank line, kept as raw
        std::string value;
        std::string raw;
    };
    struct Section {
        std::string name;  // empty for the lines before the first header
        std::vector<Line> lines;
    };
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;

    std::vector<Section> sections_;
};

// configDirectory()/config.ini
std::filesystem::path appSettingsPath();

struct AppSettingsLoad {
    AppSettings settings;
    // IDS_616 when the file exists but cannot be read; the defaults are kept then.
    std::string_view messageKey;
    std::string detail;
};
// A missing file is no error: every key takes its default.
AppSettingsLoad loadAppSettings(const std::filesystem::path& path = appSettingsPath());

struct AppSettingsSave {
    bool ok = false;
    // IDS_610 with caption IDS_611 on failure.
    std::string_view messageKey;
    std::string_view captionKey;
    std::string detail;
};
// Creates the folder when needed; writes a temporary file and renames it over the old one.
AppSettingsSave saveAppSettings(const AppSettings& settings,
                                const std::filesystem::path& path = appSettingsPath());

}  // namespace nerim
