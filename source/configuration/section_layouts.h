// The one place where a section's field description is registered. It sits above the
// subsystems, as some of them describe their own sections.
#pragma once

#include <string_view>

#include "settings/fields.h"
#include "settings/sections.h"

namespace nerim {

// The description of a section, or nullptr while none is registered.
const Layout* sectionLayout(SectionId id);

// A field of a section by its dotted name, as findField(const Layout&, ...) reads it.
const Field* findField(SectionId id, std::string_view dottedName);

}  // namespace nerim
