// A settings file as JSON and back: model, module ID, image header and directory, every
// described field of every section by name, the number list and the notes. Bytes that no
// field reproduces travel as hex ("unusedBytes"), so export (with its secrets) then import
// gives back the identical file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "settings/fields.h"
#include "settings/json_text.h"
#include "settings_file.h"

namespace nerim {

inline constexpr std::string_view kSettingsJsonFormat = "nerim-settings";
inline constexpr int kSettingsJsonVersion = 1;
inline constexpr std::string_view kUnusedBytesKey = "unusedBytes";

// Passwords and keys (fields marked secret) in the output: left out as null, or included.
enum class SecretFields { LeftOut, Included };

// One record's bytes as an object of its fields plus "unusedBytes": {"offset": "hex", ...}
// for the bytes the fields leave out (layout may be null: then every byte is such).
Json recordToJson(const Layout* layout, std::span<const std::uint8_t> bytes,
                  SecretFields secrets = SecretFields::LeftOut);
// Writes the record: zeros, then the unused bytes, then every field. Members the layout
// does not name, values that do not fit and values beyond the editors' limits (fields.h,
// limitFault) are errors naming the path and the value. A field given as {"hex": ...}, the
// form the export uses for a value beyond the limits, takes those bytes as they are, so that
// export and import give back any file byte for byte.
bool recordFromJson(const Layout* layout, const Json& json, std::span<std::uint8_t> bytes,
                    const std::string& path, std::string* error);

Json sectionToJson(SectionId id, std::span<const std::uint8_t> bytes,
                   SecretFields secrets = SecretFields::LeftOut);
// A secret given as null takes its bytes from `fresh` (a new configuration's record of the
// section), with a warning naming it; without `fresh` it is an error.
bool sectionFromJson(SectionId id, const Json& json, std::span<std::uint8_t> bytes,
                     std::string* error, std::span<const std::uint8_t> fresh = {},
                     std::vector<std::string>* warnings = nullptr);

// Without SecretFields::Included the export cannot give back the identical file: its
// secrets are null. Notes that are not UTF-8 are written in the hex form, so that the
// document is always valid JSON.
Json settingsFileToJson(const SettingsFile& file, SecretFields secrets = SecretFields::LeftOut);
// The image CRC is computed afresh; everything else comes from the document. Secrets given
// as null take the defaults of a new configuration of the document's model, one warning
// each ("sections.COMM.commPassword: ...").
std::optional<SettingsFile> settingsFileFromJson(const Json& doc, std::string* error,
                                                 std::vector<std::string>* warnings = nullptr);

// The value at a path of the field-level diff ("INPUT.inputs[2].delayTime", "numberCount") as
// the export writes it; nullopt where the path names no one field (a run of unused bytes, a
// whole section, the image header, the number list).
std::optional<Json> settingsValueAt(const SettingsFile& file, std::string_view path);

// Values outside what the editors accept, one line each ("INPUT.inputs[2].delayTime: ..."):
// after an import, those taken in the hex form and list values beyond their list.
std::vector<std::string> settingsRangeWarnings(const SettingsFile& file);

}  // namespace nerim
