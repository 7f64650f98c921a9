// The settings file (*.nmc): a module's settings image, enciphered, with the module's
// identity, the Quadrim number list and the user's notes; current and earlier layout.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/number_list.h"
#include "settings/sections.h"
#include "settings_image.h"
#include "text/text_fault.h"

namespace nerim {

class AppSettings;

inline constexpr std::size_t kSettingsFileSize = 84322;
inline constexpr std::size_t kEarlierSettingsFileSize = 20325;
inline constexpr std::size_t kModuleIdSize = 16;
inline constexpr std::size_t kNotesFieldSize = 8000;
// Only a file at least this long may carry a model byte after the magic.
inline constexpr std::size_t kCurrentLayoutMinSize = 80000;
inline constexpr std::string_view kSettingsFileMagic = "Nerim";
inline constexpr std::string_view kDefaultSettingsFileName = "config.nmc";

using ModuleId = std::array<std::uint8_t, kModuleIdSize>;
// The field as a file stores it: the first 16 bytes of the text, zeros after.
ModuleId moduleIdFrom(std::string_view text);
// The ID as text when it is printable, else as hex bytes.
std::string moduleIdText(const ModuleId& id);

// Key and IV of the image cipher. They are settings with built-in defaults: files of
// another installation open only with the same values. Never print or log them.
struct FileSecrets {
    std::array<std::uint8_t, 16> fileKey;
    std::array<std::uint8_t, 8> fixedIv;
};
FileSecrets defaultFileSecrets();
// [Security] FileKey (text, its first 16 characters) and FixedIv (16 hex digits) of the
// app settings, the defaults where absent; nullopt and a reason when a value is malformed, in
// English in error and for the UI text table in fault.
std::optional<FileSecrets> fileSecretsFrom(const AppSettings& settings, std::string* error,
                                           TextFault* fault = nullptr);

enum class FileLayout : std::uint8_t { Current, Earlier };

// The fields of a settings file, image plain.
struct SettingsFile {
    FileLayout layout = FileLayout::Current;
    DeviceModel model = DeviceModel::Nerim;
    ModuleId moduleId{};
    SettingsImage::Bytes image{};
    NumberListBlock numberList{};
    std::int32_t numberCount = 0;  // 0..1000
    std::string notes;             // UTF-8
};

// Every outcome of saving and loading; messageKey gives the text the user is shown.
enum class FileResult : std::uint8_t {
    Ok,
    NotSettingsFile,  // the magic is missing
    ReadError,        // cannot open, model of the connected module differs, bad header
    ChecksumError,    // image CRC does not match
    NewerLayout,      // layout version above the supported one
    BuildFailed,      // the image could not be built from the settings
    WriteError,       // the file could not be written
};
std::string_view messageKey(FileResult result);

// Success texts for the front end to compose: saved is IDS_144 + name + IDS_570 + size +
// IDS_242; read is IDS_541 with the name in place of %s.
inline constexpr std::string_view kFileSavedKey = "IDS_144";
inline constexpr std::string_view kFileSizeKey = "IDS_570";
inline constexpr std::string_view kBytesKey = "IDS_242";
inline constexpr std::string_view kFileReadKey = "IDS_541";
inline constexpr std::string_view kErrorCaptionKey = "IDS_4";

// The file's bytes in the current layout (both models). Notes longer than the field are
// cut at a character boundary; the count is clamped to 0..1000.
std::vector<std::uint8_t> encodeSettingsFile(const SettingsFile& file, const FileSecrets& secrets);

struct DecodedFile {
    FileResult result = FileResult::Ok;  // Ok, NotSettingsFile or ReadError (bad model byte)
    SettingsFile file;
    std::uint64_t fileSize = 0;
    std::size_t layoutSize = 0;  // what the detected layout needs; more than fileSize = short
};
// Reads the fields of either layout. fileSize is the size of the whole file, of which bytes
// may hold only the start. Fields beyond the end stay zero (before deciphering).
DecodedFile decodeSettingsFile(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                               const FileSecrets& secrets);
inline DecodedFile decodeSettingsFile(std::span<const std::uint8_t> bytes,
                                      const FileSecrets& secrets) {
    return decodeSettingsFile(bytes, bytes.size(), secrets);
}

// Ok, ReadError (imageSize outside 4..12300) or ChecksumError.
FileResult checkImage(const SettingsImage::Bytes& image);

// The module the program is linked to, if any.
struct ConnectedModule {
    DeviceModel model = DeviceModel::Nerim;
    std::uint8_t firmwareVersion = 0;
    std::uint8_t hardwareVersion = 0;
};

// The identity held in a file, shown like an identification when no module is connected.
struct FileIdentity {
    ModuleId moduleId{};
    std::uint8_t firmwareVersion = 0;
    std::uint8_t hardwareVersion = 0;
    std::uint8_t layoutVersion = 0;
};

struct LoadOutcome {
    FileResult result = FileResult::ReadError;
    std::string detail;             // why, for a log or a command line; never holds a secret
    std::vector<TextFault> faults;  // the same for the window to word, one sentence each
    // The file's model, when it was refused for a connected module of the other model.
    std::optional<DeviceModel> refusedModel;
    // Filled when no module is connected and the file got as far as its image checks.
    std::optional<FileIdentity> identity;
    // On success: the file's module ID and model, the notes that replace those
    // shown, the number count, and for Quadrim the number list for its grid.
    ModuleId moduleId{};
    DeviceModel model = DeviceModel::Nerim;
    std::string notes;
    std::int32_t numberCount = 0;
    std::optional<NumberListBlock> numberList;

    std::string_view messageKey() const { return nerim::messageKey(result); }
};

// Takes a decoded file into the image and the store. On success the image holds the
// file's image with header and directory reset, and the store its sections and model; on
// any failure both are left exactly as they were.
LoadOutcome applySettingsFile(const DecodedFile& decoded,
                              const std::optional<ConnectedModule>& connected, SettingsImage& image,
                              SettingsStore& store);
// Whether a file with these fields loads: applySettingsFile's checks (image size and
// checksum, layout version, every section in the directory) into scratch copies. What
// loading would refuse is never saved, and an image read from a module is taken only
// when it passes.
LoadOutcome checkLoadable(const SettingsFile& file,
                          const std::optional<ConnectedModule>& connected = std::nullopt);
// The same for a file as it was decoded, with its size and signature checks.
LoadOutcome checkLoadable(const DecodedFile& decoded);
// Decoding and applying together.
LoadOutcome loadSettingsBytes(std::span<const std::uint8_t> bytes, std::uint64_t fileSize,
                              const FileSecrets& secrets,
                              const std::optional<ConnectedModule>& connected, SettingsImage& image,
                              SettingsStore& store);

// Reads a file's bytes (at most one current layout's worth) and its size; on failure error
// names the file and fault gives the reason alone.
struct FileBytes {
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
};
std::optional<FileBytes> readSettingsFileBytes(const std::filesystem::path& path,
                                               std::string* error, TextFault* fault = nullptr);
LoadOutcome loadSettingsFile(const std::filesystem::path& path, const FileSecrets& secrets,
                             const std::optional<ConnectedModule>& connected, SettingsImage& image,
                             SettingsStore& store);

struct SaveOutcome {
    FileResult result = FileResult::WriteError;
    std::string detail;             // why it failed, naming the file
    std::vector<TextFault> faults;  // why it would not load, when that kept it from being written
    std::uint64_t size = 0;         // bytes written

    std::string_view messageKey() const { return nerim::messageKey(result); }
};

// Writes the file through a temporary file that replaces the target, so that a failed
// save leaves the old file as it was. A file that would not load is not written
// (WriteError, the reason in detail).
SaveOutcome writeSettingsFile(const std::filesystem::path& path, const SettingsFile& file,
                              const FileSecrets& secrets);
// Builds the image from the store (pages collected first when given) and saves it with the
// store's model and the identity, number list, count and notes of extras.
SaveOutcome saveSettings(const std::filesystem::path& path, SettingsFile extras,
                         SettingsImage& image, SettingsStore& store, SettingsPages* pages,
                         const FileSecrets& secrets);

// The notes as the file stores them: at most 7999 bytes, cut before a partial character.
std::string cutNotes(std::string_view utf8);

}  // namespace nerim
