#include "change_names.h"

#include <QAbstractButton>
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>

#include "control_texts.h"
#include "pages/field_editors.h"
#include "pages/grids.h"

namespace nerim::app {
namespace {

QString cleaned(QString text) {
    text.remove('&');
    text = text.trimmed();
    while (text.endsWith(':')) {
        text.chop(1);
    }
    return text.trimmed();
}

// The text that names an editor on its page.
QString labelOf(QWidget* editor) {
    for (QWidget* w = editor; w; w = w->parentWidget()) {
        if (QWidget* parent = w->parentWidget()) {
            for (QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                if (label->buddy() == w && !label->text().isEmpty()) {
                    return cleaned(label->text());
                }
            }
            for (QFormLayout* form : parent->findChildren<QFormLayout*>()) {
                if (auto* label = qobject_cast<QLabel*>(form->labelForField(w))) {
                    return cleaned(label->text());
                }
            }
        }
        if (w != editor) {
            break;  // the editor itself or the row widget it sits in
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(editor)) {
        return cleaned(button->text());
    }
    return {};
}

}  // namespace

FieldLabels::FieldLabels(const std::vector<QWidget*>& roots) {
    const auto add = [this](const QString& key, const QString& label) {
        if (!key.isEmpty() && !label.isEmpty()) {
            labels_.emplace(key, label);
        }
    };
    for (QWidget* root : roots) {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            add(w->property(kFieldProperty).toString(), labelOf(w));
            // Many controls carry their field's name as theirs ("smsecho" for smsEcho).
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) {
                if (const QString label = labelOf(w); !label.isEmpty()) {
                    byName_.emplace(w->objectName().toLower(), label);
                }
            }
        }
        for (ParameterGrid* grid : root->findChildren<ParameterGrid*>()) {
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                add(grid->rowEditor(r).field,
                    cleaned(grid->model()->headerData(r, Qt::Vertical).toString()));
            }
        }
        for (TableGrid* grid : root->findChildren<TableGrid*>()) {
            for (int c = 0; c < grid->table()->columnCount(); ++c) {
                add(grid->columnEditor(c).field,
                    cleaned(grid->table()->headerData(c, Qt::Horizontal).toString()));
            }
        }
    }
}

QString FieldLabels::of(const QString& fieldKey) const {
    if (const auto it = labels_.find(fieldKey); it != labels_.end()) {
        return it->second;
    }
    const QString name = fieldKey.section('.', -1).toLower();
    const auto it = byName_.find(name);
    return it == byName_.end() ? QString() : it->second;
}

QString fieldKeyOfPath(const std::string& path, std::vector<int>* elements) {
    static const QRegularExpression index(R"(\[(\d+)\])");
    QString key = QString::fromStdString(path);
    for (auto it = index.globalMatch(key); it.hasNext();) {
        elements->push_back(it.next().captured(1).toInt());
    }
    key.remove(index);
    return key;
}

QString shownValue(const FieldChange& change, bool after) {
    if (change.secret) {
        return ids("compare_dialog.value_secret.text");
    }
    const std::string& value = after ? change.after : change.before;
    if (change.path == "moduleId") {
        // The ID's characters, as hex pairs up to the first zero.
        QString id;
        for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
            const int c = std::stoi(value.substr(i, 2), nullptr, 16);
            if (c == 0) {
                break;
            }
            id += QChar(c);
        }
        return id.isEmpty() ? ids("compare_dialog.value_none.text") : id;
    }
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
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return QString::fromStdString(value.substr(1, value.size() - 2));
    }
    return QString::fromStdString(value);
}

}  // namespace nerim::app
