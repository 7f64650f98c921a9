/*
 * Packs the section records of a settings store into one fixed block and reads them back. A
 * directory inside the block maps each name to an offset and a size, and both directions go
 * through it, so it must be filled before a section can be packed or unpacked. Building first
 * keeps a copy of the block, then rewrites header and directory, copies the records and puts the
 * CRC on last. The change list is later taken against that copy.
 */
#include "settings_image.h"

#include <algorithm>
#include <cstring>

#include "collect_rules.h"
#include "common/bytes.h"
#include "common/crc16.h"

namespace nerim {
namespace {

constexpr std::size_t kNameWidth = 8;

// Ptq1 is in neither this list nor the apply list: both directions handle it apart, for a Quadrim
// store only.
constexpr std::array<SectionId, 17> kPackOrder = {
    SectionId::Input,  SectionId::Out,    SectionId::Test, SectionId::Times,   SectionId::Count,
    SectionId::Smtp,   SectionId::Comm,   SectionId::Opt,  SectionId::GprsCfg, SectionId::Timr,
    SectionId::Users,  SectionId::Aninp,  SectionId::Wire, SectionId::LogTxt,  SectionId::Evnt,
    SectionId::LogBin, SectionId::Screen,
};

constexpr std::array<SectionId, 17> kApplyOrder = {
    SectionId::Input,  SectionId::Out,    SectionId::Timr, SectionId::Test,   SectionId::Count,
    SectionId::Times,  SectionId::Smtp,   SectionId::Comm, SectionId::Opt,    SectionId::GprsCfg,
    SectionId::Users,  SectionId::Aninp,  SectionId::Wire, SectionId::LogTxt, SectionId::Evnt,
    SectionId::LogBin, SectionId::Screen,
};

std::size_t entryOffset(std::size_t i) {
    return kDirectoryOffset + i * kDirectoryEntrySize;
}

}  // namespace

SettingsImage::SettingsImage() {
    reset(0, 0);
}

std::uint32_t SettingsImage::imageSize() const {
    return readLe32(data_, 0);
}

std::uint16_t SettingsImage::storedCrc() const {
    return readLe16(data_, kImageCrcOffset);
}

std::optional<std::uint16_t> SettingsImage::computeCrc() const {
    const std::uint32_t size = imageSize();
    if (size < 4 || size > kImageSize) {
        return std::nullopt;
    }
    // The lower bound of 4 keeps size - 4 from wrapping below zero. A full image of 12300 gives
    // 12296 bytes, which ends right before the CRC field and takes in the section count at 12294.
    return crc16Xmodem(data_.data(), size - 4);
}

DirectoryEntry SettingsImage::directoryEntry(std::size_t i) const {
    const std::size_t at = entryOffset(i);
    const auto* name = reinterpret_cast<const char*>(&data_[at]);
    // A name may fill all 8 bytes without a NUL, hence strnlen. The view points into data_, so it
    // shows other text once that entry is rewritten.
    return {std::string_view(name, strnlen(name, kNameWidth)), readLe16(data_, at + 8),
            readLe16(data_, at + 10)};
}

bool SettingsImage::addSection(std::string_view name, std::uint16_t size) {
    const std::size_t count = sectionCount();
    if (count >= kDirectoryEntries) {
        return false;
    }
    std::uint16_t offset = 0;
    if (count > 0) {
        const DirectoryEntry last = directoryEntry(count - 1);
        // With a last section at offset 0 and size 100, the next one starts at 108.
        offset = static_cast<std::uint16_t>(last.offset + last.size + 8);
    }
    const std::size_t at = entryOffset(count);
    std::fill_n(&data_[at], kDirectoryEntrySize, 0);
    // At most 7 characters are copied over the zeroed entry, so a NUL follows the name.
    std::memcpy(&data_[at], name.data(), std::min(name.size(), kNameWidth - 1));
    writeLe16(data_, at + 8, offset);
    writeLe16(data_, at + 10, size);
    data_[kSectionCountOffset] = static_cast<std::uint8_t>(count + 1);
    return true;
}

void SettingsImage::registerSections() {
    data_[kSectionCountOffset] = 0;
    for (SectionId id : kRegistrationOrder) {
        addSection(sectionName(id), sectionSize(id));
    }
}

void SettingsImage::reset(std::uint8_t firmwareVersion, std::uint8_t hardwareVersion) {
    registerSections();
    writeLe32(data_, 0, kImageSize);
    data_[4] = kSupportedLayoutVersion;
    data_[5] = firmwareVersion;
    data_[9] = hardwareVersion;
}

void SettingsImage::clearKeepingVersions() {
    const std::uint8_t fw = firmwareVersion();
    const std::uint8_t hw = hardwareVersion();
    clear();
    reset(fw, hw);
}

std::optional<std::size_t> SettingsImage::findEntry(std::string_view name) const {
    // The count byte may come from a file or a module and be as high as 255; the clamp keeps the
    // search inside the 20 entries.
    const std::size_t count = std::min<std::size_t>(sectionCount(), kDirectoryEntries);
    for (std::size_t i = 0; i < count; ++i) {
        if (directoryEntry(i).name == name) {
            return i;
        }
    }
    return std::nullopt;
}

bool SettingsImage::packSection(std::string_view name, std::span<const std::uint8_t> record) {
    const auto entry = findEntry(name);
    if (!entry) {
        return false;
    }
    const DirectoryEntry e = directoryEntry(*entry);
    const std::size_t start = kSectionAreaOffset + e.offset;
    if (start < kImageSize) {
        // The shortest of entry, record and space left in the image wins. A short record leaves
        // the rest of the section as it was, and an entry starting past the image copies nothing
        // yet still counts as found.
        const std::size_t n = std::min({std::size_t{e.size}, record.size(), kImageSize - start});
        std::copy_n(record.begin(), n, data_.begin() + start);
    }
    return true;
}

bool SettingsImage::unpackSection(std::string_view name, std::span<std::uint8_t> record) const {
    const auto entry = findEntry(name);
    if (!entry) {
        return false;
    }
    const DirectoryEntry e = directoryEntry(*entry);
    const std::size_t start = kSectionAreaOffset + e.offset;
    if (start < kImageSize) {
        const std::size_t n = std::min({std::size_t{e.size}, record.size(), kImageSize - start});
        std::copy_n(data_.begin() + start, n, record.begin());
    }
    return true;
}

int SettingsImage::buildFromSettings(SettingsStore& store, SettingsPages* pages) {
    if (pages) {
        pages->collectSettings(store);
    }
    // The rules go into the image only: the store stays as the user left it.
    SettingsStore collected = store;
    applyCollectRules(collected);
    // Must come before data_ changes, or changesSince would compare the new image with itself. A
    // later return of 0 leaves data_ partly rewritten.
    previous_ = data_;
    // The image built is always whole: a size field read from a module (zero on a blank
    // one) never measures it.
    writeLe32(data_, 0, kImageSize);
    data_[4] = kSupportedLayoutVersion;
    registerSections();
    for (SectionId id : kPackOrder) {
        if (!packSection(sectionName(id), collected.bytes(id))) {
            return 0;
        }
    }
    if (collected.model == DeviceModel::Quadrim &&
        !packSection(sectionName(SectionId::Ptq1), collected.bytes(SectionId::Ptq1))) {
        return 0;
    }
    // Last, since the CRC covers the header, directory and sections written above.
    writeLe16(data_, kImageCrcOffset, crc16Xmodem(data_.data(), kImageSize - 4));
    return static_cast<int>(kImageSize);
}

bool SettingsImage::applyToSettings(SettingsStore& store) const {
    SettingsStore result = store;
    for (SectionId id : kApplyOrder) {
        if (!unpackSection(sectionName(id), result.bytes(id))) {
            return false;
        }
    }
    if (result.model == DeviceModel::Quadrim &&
        !unpackSection(sectionName(SectionId::Ptq1), result.bytes(SectionId::Ptq1))) {
        return false;
    }
    store = std::move(result);
    return true;
}

std::uint16_t SettingsImage::changesSince(ChangeList& out) const {
    out.clear();
    for (std::size_t i = 0; i < kChangeListIndexLimit; ++i) {
        const std::size_t at = kSectionAreaOffset + i;
        if (data_[at] != previous_[at]) {
            // Three bytes a change: index low, index high, new value; index 300 with value 5 gives
            // 2C 01 05. The limit of 198 bytes allows 66 changes, and the 67th makes 201.
            out.push_back(static_cast<std::uint8_t>(i));
            out.push_back(static_cast<std::uint8_t>(i >> 8));
            out.push_back(data_[at]);
            if (out.size() > kMaxChangeListBytes) {
                return kChangeListTooLong;
            }
        }
    }
    const auto tailBegin = data_.begin() + kSectionAreaOffset + kChangeListIndexLimit;
    const auto tailEnd = data_.begin() + kSectionAreaOffset + kSectionAreaSize;
    // Indexes 10000 to 11899 cannot go into the list, so a single difference there asks for a full
    // write.
    if (!std::equal(tailBegin, tailEnd,
                    previous_.begin() + kSectionAreaOffset + kChangeListIndexLimit)) {
        return kChangeListTooLong;
    }
    return static_cast<std::uint16_t>(out.size());
}

}  // namespace nerim
