/*
 * Implements the grids whose cells are edited according to RowEditor descriptions, and a plain
 * grid of check boxes. ParameterGrid has one description per row and keeps typed values in
 * ParameterModel; TableGrid has one per column and keeps cell text. Both get their widgets from
 * createCellEditor, and a typed key goes from the line edit through commitData to the delegate's
 * setModelData, into the model and back through setEditorData. ParameterModel checks edits against
 * the description, while values loaded from storage come in by a role of their own that skips the
 * range checks. Heights follow the content through fitRows and contentHeight.
 */
#include "grids.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>

#include "configuration/section_layouts.h"
#include "control_texts.h"
#include "settings/editor_rules.h"

namespace nerim::app {
namespace {

// Holds the value of a ParameterModel row as text, whole number or bool, depending on its kind.
// The display, edit and check roles are all worked out from it in data().
constexpr int kValueRole = Qt::UserRole + 1;
// Writes a list index without the range check, for stored values beyond the list.
constexpr int kRawRole = Qt::UserRole + 2;

const QString kUnknown = QString::fromUtf8(kUnknownListValue.data(), kUnknownListValue.size());

// Every key of a text cell goes to the model at once, so that what follows the model
// (dependent controls, the store) follows the typing.
void commitEveryKey(const QAbstractItemDelegate* delegate, QWidget* editor) {
    // Line edits alone are wired; other editors keep the view's usual moments of committing. A
    // null editor fails the cast and is passed over.
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        auto* d = const_cast<QAbstractItemDelegate*>(delegate);
        // textEdited follows the user's changes and not setText, so the text that comes back from
        // the model does not start another commit. With the delegate as context the connection
        // ends when the delegate goes.
        QObject::connect(edit, &QLineEdit::textEdited, d, [d, edit] { emit d->commitData(edit); });
    }
}

// A committed key comes back from the model as the cell's text: setting it again would
// put the cursor at the end.
void showInEditor(QLineEdit* edit, const QString& text) {
    if (edit->text() != text) {
        edit->setText(text);
    }
}

// At most a number of bytes of UTF-8, and matching a pattern when there is one.
class Utf8TextValidator : public QValidator {
public:
    Utf8TextValidator(int maxBytes, const QString& pattern, QObject* parent)
        : QValidator(parent),
          maxBytes_(maxBytes),
          pattern_(pattern.isEmpty()
                       ? QRegularExpression()
                       : QRegularExpression(QRegularExpression::anchoredPattern(pattern))) {}

    // Gives Invalid or Acceptable and no state between, so a pattern used here must also match
    // text that is still being typed. The limit counts bytes: "żół" is three characters but six
    // bytes, and a limit of five refuses it. Empty text passes when there is no pattern or the
    // pattern matches it.
    State validate(QString& input, int&) const override {
        if (input.toUtf8().size() > maxBytes_ ||
            (!pattern_.pattern().isEmpty() && !pattern_.match(input).hasMatch())) {
            return Invalid;
        }
        return Acceptable;
    }

private:
    int maxBytes_;
    QRegularExpression pattern_;
};

// What a text editor's validator refuses never reaches the model, also when it came in by
// setText, which passes the validator by.
bool acceptable(const QLineEdit* edit) {
    const QValidator* validator = edit->validator();
    // validate takes the text by reference and may change it, so it works on a copy. An
    // Intermediate answer counts as acceptable.
    QString text = edit->text();
    int position = 0;
    return !validator || validator->validate(text, position) != QValidator::Invalid;
}

}  // namespace

QVariant ParameterModel::data(const QModelIndex& index, int role) const {
    // Rows without a description behave as in a plain QStandardItemModel.
    if (!index.isValid() || index.row() >= static_cast<int>(editors.size())) {
        return QStandardItemModel::data(index, role);
    }
    const RowEditor& e = editors[index.row()];
    const QVariant value = QStandardItemModel::data(index, kValueRole);
    switch (e.kind) {
        case RowEditor::Text:
            if (role == Qt::DisplayRole) {
                const QString t = value.toString();
                // The stars replace the text for display only, one for each character. The edit
                // role still gives the real text, which the editor and ParameterGrid::text rely
                // on.
                return e.secret ? QString(t.size(), QChar('*')) : t;
            }
            if (role == Qt::EditRole) {
                return value.toString();
            }
            break;
        case RowEditor::Spin:
            if (role == Qt::DisplayRole || role == Qt::EditRole) {
                return value.toLongLong();
            }
            break;
        case RowEditor::List:
            if (role == Qt::DisplayRole) {
                const int i = value.toInt();
                // With three entries a stored index of 7 shows as kUnknown, while the edit role
                // still returns 7, so the stored number can be read back unchanged.
                return i >= 0 && i < e.items.size() ? e.items[i] : kUnknown;
            }
            if (role == Qt::EditRole) {
                return value.toInt();
            }
            break;
        case RowEditor::Check:
            if (role == Qt::CheckStateRole) {
                return value.toBool() ? Qt::Checked : Qt::Unchecked;
            }
            // A check row shows its box alone, so display and edit give an empty value.
            if (role == Qt::DisplayRole || role == Qt::EditRole) {
                return QVariant();
            }
            break;
        default:
            break;
    }
    return QStandardItemModel::data(index, role);
}

// Each branch either fills stored or returns false, and the write comes after the switch, so a
// refused value leaves the old one in place. Qt::EditRole is checked against the description;
// kRawRole lets a loaded text, number or index past the limits.
bool ParameterModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= static_cast<int>(editors.size())) {
        return QStandardItemModel::setData(index, value, role);
    }
    const RowEditor& e = editors[index.row()];
    QVariant stored;
    switch (e.kind) {
        case RowEditor::Text:
            if (role == kRawRole) {
                stored = value.toString();
                break;
            }
            if (role != Qt::EditRole) {
                return false;
            }
            // The text is cut before the pattern sees it: with maxChars 4, "12345" is tested and
            // kept as "1234".
            stored = e.maxChars > 0 ? value.toString().left(e.maxChars) : value.toString();
            if (!e.pattern.isEmpty() &&
                !QRegularExpression(QRegularExpression::anchoredPattern(e.pattern))
                     .match(stored.toString())
                     .hasMatch()) {
                return false;
            }
            break;
        case RowEditor::Spin: {
            if (role != Qt::EditRole && role != kRawRole) {
                return false;
            }
            bool ok = false;
            const qint64 v = value.toLongLong(&ok);
            // Both ends of the range belong to it. A raw number may lie outside, but it must still
            // convert to a number.
            if (!ok || (role == Qt::EditRole && (v < e.min || v > e.max))) {
                return false;
            }
            stored = v;
            break;
        }
        case RowEditor::List: {
            bool ok = false;
            const int i = value.toInt(&ok);
            // With three entries, index 2 is accepted and 3 is refused as an edit, though 3 is
            // kept when it comes with kRawRole.
            if (!ok || (role == Qt::EditRole && (i < 0 || i >= e.items.size()))) {
                return false;
            }
            if (role != Qt::EditRole && role != kRawRole) {
                return false;
            }
            stored = i;
            break;
        }
        case RowEditor::Check:
            if (role != Qt::CheckStateRole && role != Qt::EditRole) {
                return false;
            }
            // Qt::Checked is 2, so a plain true sent with the check role converts to 1 and counts
            // as unchecked. That is why ParameterGrid::setChecked passes the enum value.
            stored = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : value.toBool();
            break;
        default:
            return false;
    }
    QStandardItemModel::setData(index, stored, kValueRole);
    // Sent also when the new value equals the old one, where QStandardItem itself stays silent.
    // Listeners have to bear repeated signals for one value.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ParameterModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.isValid() && index.row() < static_cast<int>(editors.size())) {
        // A check row is toggled in place and is not editable, so no editor opens over its box.
        f |= editors[index.row()].kind == RowEditor::Check ? Qt::ItemIsUserCheckable
                                                           : Qt::ItemIsEditable;
    }
    return f;
}

QComboBox* createListEditor(const QStringList& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->addItems(items);
    // The list, not the cell, sets the width: entries are cut at neither end.
    QAbstractItemView* list = combo->view();
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int frame = 2 * list->frameWidth();
    // The popup has to hold the widest entry, a scroll bar and both edges of the frame: 120 + 16 +
    // 2 gives 138 pixels.
    list->setMinimumWidth(list->sizeHintForColumn(0) + scrollBar + frame);
    return combo;
}

// A null result, as for Check and Button, means that the cell has no editor widget. The new widget
// belongs to the given parent.
QWidget* createCellEditor(const RowEditor& e, QWidget* parent) {
    switch (e.kind) {
        case RowEditor::Text: {
            auto* edit = new QLineEdit(parent);
            if (!e.inputMask.isEmpty()) {
                edit->setInputMask(e.inputMask);
            }
            if (e.maxChars > 0) {
                edit->setMaxLength(e.maxChars);
            }
            if (e.secret) {
                edit->setEchoMode(QLineEdit::Password);
            }
            // A line edit has one validator, so the byte limit and the pattern share it here. With
            // a pattern alone, QRegularExpressionValidator is used, which lets an unfinished match
            // stand while the user types.
            if (e.maxUtf8Bytes > 0) {
                edit->setValidator(new Utf8TextValidator(e.maxUtf8Bytes, e.pattern, edit));
            } else if (!e.pattern.isEmpty()) {
                edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(e.pattern), edit));
            }
            return edit;
        }
        case RowEditor::Spin: {
            auto* spin = new QSpinBox(parent);
            // QSpinBox holds int, so the limits of a spin row have to fit into int, although the
            // model compares 64-bit numbers.
            spin->setRange(static_cast<int>(e.min), static_cast<int>(e.max));
            spin->setSingleStep(static_cast<int>(e.step));
            return spin;
        }
        case RowEditor::List:
            return createListEditor(e.items, parent);
        case RowEditor::Time: {
            auto* time = new QTimeEdit(parent);
            time->setDisplayFormat("HH:mm:ss");
            return time;
        }
        default:
            return nullptr;
    }
}

QWidget* ParameterDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const auto* model = qobject_cast<const ParameterModel*>(index.model());
    // The descriptions are reached only when the view shows a ParameterModel directly. Behind a
    // proxy model the cast fails and Qt's default editor is used.
    if (!model || index.row() >= static_cast<int>(model->editors.size())) {
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    QWidget* editor = createCellEditor(model->editors[index.row()], parent);
    commitEveryKey(this, editor);
    return editor;
}

void ParameterDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant v = index.data(Qt::EditRole);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        showInEditor(edit, v.toString());
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        spin->setValue(static_cast<int>(v.toLongLong()));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An index beyond the entries leaves the combo with no current entry, which setModelData
        // checks for.
        combo->setCurrentIndex(v.toInt());
    }
}

void ParameterDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // A mask fills the blanks with its blank character; the cell keeps the typed text.
        model->setData(index, edit->inputMask().isEmpty() ? edit->text() : edit->text().trimmed());
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // Takes over digits that have been typed but not yet confirmed, so that value() includes
        // them.
        spin->interpretText();
        model->setData(index, static_cast<qlonglong>(spin->value()));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // With no current entry nothing is written, so a stored index beyond the list survives
        // opening and closing the editor.
        if (combo->currentIndex() >= 0) {
            model->setData(index, combo->currentIndex());
        }
    }
}

ParameterGrid::ParameterGrid(const QString& objectName, QWidget* parent)
    : QTableView(parent), model_(new ParameterModel(this)) {
    setObjectName(objectName);
    setModel(model_);
    setItemDelegate(new ParameterDelegate(this));
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // sizeHint asks for the height of all rows, so there is nothing to scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every accepted change comes through here, whether typed or set by code, so loading stored
    // values also emits valueChanged.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                for (int r = from.row(); r <= to.row(); ++r) {
                    emit valueChanged(r);
                }
            });
}

void ParameterGrid::setRows(const std::vector<RowEditor>& editors) {
    // clear() drops the header labels as well, so setHeaders has to be called after setRows.
    model_->clear();
    model_->editors = editors;
    model_->setRowCount(static_cast<int>(editors.size()));
    model_->setColumnCount(1);
    for (int r = 0; r < model_->rowCount(); ++r) {
        model_->setItem(r, 0, new QStandardItem);
    }
    fitRows(this);
}

void ParameterGrid::setRowEditor(int row, const RowEditor& editor) {
    // The open editor was built from the old description, so its text is committed and the widget
    // closed before the description changes.
    closeEditor();
    model_->editors[row] = editor;
    const QModelIndex i = model_->index(row, 0);
    // The stored value stays as it is and is not checked against the new description. The signal
    // makes the view redraw the cell and also leads to valueChanged.
    emit model_->dataChanged(i, i);
}

void ParameterGrid::setHeaders(const QStringList& rowHeaders, const QString& valueHeader) {
    model_->setVerticalHeaderLabels(rowHeaders);
    model_->setHorizontalHeaderLabels({valueHeader});
    // An empty title hides the header, and contentHeight then leaves it out, so the rows are
    // fitted afterwards.
    horizontalHeader()->setVisible(!valueHeader.isEmpty());
    fitRows(this);
}

QString ParameterGrid::text(int row) const {
    return model_->index(row, 0).data(Qt::EditRole).toString();
}

// False means that the model refused the text and kept the old one. Text that is merely too long
// is cut and accepted.
bool ParameterGrid::setText(int row, const QString& text) {
    return model_->setData(model_->index(row, 0), text, Qt::EditRole);
}

qint64 ParameterGrid::number(int row) const {
    return model_->index(row, 0).data(Qt::EditRole).toLongLong();
}

bool ParameterGrid::setNumber(int row, qint64 value) {
    return model_->setData(model_->index(row, 0), static_cast<qlonglong>(value), Qt::EditRole);
}

void ParameterGrid::setStoredText(int row, const QString& text) {
    model_->setData(model_->index(row, 0), text, kRawRole);
}

// For Spin and List rows; a Check row does not take the raw role and keeps its value.
void ParameterGrid::setStoredNumber(int row, qint64 value) {
    model_->setData(model_->index(row, 0), static_cast<qlonglong>(value), kRawRole);
}

bool ParameterGrid::checked(int row) const {
    return model_->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void ParameterGrid::setChecked(int row, bool on) {
    model_->setData(model_->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

int ParameterGrid::listIndex(int row) const {
    return model_->index(row, 0).data(Qt::EditRole).toInt();
}

// Goes in as a stored value, so an index beyond the list is kept and shown as unknown instead of
// being refused.
void ParameterGrid::setListIndex(int row, int index) {
    model_->setData(model_->index(row, 0), index, kRawRole);
}

void ParameterGrid::closeEditor() {
    // The commit comes before the close, since closing alone does not write the editor's value.
    // NoHint keeps the view from moving on to another cell. The base class has to be named because
    // this function hides the inherited one.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

CheckGrid::CheckGrid(const QString& objectName, int rows, int columns, QWidget* parent)
    : QTableView(parent), model_(new QStandardItemModel(rows, columns, this)) {
    setObjectName(objectName);
    setModel(model_);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Every cell gets its item here, because checked and setChecked use the item without
            // testing for null. Rows and columns passed to them must lie within the sizes given to
            // the constructor.
            auto* item = new QStandardItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            model_->setItem(r, c, item);
        }
    }
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setMinimumSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    fitRows(this);
}

void CheckGrid::setHeaders(const QStringList& rowHeaders, const QStringList& columnHeaders) {
    model_->setVerticalHeaderLabels(rowHeaders);
    model_->setHorizontalHeaderLabels(columnHeaders);
    fitRows(this);
}

bool CheckGrid::checked(int row, int column) const {
    return model_->item(row, column)->checkState() == Qt::Checked;
}

void CheckGrid::setChecked(int row, int column, bool on) {
    model_->item(row, column)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Bit c stands for column c: with columns 0 and 3 checked the result is 1 + 8 = 9. The mask has 32
// bits, so the grid may have at most 32 columns.
std::uint32_t CheckGrid::rowMask(int row) const {
    std::uint32_t mask = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (checked(row, c)) {
            mask |= 1u << c;
        }
    }
    return mask;
}

// The reverse of rowMask: 9 checks columns 0 and 3 and unchecks the others. Bits beyond the last
// column are ignored.
void CheckGrid::setRowMask(int row, std::uint32_t mask) {
    for (int c = 0; c < model_->columnCount(); ++c) {
        setChecked(row, c, (mask >> c) & 1u);
    }
}

namespace {

// Edits cells by the description of their column. The cells hold text, so numbers, list entries
// and times are converted to and from strings here, unlike in ParameterDelegate, which passes
// numbers and list indexes.
class ColumnDelegate : public QStyledItemDelegate {
public:
    explicit ColumnDelegate(TableGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // editable is an optional function; when it is not set, no cell is locked. A null editor
        // keeps a locked cell closed.
        if (grid_->editable && !grid_->editable(index.row(), index.column())) {
            return nullptr;
        }
        QWidget* editor = createCellEditor(grid_->columnEditor(index.column()), parent);
        commitEveryKey(this, editor);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            showInEditor(edit, text);
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(text.toInt());
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Text that is not among the entries gives -1, and the combo then starts at its first
            // entry.
            combo->setCurrentIndex(std::max(0, combo->findText(text)));
        } else if (auto* time = qobject_cast<QTimeEdit*>(editor)) {
            // The single H takes an hour of one digit, such as 7:05:00; setModelData writes it
            // back as 07:05:00.
            time->setTime(QTime::fromString(text, "H:mm:ss"));
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            // Refused text is not written, so the cell keeps the last text that was accepted.
            if (acceptable(edit)) {
                model->setData(index, edit->text());
            }
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->interpretText();
            model->setData(index, QString::number(spin->value()));
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText());
        } else if (auto* time = qobject_cast<QTimeEdit*>(editor)) {
            model->setData(index, time->time().toString("HH:mm:ss"));
        }
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (grid_->columnEditor(index.column()).kind != RowEditor::Button) {
            QStyleOptionViewItem o = option;
            if (grid_->editable && !grid_->editable(index.row(), index.column())) {
                o.backgroundBrush = option.palette.window();
                // Locked cells get the window colour as their ground, which sets them apart from
                // cells that can be edited.
                painter->fillRect(option.rect, option.palette.window());
            }
            QStyledItemDelegate::paint(painter, o, index);
            return;
        }
        // The button is only painted, one pixel inside the cell on each side; there is no widget
        // behind it. Its clicks are picked up in the TableGrid constructor.
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(1, 1, -1, -1);
        button.text = index.data().toString();
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        grid_->style()->drawControl(QStyle::CE_PushButton, &button, painter, grid_);
    }

private:
    TableGrid* grid_;
};

}  // namespace

TableGrid::TableGrid(const QString& objectName, const std::vector<RowEditor>& columns,
                     QWidget* parent)
    : QTableView(parent),
      model_(new QStandardItemModel(0, static_cast<int>(columns.size()), this)),
      columns_(columns) {
    setObjectName(objectName);
    setModel(model_);
    setItemDelegate(new ColumnDelegate(this));
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(false);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        const auto kind = columns_[c].kind;
        // Button and None columns take the width of their content, and the remaining columns share
        // what is left.
        horizontalHeader()->setSectionResizeMode(
            c, kind == RowEditor::Button || kind == RowEditor::None ? QHeaderView::ResizeToContents
                                                                    : QHeaderView::Stretch);
    }
    // Turns a click on a cell of a Button column into buttonClicked, since the painted button
    // cannot send a signal itself.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
        if (columns_[i.column()].kind == RowEditor::Button) {
            emit buttonClicked(i.row(), i.column());
        }
    });
}

void TableGrid::setHeaders(const QStringList& headers) {
    model_->setHorizontalHeaderLabels(headers);
}

void TableGrid::setRowCount(int rows) {
    // Commits the open editor while its row still exists, as a smaller count may remove that row.
    closeEditor();
    const int before = model_->rowCount();
    model_->setRowCount(rows);
    // New rows come without items, and setCell passes over a cell that has none. Going from 2 rows
    // to 5 fills rows 2, 3 and 4; a smaller count adds nothing.
    for (int r = before; r < rows; ++r) {
        for (int c = 0; c < model_->columnCount(); ++c) {
            model_->setItem(r, c, new QStandardItem);
        }
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < model_->columnCount(); ++c) {
            if (columns_[c].kind == RowEditor::Button) {
                // The caption is the first entry of the column's items; value(0) gives empty text
                // when there is none.
                model_->item(r, c)->setText(columns_[c].items.value(0));
            }
        }
    }
}

void TableGrid::insertRowAt(int row) {
    closeEditor();
    QList<QStandardItem*> items;
    for (int c = 0; c < model_->columnCount(); ++c) {
        auto* item = new QStandardItem;
        if (columns_[c].kind == RowEditor::Button) {
            item->setText(columns_[c].items.value(0));
        }
        items << item;
    }
    // The model takes ownership of the items. A row equal to the current row count appends.
    model_->insertRow(row, items);
}

QString TableGrid::cell(int row, int column) const {
    const QStandardItem* item = model_->item(row, column);
    return item ? item->text() : QString();
}

void TableGrid::setCell(int row, int column, const QString& text) {
    if (QStandardItem* item = model_->item(row, column)) {
        item->setText(text);
    }
}

void TableGrid::closeEditor() {
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// The rows are resized first, because contentHeight adds up their sizes. With a fixed vertical
// policy the layout keeps to sizeHint, and updateGeometry makes it ask for the hint again.
void fitRows(QTableView* view) {
    view->resizeRowsToContents();
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view->updateGeometry();
}

int contentHeight(const QTableView* view) {
    int h = 2 * view->frameWidth();
    // isHidden tells whether the header was hidden on purpose. isVisible would also be false
    // before the window is shown, and the header would then be missing from the height. With a
    // frame of 1, a header of 24 and three rows of 20 the result is 2 + 24 + 60 = 86.
    if (!view->horizontalHeader()->isHidden()) {
        h += view->horizontalHeader()->sizeHint().height();
    }
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        h += view->verticalHeader()->sectionSize(r);
    }
    return h;
}

void TableGrid::showAllRows() {
    // From here on sizeHint returns the height of all rows, so the flag has to be set before
    // fitRows has the layout ask again.
    allRows_ = true;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitRows(this);
}

QSize TableGrid::sizeHint() const {
    const QSize hint = QTableView::sizeHint();
    return allRows_ ? QSize(hint.width(), contentHeight(this)) : hint;
}

QSize ParameterGrid::sizeHint() const {
    return {QTableView::sizeHint().width(), contentHeight(this)};
}

QSize CheckGrid::sizeHint() const {
    return {QTableView::sizeHint().width(), contentHeight(this)};
}

const Field* sectionField(SectionId section, std::string_view dottedName) {
    return findField(section, dottedName);
}

QStringList listTexts(const QString& window, const QString& control, SectionId section,
                      std::string_view dottedName) {
    const Field* f = sectionField(section, dottedName);
    const QStringList translated = controlText(window, control, "items").split('|');
    QStringList out;
    // The field's own entries decide the count, and an unknown field gives an empty list. With
    // four entries and the translation "A||C" the result is A, the field's second entry, C and the
    // field's fourth entry; surplus translations are dropped. The position in the list is kept,
    // since it serves as the list index.
    const std::size_t n = f ? f->items.size() : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int k = static_cast<int>(i);
        out << (k < translated.size() && !translated[k].isEmpty()
                    ? translated[k]
                    : QString::fromStdString(f->items[i]));
    }
    return out;
}

}  // namespace nerim::app
