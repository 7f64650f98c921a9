/*
 * Maps a section ID to the description of its fields. A constant table pairs IDs with the
 * functions that build the descriptions; the first lookup runs them all and keeps the results in
 * an array indexed by ID, so later lookups only index it. An ID without a table row gives nullptr,
 * which the field lookup passes on.
 */
#include "section_layouts.h"

#include <array>
#include <optional>

#include "logic/logic_layouts.h"
#include "screens/screen.h"
#include "sensors/analog_inputs.h"
#include "sensors/door_phone.h"
#include "sensors/temperature_sensor.h"
#include "settings/communication.h"
#include "settings/fields.h"
#include "settings/inputs.h"
#include "settings/options.h"
#include "settings/outputs.h"
#include "settings/system_events.h"
#include "timers/timers.h"

namespace nerim {
namespace {

// Holds a function pointer and not a Layout, so the table is a compile-time constant and layouts
// are built on first use.
struct Registration {
    SectionId id;
    Layout (*describe)();
};

// One line per described section.
constexpr Registration kRegistrations[] = {
    {SectionId::Input, inputSectionLayout},   {SectionId::Users, usersSectionLayout},
    {SectionId::Out, outSectionLayout},       {SectionId::Test, testSectionLayout},
    {SectionId::Times, timesSectionLayout},   {SectionId::Count, countSectionLayout},
    {SectionId::Opt, optSectionLayout},       {SectionId::GprsCfg, gprsCfgSectionLayout},
    {SectionId::Smtp, smtpSectionLayout},     {SectionId::Comm, commSectionLayout},
    {SectionId::Evnt, evntSectionLayout},     {SectionId::Timr, timrSectionLayout},
    {SectionId::Screen, screenSectionLayout}, {SectionId::Aninp, aninpSectionLayout},
    {SectionId::Wire, wireSectionLayout},     {SectionId::Ptq1, ptq1SectionLayout},
    {SectionId::LogTxt, logTxtSectionLayout}, {SectionId::LogBin, logBinSectionLayout},
};

}  // namespace

const Layout* sectionLayout(SectionId id) {
    // Built once, on the first call, and const from then on, so the pointers handed out stay valid
    // until the program exits.
    static const auto layouts = [] {
        std::array<std::optional<Layout>, kSectionIdCount> all;
        for (const Registration& r : kRegistrations) {
            all[static_cast<std::size_t>(r.id)] = r.describe();
        }
        return all;
    }();
    const auto& slot = layouts[static_cast<std::size_t>(id)];
    return slot ? &*slot : nullptr;
}

const Field* findField(SectionId id, std::string_view dottedName) {
    const Layout* layout = sectionLayout(id);
    return layout ? findField(*layout, dottedName) : nullptr;
}

}  // namespace nerim
