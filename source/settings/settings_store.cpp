/*
 * Gives each section a zero-filled record of its fixed size and finds ids by exact, case-sensitive
 * name; kSectionSpecs must follow SectionId's order.
 */
#include "settings_store.h"

namespace nerim {

SettingsStore::SettingsStore() {
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        records_[i].assign(kSectionSpecs[i].size, 0);
    }
}

std::optional<SectionId> sectionByName(std::string_view name) {
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        if (kSectionSpecs[i].name == name) {
            return static_cast<SectionId>(i);
        }
    }
    return std::nullopt;
}

}  // namespace nerim
