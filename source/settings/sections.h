// The named sections of the settings image: their registration order and sizes, which are
// part of the format the module firmware parses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/device_model.h"

namespace nerim {

// One record of the SettingsStore per id. The image registers USERS twice; the store has
// one USERS record, and only the first directory entry carries it.
enum class SectionId : std::uint8_t {
    Users,
    Input,
    Out,
    Test,
    Times,
    Count,
    Smtp,
    Comm,
    Opt,
    GprsCfg,
    Timr,
    Aninp,
    Wire,
    Evnt,
    LogTxt,
    Screen,
    LogBin,
    Ptq1,
};
inline constexpr std::size_t kSectionIdCount = 18;

struct SectionSpec {
    std::string_view name;
    std::uint16_t size;
};

inline constexpr std::array<SectionSpec, kSectionIdCount> kSectionSpecs = {{
    {"USERS", 584},
    {"INPUT", 1184},
    {"OUT", 816},
    {"TEST", 40},
    {"TIMES", 8},
    {"COUNT", 12},
    {"SMTP", 172},
    {"COMM", 40},
    {"OPT", 80},
    {"GPRSCFG", 180},
    {"TIMR", 648},
    {"ANINP", 400},
    {"WIRE", 256},
    {"EVNT", 784},
    {"LOGTXT", 2048},
    {"SCREEN", 516},
    {"LOGBIN", 3336},
    {"PTQ1", 64},
}};

constexpr const SectionSpec& sectionSpec(SectionId id) {
    return kSectionSpecs[static_cast<std::size_t>(id)];
}
constexpr std::uint16_t sectionSize(SectionId id) {
    return sectionSpec(id).size;
}
constexpr std::string_view sectionName(SectionId id) {
    return sectionSpec(id).name;
}
std::optional<SectionId> sectionByName(std::string_view name);

// Directory registration order (USERS appears twice).
inline constexpr std::array<SectionId, 19> kRegistrationOrder = {
    SectionId::Users,  SectionId::Input,  SectionId::Out,    SectionId::Test, SectionId::Times,
    SectionId::Count,  SectionId::Smtp,   SectionId::Comm,   SectionId::Opt,  SectionId::GprsCfg,
    SectionId::Timr,   SectionId::Users,  SectionId::Aninp,  SectionId::Wire, SectionId::Evnt,
    SectionId::LogTxt, SectionId::Screen, SectionId::LogBin, SectionId::Ptq1,
};

}  // namespace nerim
