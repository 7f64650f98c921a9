// A settings JSON document as a user might edit it: the reader and the import either refuse
// it with a reason or give a file that exports and imports again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nerim;
    std::string error;
    const auto json =
        Json::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!json) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    // What was read is written and read again to the same value.
    const auto reread = Json::parse(json->dump(-1), &error);
    if (!reread || !(*reread == *json)) {
        __builtin_trap();
    }
    error.clear();
    const auto file = settingsFileFromJson(*json, &error);
    if (!file) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    settingsRangeWarnings(*file);
    const auto back =
        settingsFileFromJson(settingsFileToJson(*file, SecretFields::Included), &error);
    if (!back || back->image != file->image || back->numberList != file->numberList ||
        back->numberCount != file->numberCount || back->notes != file->notes ||
        back->model != file->model || back->moduleId != file->moduleId) {
        __builtin_trap();
    }
    return 0;
}
