// "Porównaj": the field-by-field difference between the current settings and a settings
// file (or what a module holds), with the chosen values taken over into the settings.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>

#include <optional>
#include <string>
#include <vector>

#include "change_names.h"
#include "configuration/settings_diff.h"
#include "configuration/settings_file.h"

namespace nerim::app {

// Copies one field of the diff (a section field or a run of undescribed bytes) from the
// other settings into the store; false for what cannot be taken over (header, model, notes,
// number list) or a path the sections do not know.
bool takeOverField(const SettingsFile& other, const std::string& path, SettingsStore& store);

// The settings a module sent, as a file to compare with `current`: the image goes through a
// store of its own and is built as the current file's was, and the number list and notes,
// which a settings read does not carry, are the current ones, so that only what the
// module's sections hold can differ. nullopt when a section is missing from the image.
std::optional<SettingsFile> moduleSettingsFile(const SettingsImage::Bytes& moduleImage,
                                               DeviceModel model, const SettingsFile& current);

// The rows are grouped by page, each group under a row with the page's title; a field is
// named as its page labels it (the namer), its values as a user reads them.
class CompareDialog : public QDialog {
    Q_OBJECT
public:
    CompareDialog(const SettingsFile& current, const SettingsFile& other, const QString& otherName,
                  QWidget* parent = nullptr, const ChangeNamer& namer = {});

    // In the order of the rows.
    const std::vector<FieldChange>& changes() const { return changes_; }
    QStandardItemModel* table() const { return model_; }
    // The change a row shows; -1 for a page's title row.
    int changeAt(int row) const { return rowChange_[static_cast<std::size_t>(row)]; }
    // The checked rows, taken over into the store; returns how many were.
    int takeOver(SettingsStore& store) const;
    // The value columns named for what they hold (the dates of two history entries).
    void nameColumns(const QString& current, const QString& other);
    // Neither side is the window's settings: nothing can be taken over; the caption says
    // what is compared.
    void showOnly(const QString& caption);

private:
    SettingsFile other_;
    std::vector<FieldChange> changes_;
    std::vector<int> rowChange_;
    QStandardItemModel* model_;
    QLabel* caption_;
};

}  // namespace nerim::app
