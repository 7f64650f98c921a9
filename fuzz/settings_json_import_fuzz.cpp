// A settings JSON document as a user might edit it: the reader and the import either refuse
// it with a reason or give a file that exports and imports again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "configuration/settings_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nerim;
    std::string error;
    const auto json =
        parseJson(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!json) {
        if (error.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    // What was read is written, compact and in the export's layout, and read again to the
    // same value.
    for (const std::string& text : {json->dump(), writeJson(*json)}) {
        const auto reread = parseJson(text, &error);
        if (!reread || *reread != *json) {
            __builtin_trap();
        }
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
    // The export is always JSON: writing it would throw on a text that is not UTF-8.
    const auto exported =
        parseJson(writeJson(settingsFileToJson(*file, SecretFields::Included)), &error);
    if (!exported) {
        __builtin_trap();
    }
    const auto back = settingsFileFromJson(*exported, &error);
    if (!back || back->image != file->image || back->numberList != file->numberList ||
        back->numberCount != file->numberCount || back->notes != file->notes ||
        back->model != file->model || back->moduleId != file->moduleId) {
        __builtin_trap();
    }
    return 0;
}
