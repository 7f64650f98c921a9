// Editors that take their limits from the field descriptions, so that a range, a step or a
// character count is written down once, next to the field. Every widget set up here carries
// the field it edits in the property kFieldProperty ("OPT.callAnswerTime"), so that a check
// can walk the pages and compare each editor with its field.
#pragma once

#include <string_view>

#include "grids.h"
#include "settings/fields.h"

class QDoubleSpinBox;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace nerim::app {

inline constexpr char kFieldProperty[] = "nerimField";

// The description of a field that an editor is built for; a missing one is a programming
// fault caught by the pages' tests, so it is reported loudly.
const Field& describedField(SectionId section, std::string_view dottedName);
// "SECTION.dotted.name", as kept in kFieldProperty and RowEditor::field.
QString fieldKey(SectionId section, std::string_view dottedName);
// The field a key names, or nullptr.
const Field* fieldOfKey(const QString& key);

void bindEditor(QSpinBox* spin, SectionId section, std::string_view dottedName);
void bindEditor(QDoubleSpinBox* spin, SectionId section, std::string_view dottedName);
void bindEditor(QSlider* slider, SectionId section, std::string_view dottedName);
// The edit field's maximum length: what it takes, which may be more than is stored.
void bindEditor(QLineEdit* edit, SectionId section, std::string_view dottedName);
// The grid editor of a field: a spin in shown units or a text cell of its characters.
RowEditor fieldEditor(SectionId section, std::string_view dottedName);

}  // namespace nerim::app
