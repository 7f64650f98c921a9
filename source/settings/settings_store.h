// The in-memory settings: one plain byte record per section, plus the device model.
// Typed records of the sections are read and written through get/set.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "sections.h"

namespace nerim {

class SettingsStore {
public:
    SettingsStore();

    std::span<std::uint8_t> bytes(SectionId id) { return records_[index(id)]; }
    std::span<const std::uint8_t> bytes(SectionId id) const { return records_[index(id)]; }

    // Record types name their section as `static constexpr SectionId kSection`.
    template <class Record>
    Record get() const {
        static_assert(std::is_trivially_copyable_v<Record>);
        static_assert(sizeof(Record) == sectionSize(Record::kSection));
        Record r;
        std::memcpy(&r, records_[index(Record::kSection)].data(), sizeof(Record));
        return r;
    }
    template <class Record>
    void set(const Record& r) {
        static_assert(std::is_trivially_copyable_v<Record>);
        static_assert(sizeof(Record) == sectionSize(Record::kSection));
        std::memcpy(records_[index(Record::kSection)].data(), &r, sizeof(Record));
    }

    DeviceModel model = DeviceModel::Nerim;

    bool operator==(const SettingsStore&) const = default;

private:
    static std::size_t index(SectionId id) { return static_cast<std::size_t>(id); }
    std::array<std::vector<std::uint8_t>, kSectionIdCount> records_;
};

}  // namespace nerim
