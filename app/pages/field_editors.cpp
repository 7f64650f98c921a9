/*
 * Ties editor widgets and grid rows to the described fields. A section and a dotted name lead to
 * the Field, editorLimits turns it into range, step, decimals or character count, and the editor
 * receives these together with the key of its field. fieldKey and fieldOfKey are the two
 * directions between a field and that key, so their format has to change together.
 */
#include "field_editors.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>

namespace nerim::app {

const Field& describedField(SectionId section, std::string_view dottedName) {
    const Field* f = sectionField(section, dottedName);
    if (!f) {
        // The name is a view and need not end in a zero byte, so its length is passed as the
        // precision.
        std::fprintf(stderr, "no field %s.%.*s is described\n", sectionName(section).data(),
                     static_cast<int>(dottedName.size()), dottedName.data());
        std::abort();
    }
    return *f;
}

QString fieldKey(SectionId section, std::string_view dottedName) {
    return QString::fromStdString(std::string(sectionName(section)) + "." +
                                  std::string(dottedName));
}

const Field* fieldOfKey(const QString& key) {
    const std::string k = key.toStdString();
    // The first dot ends the section name and later dots belong to the field: "OPT.a.b" gives
    // "OPT" and "a.b".
    const std::size_t dot = k.find('.');
    if (dot == std::string::npos) {
        return nullptr;
    }
    // The first section with a matching name decides the result, even when it has no such field
    // and the answer is nullptr.
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        if (sectionName(id) == std::string_view(k).substr(0, dot)) {
            return sectionField(id, std::string_view(k).substr(dot + 1));
        }
    }
    return nullptr;
}

namespace {

// A spin box or a slider of whole numbers.
template <class W>
void bindWhole(W* w, SectionId section, std::string_view dottedName) {
    const EditorLimits l = editorLimits(describedField(section, dottedName));
    // These widgets hold int, so a fraction in a limit would be cut off here; QDoubleSpinBox has
    // its own overload.
    w->setRange(static_cast<int>(l.minimum), static_cast<int>(l.maximum));
    w->setSingleStep(static_cast<int>(l.step));
    w->setProperty(kFieldProperty, fieldKey(section, dottedName));
}

}  // namespace

void bindEditor(QSpinBox* spin, SectionId section, std::string_view dottedName) {
    bindWhole(spin, section, dottedName);
}

void bindEditor(QDoubleSpinBox* spin, SectionId section, std::string_view dottedName) {
    const EditorLimits l = editorLimits(describedField(section, dottedName));
    // The decimals come before the range because the box rounds its range to them: with the
    // default two, a minimum of 0.001 would be taken as 0.00.
    spin->setDecimals(l.decimals);
    spin->setRange(l.minimum, l.maximum);
    spin->setSingleStep(l.step);
    spin->setProperty(kFieldProperty, fieldKey(section, dottedName));
}

void bindEditor(QSlider* slider, SectionId section, std::string_view dottedName) {
    bindWhole(slider, section, dottedName);
}

void bindEditor(QLineEdit* edit, SectionId section, std::string_view dottedName) {
    edit->setMaxLength(editorLimits(describedField(section, dottedName)).chars);
    edit->setProperty(kFieldProperty, fieldKey(section, dottedName));
}

// Every kind other than Text becomes a spin of whole numbers, so the limits lose any fraction.
RowEditor fieldEditor(SectionId section, std::string_view dottedName) {
    const Field& f = describedField(section, dottedName);
    const EditorLimits l = editorLimits(f);
    RowEditor r;
    if (f.kind == FieldKind::Text) {
        r = RowEditor::text(l.chars);
    } else {
        r = RowEditor::spin({static_cast<std::int64_t>(l.minimum),
                             static_cast<std::int64_t>(l.maximum),
                             static_cast<std::int64_t>(l.step)});
    }
    // Set after the branches, since each of them replaces the whole RowEditor.
    r.field = fieldKey(section, dottedName);
    return r;
}

}  // namespace nerim::app
