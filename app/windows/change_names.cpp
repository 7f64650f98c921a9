/*
 * Finds readable names and values for changed settings. FieldLabels walks the given pages once and
 * records the label of each editor and grid row or column by field key, with control names as a
 * second index; the pages' texts are copied, so a language change needs a new object. For one
 * change, fieldKeyOfPath turns its path into a key, of() and choices() look that key up, and
 * shownValue uses the choices to word the value.
 */
#include "change_names.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>

#include "control_texts.h"
#include "field_texts.h"
#include "pages/field_editors.h"
#include "pages/grids.h"

namespace nerim::app {
namespace {

// The text that names an editor on its page.
QString labelOf(QWidget* editor) {
    // At most two rounds: first the editor itself, then the widget around it, for an editor that
    // shares a labelled row with other controls. Going further up could pick the label of a whole
    // group.
    for (QWidget* w = editor; w; w = w->parentWidget()) {
        if (QWidget* parent = w->parentWidget()) {
            for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                if (label->buddy() == w && !label->text().isEmpty()) {
                    return cleanedLabel(label->text());
                }
            }
            for (QFormLayout* form : parent->findChildren<QFormLayout*>()) {
                if (auto* label = qobject_cast<QLabel*>(form->labelForField(w))) {
                    return cleanedLabel(label->text());
                }
            }
        }
        if (w != editor) {
            break;  // the editor itself or the row widget it sits in
        }
    }
    // Check boxes and other buttons usually have no separate label, so their own text names them.
    if (auto* button = qobject_cast<QAbstractButton*>(editor)) {
        return cleanedLabel(button->text());
    }
    return {};
}

}  // namespace

FieldLabels::FieldLabels(const std::vector<QWidget*>& roots) {
    const auto add = [this](const QString& key, const QString& label) {
        if (!key.isEmpty() && !label.isEmpty()) {
            // emplace keeps the first label found for a key, so earlier roots win over later ones,
            // and plain widgets win over grids within a root.
            labels_.emplace(key, label);
        }
    };
    for (QWidget* root : roots) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            // A widget without the property yields an empty key, which add drops.
            add(w->property(kFieldProperty).toString(), labelOf(w));
            // Many controls carry their field's name as theirs ("smsecho" for smsEcho).
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) {
                // Names starting with "qt_" are skipped above because Qt gives them to inner parts
                // of its own controls, such as the line edit of a spin box.
                if (const QString label = labelOf(w); !label.isEmpty()) {
                    byName_.emplace(w->objectName().toLower(), label);
                }
                if (auto* combo = qobject_cast<QComboBox*>(w)) {
                    QStringList items;
                    for (int i = 0; i < combo->count(); ++i) {
                        items << combo->itemText(i);
                    }
                    listsByName_.emplace(w->objectName().toLower(), items);
                }
            }
        }
        for (ParameterGrid* grid : root->findChildren<ParameterGrid*>()) {
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                add(grid->rowEditor(r).field,
                    cleanedLabel(grid->model()->headerData(r, Qt::Vertical).toString()));
            }
        }
        for (TableGrid* grid : root->findChildren<TableGrid*>()) {
            for (int c = 0; c < grid->table()->columnCount(); ++c) {
                add(grid->columnEditor(c).field,
                    cleanedLabel(grid->table()->headerData(c, Qt::Horizontal).toString()));
            }
        }
    }
}

// The exact key is tried first. Failing that, the part after the last dot is compared with control
// names in lower case, so "channels.thresholdA" looks for "thresholda". An empty string means no
// label is known.
QString FieldLabels::of(const QString& fieldKey) const {
    if (const auto it = labels_.find(fieldKey); it != labels_.end()) {
        return it->second;
    }
    const QString name = fieldKey.section('.', -1).toLower();
    const auto it = byName_.find(name);
    return it == byName_.end() ? QString() : it->second;
}

QStringList FieldLabels::choices(const QString& fieldKey) const {
    const auto it = listsByName_.find(fieldKey.section('.', -1).toLower());
    const Field* f = fieldOfKey(fieldKey);
    // A list of other entries than the field's values is not its editor.
    if (it == listsByName_.end() || !f || it->second.size() != static_cast<int>(f->items.size())) {
        return {};
    }
    return it->second;
}

// "inputs[3].name" gives the key "inputs.name" and adds 3 to elements. Indexes are added from left
// to right without clearing the list, which must not be null when the path has an index.
QString fieldKeyOfPath(const std::string& path, std::vector<int>* elements) {
    static const QRegularExpression index(R"(\[(\d+)\])");
    QString key = QString::fromStdString(path);
    for (auto it = index.globalMatch(key); it.hasNext();) {
        elements->push_back(it.next().captured(1).toInt());
    }
    key.remove(index);
    return key;
}

QString shownValue(const FieldChange& change, bool after, const QStringList& choices) {
    // Tested before anything else, so neither the old nor the new text of a secret value is
    // returned.
    if (change.secret) {
        return ids("compare_dialog.value_secret.text");
    }
    const std::string& value = after ? change.after : change.before;
    if (change.path == "moduleId") {
        // The ID's characters, as hex pairs up to the first zero.
        QString id;
        // Each pair of hex digits is one character: "4E4D00" gives "NM" and stops at the zero. A
        // digit left without a partner is ignored; the pairs must be valid hex, as std::stoi
        // throws otherwise.
        for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
            const int c = std::stoi(value.substr(i, 2), nullptr, 16);
            if (c == 0) {
                break;
            }
            id += QChar(c);
        }
        return id.isEmpty() ? ids("compare_dialog.value_none.text") : id;
    }
    // These values are not spelled out: the old side shows a dash and the new side a general text.
    if (change.path == "image.header" || change.path.find(".unusedBytes[") != std::string::npos ||
        change.path == "numberList") {
        return after ? ids("compare_dialog.value_other.text") : QString("—");
    }
    if (value == "on" || value == "off") {
        return ids(value == "on" ? "compare_dialog.value_on.text"
                                 : "compare_dialog.value_off.text");
    }
    if (value == "present" || value == "missing") {
        return ids(value == "present" ? "compare_dialog.value_present.text"
                                      : "compare_dialog.value_missing.text");
    }
    // A list's value reads "2 (reject)": the number is the word's place.
    static const QRegularExpression listValue(R"(^(\d+)( \(.*\))?$)");
    // "2 (reject)" with four choices shows the third one. When the number is beyond the list, or
    // no choices were given, the value falls through and is shown as it stands, so plain numbers
    // stay numbers.
    if (const auto m = listValue.match(QString::fromStdString(value));
        m.hasMatch() && m.captured(1).toInt() < choices.size()) {
        return choices[m.captured(1).toInt()];
    }
    // Quotes around a text are dropped. The length test keeps a lone quote from counting as both
    // the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return QString::fromStdString(value.substr(1, value.size() - 2));
    }
    return QString::fromStdString(value);
}

}  // namespace nerim::app
