// The one place where a section's field description is registered.
#include <array>
#include <optional>

#include "fields.h"
#include "inputs.h"
#include "options.h"
#include "outputs.h"

namespace nerim {
namespace {

struct Registration {
    SectionId id;
    Layout (*describe)();
};

// One line per described section.
constexpr Registration kRegistrations[] = {
    {SectionId::Input, inputSectionLayout},
    {SectionId::Users, usersSectionLayout},
    {SectionId::Out, outSectionLayout},
    {SectionId::Test, testSectionLayout},
    {SectionId::Times, timesSectionLayout},
    {SectionId::Count, countSectionLayout},
    {SectionId::Opt, optSectionLayout},
};

}  // namespace

const Layout* sectionLayout(SectionId id) {
    // Built on the first call and kept for the rest of the run, so the returned pointers stay
    // valid and can be compared or stored.
    static const auto layouts = [] {
        std::array<std::optional<Layout>, kSectionIdCount> all;
        for (const Registration& r : kRegistrations) {
            // The id picks the slot, so the order of kRegistrations is free; a second entry for
            // the same id would replace the first.
            all[static_cast<std::size_t>(r.id)] = r.describe();
        }
        return all;
    }();
    const auto& slot = layouts[static_cast<std::size_t>(id)];
    // Null means the section has no registered description, as with Smtp.
    return slot ? &*slot : nullptr;
}

}  // namespace nerim
