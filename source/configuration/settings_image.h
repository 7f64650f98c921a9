// The 12300-byte block in which all settings of a module travel: header, section
// directory, section area and CRC. Its layout is what the module firmware parses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "settings/settings_store.h"

namespace nerim {

inline constexpr std::size_t kImageSize = 12300;
inline constexpr std::size_t kDirectoryOffset = 14;
inline constexpr std::size_t kDirectoryEntries = 20;
inline constexpr std::size_t kDirectoryEntrySize = 14;
inline constexpr std::size_t kSectionAreaOffset = 294;
inline constexpr std::size_t kSectionAreaSize = 11900;
inline constexpr std::size_t kSectionCountOffset = 12294;
inline constexpr std::size_t kImageCrcOffset = 12296;
inline constexpr std::uint8_t kSupportedLayoutVersion = 14;
// The short write carries indexes below this; changes beyond force a full write.
inline constexpr std::size_t kChangeListIndexLimit = 10000;
inline constexpr std::size_t kMaxChangeListBytes = 198;
inline constexpr std::uint16_t kChangeListTooLong = 0xFFFF;

struct DirectoryEntry {
    std::string_view name;  // up to the NUL, at most 8 bytes
    std::uint16_t offset;   // relative to the section area
    std::uint16_t size;
};

// The UI side of building and applying: collect every page into the store, show the
// store on every page. The engine runs headless without one.
class SettingsPages {
public:
    virtual ~SettingsPages() = default;
    virtual void collectSettings(SettingsStore& store) = 0;
    virtual void refreshPages(const SettingsStore& store) = 0;
};

using ChangeList = std::vector<std::uint8_t>;

class SettingsImage {
public:
    using Bytes = std::array<std::uint8_t, kImageSize>;

    SettingsImage();

    Bytes& bytes() { return data_; }
    const Bytes& bytes() const { return data_; }
    const Bytes& previousImage() const { return previous_; }
    void clear() { data_.fill(0); }

    std::uint32_t imageSize() const;
    std::uint8_t layoutVersion() const { return data_[4]; }
    std::uint8_t firmwareVersion() const { return data_[5]; }
    std::uint8_t hardwareVersion() const { return data_[9]; }
    std::uint8_t sectionCount() const { return data_[kSectionCountOffset]; }
    std::uint16_t storedCrc() const;
    // CRC over the first imageSize - 4 bytes; nullopt when imageSize is out of range.
    std::optional<std::uint16_t> computeCrc() const;

    // Entry i of the directory as stored (i < 20).
    DirectoryEntry directoryEntry(std::size_t i) const;

    // Appends a directory entry 8 bytes after the previous section; false when full.
    bool addSection(std::string_view name, std::uint16_t size);
    void registerSections();
    // Header and directory as the program builds them; the section area is kept.
    void reset(std::uint8_t firmwareVersion, std::uint8_t hardwareVersion);
    // All zeros under that header, the versions kept.
    void clearKeepingVersions();

    bool packSection(std::string_view name, std::span<const std::uint8_t> record);
    bool unpackSection(std::string_view name, std::span<std::uint8_t> record) const;

    // Collects the pages into the store, then packs it with the collect rules applied.
    // Returns kImageSize on success, 0 when a section could not be packed.
    int buildFromSettings(SettingsStore& store, SettingsPages* pages = nullptr);
    // All or nothing: the store is changed only when every section was found.
    bool applyToSettings(SettingsStore& store) const;

    // Length of the change list in bytes, 0 for no change, kChangeListTooLong when the
    // change needs a full write.
    std::uint16_t changesSince(ChangeList& out) const;

private:
    std::optional<std::size_t> findEntry(std::string_view name) const;

    Bytes data_{};
    Bytes previous_{};
};

}  // namespace nerim
