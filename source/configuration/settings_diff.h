// The differences between two settings files, field by field and named as the JSON export
// names them ("INPUT.inputs[2].name"), for reviewing a change without reading bytes.
#pragma once

#include <string>
#include <vector>

#include "configuration/settings_file.h"

namespace nerim {

struct FieldChange {
    std::string path;
    std::string before, after;  // as fieldDisplay shows them; hex for undescribed bytes
    bool secret = false;        // a password or key: changed, its values not given
};

// Sections are found through each image's own directory; bytes that no field describes
// are reported per section as "<SECTION>.unusedBytes[offset]".
std::vector<FieldChange> diffSettingsFiles(const SettingsFile& a, const SettingsFile& b);

}  // namespace nerim
