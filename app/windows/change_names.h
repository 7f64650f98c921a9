// What the comparison calls a changed field: the page that shows it and the label it has
// there, in the UI language, and its values as a user reads them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "configuration/settings_diff.h"

class QWidget;

namespace nerim::app {

struct ChangeName {
    int page = 0;  // the navigation's order; changes are grouped by it
    QString pageTitle;
    QString label;
    QStringList choices;  // the words of a list field's values, by value
};

// Names a field path of the diff ("OUT.outputs[2].name").
using ChangeNamer = std::function<ChangeName(const std::string& path)>;

// The labels the pages give their fields, gathered from the editors bound to a field (their
// buddy or form label, or their own text), from the rows and columns of the grids, and
// from the controls named as the field is.
class FieldLabels {
public:
    // Every widget under the roots is looked at; the first label of a field wins.
    explicit FieldLabels(const std::vector<QWidget*>& roots);
    // The label of a field key ("OUT.outputs.name"); empty when no page shows the field.
    QString of(const QString& fieldKey) const;
    // The entries of the drop-down list that shows a list field, one per value; empty when
    // no such list is found.
    QStringList choices(const QString& fieldKey) const;

private:
    std::map<QString, QString> labels_;
    std::map<QString, QString> byName_;
    std::map<QString, QStringList> listsByName_;
};

// "OUT.outputs[2].name" → "OUT.outputs.name" and the element numbers {2}.
QString fieldKeyOfPath(const std::string& path, std::vector<int>* elements);
// A value of a change in the UI language: texts without quotes, on/off as yes/no, a list's
// value as the page's word for it (choices), bytes no field describes as "other data";
// never hex.
QString shownValue(const FieldChange& change, bool after, const QStringList& choices = {});

}  // namespace nerim::app
