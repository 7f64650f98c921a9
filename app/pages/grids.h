// Grid building blocks of the settings pages: a parameter grid of one value column whose
// rows carry their own editor (text, spin, list, check box), and a grid of check boxes.
#pragma once

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

class QComboBox;

#include <cstdint>
#include <functional>
#include <vector>

#include "settings/editor_rules.h"
#include "settings/fields.h"

namespace nerim::app {

// The editor of one row of a parameter grid.
struct RowEditor {
    enum Kind { Text, Spin, List, Check, Time, Button, None };
    Kind kind = Text;
    int maxChars = 0;                   // Text: 0 = no limit
    int maxUtf8Bytes = 0;               // Text: 0 = no limit
    QString inputMask;                  // Text
    QString pattern;                    // Text: what the cell accepts, as a regular expression
    bool secret = false;                // Text: shown masked
    qint64 min = 0, max = 0, step = 1;  // Spin
    QStringList items;                  // List
    QString field;                      // "SECTION.name" of the field whose limits it has

    static RowEditor text(int maxChars, const QString& mask = {}) {
        RowEditor r;
        r.maxChars = maxChars;
        r.inputMask = mask;
        return r;
    }
    static RowEditor matching(const QString& pattern, int maxChars, bool secret = false) {
        RowEditor r;
        r.pattern = pattern;
        r.maxChars = maxChars;
        r.secret = secret;
        return r;
    }
    // A text that a field of maxBytes bytes of UTF-8 holds whole, matching the pattern.
    static RowEditor utf8(int maxBytes, const QString& pattern = {}) {
        RowEditor r;
        r.maxUtf8Bytes = maxBytes;
        r.pattern = pattern;
        return r;
    }
    static RowEditor spin(const SpinRange& range) {
        RowEditor r;
        r.kind = Spin;
        r.min = range.min;
        r.max = range.max;
        r.step = range.step;
        return r;
    }
    static RowEditor list(const QStringList& items) {
        RowEditor r;
        r.kind = List;
        r.items = items;
        return r;
    }
    static RowEditor check() {
        RowEditor r;
        r.kind = Check;
        return r;
    }
    static RowEditor button(const QString& caption) {
        RowEditor r;
        r.kind = Button;
        r.items = {caption};
        return r;
    }
    static RowEditor of(Kind kind) {
        RowEditor r;
        r.kind = kind;
        return r;
    }
};

// The cell editor of a row or column editor; nullptr for check boxes and buttons.
QWidget* createCellEditor(const RowEditor& editor, QWidget* parent);
// A drop-down list as a cell editor: it opens as wide as its longest entry, however narrow
// the cell.
QComboBox* createListEditor(const QStringList& items, QWidget* parent);

// The model of a parameter grid: refuses a value its row's editor would not accept, so
// that typed, pasted and programmatic edits follow the same rules.
class ParameterModel : public QStandardItemModel {
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    std::vector<RowEditor> editors;

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

class ParameterDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// One value column; the row headers name the rows.
class ParameterGrid : public QTableView {
    Q_OBJECT
public:
    explicit ParameterGrid(const QString& objectName, QWidget* parent = nullptr);

    void setRows(const std::vector<RowEditor>& editors);
    void setRowEditor(int row, const RowEditor& editor);
    const RowEditor& rowEditor(int row) const { return model_->editors[row]; }
    void setHeaders(const QStringList& rowHeaders, const QString& valueHeader = {});
    int rows() const { return model_->rowCount(); }

    QString text(int row) const;
    bool setText(int row, const QString& text);
    // Shows a stored text as it is, even one the editor would not accept.
    void setStoredText(int row, const QString& text);
    qint64 number(int row) const;
    // False (nothing changes) when the row's editor does not accept the value.
    bool setNumber(int row, qint64 value);
    // Shows a stored value as it is, even one the editor would not accept.
    void setStoredNumber(int row, qint64 value);
    bool checked(int row) const;
    void setChecked(int row, bool on);
    // A list row's index; a stored value beyond the list is kept and shown as "????".
    int listIndex(int row) const;
    void setListIndex(int row, int index);
    // Commits an open cell editor so that a pending edit is not lost.
    void closeEditor();
    ParameterModel* parameterModel() const { return model_; }
    // All rows, no scrolling.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void valueChanged(int row);

private:
    ParameterModel* model_;
};

// Rows × columns of check boxes (recipients, CLIP users, test recipients).
class CheckGrid : public QTableView {
    Q_OBJECT
public:
    CheckGrid(const QString& objectName, int rows, int columns, QWidget* parent = nullptr);
    void setHeaders(const QStringList& rowHeaders, const QStringList& columnHeaders);
    bool checked(int row, int column) const;
    void setChecked(int row, int column, bool on);
    // Column c is bit c.
    std::uint32_t rowMask(int row) const;
    void setRowMask(int row, std::uint32_t mask);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QStandardItemModel* model_;
};

// A grid of text cells whose columns carry their editors; "+"/"-" cells are drawn as
// buttons and report clicks. A column may be made read-only for some rows by a predicate.
class TableGrid : public QTableView {
    Q_OBJECT
public:
    TableGrid(const QString& objectName, const std::vector<RowEditor>& columns,
              QWidget* parent = nullptr);

    QStandardItemModel* table() const { return model_; }
    const RowEditor& columnEditor(int column) const { return columns_[column]; }
    void setColumnEditor(int column, const RowEditor& editor) { columns_[column] = editor; }
    void setHeaders(const QStringList& headers);
    // Rows of text cells; button columns get their "+"/"-" captions.
    void setRowCount(int rows);
    void insertRowAt(int row);
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    void closeEditor();
    // Shows every row, no scrolling (for grids of a few rows).
    void showAllRows();
    QSize sizeHint() const override;
    // Whether a cell may be edited (in addition to its column's editor).
    std::function<bool(int row, int column)> editable;

signals:
    void buttonClicked(int row, int column);

private:
    QStandardItemModel* model_;
    std::vector<RowEditor> columns_;
    bool allRows_ = false;
};

// Sizes a grid to show all its rows without a scroll bar.
void fitRows(QTableView* view);
int contentHeight(const QTableView* view);

// The description of a section's field by its dotted name, e.g. "inputs.delayTime".
const Field* sectionField(SectionId section, std::string_view dottedName);
// The list texts of a control: its "items" control texts where the table has them, else
// the field's own item names; always as many as the field has items.
QStringList listTexts(const QString& window, const QString& control, SectionId section,
                      std::string_view dottedName);

}  // namespace nerim::app
