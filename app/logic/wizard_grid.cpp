/*
 * Shows the rows of a GridRows object as a table and writes accepted edits straight back to it.
 * The model maps view columns to cells, the delegate builds the editor that fits a column's kind
 * and draws the "+" and "-" cells as buttons, and the view turns clicks on those into row changes.
 * An edit travels from the editor through setModelData and setData to setCell, and dataChanged
 * then leaves the grid as rowsEdited. The rows are held by reference, so they must outlive the
 * grid, and code that changes them behind the model has to call reload.
 */
#include "wizard_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>

#include "pages/grids.h"

namespace nerim::app {
namespace {

QString qtext(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QStringList wordsOf(const WordList& list) {
    QStringList out;
    for (const auto& w : list) {
        out << qtext(w);
    }
    return out;
}

}  // namespace

WizardGridModel::WizardGridModel(GridRows& rows, std::vector<WizardColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), columns_(std::move(columns)) {}

int WizardGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.rowCount());
}

// Three columns join the content: the row number, "+" and "-". With 4 content columns the number
// is column 0, the content 1 to 4, "+" is 5 and "-" is 6, which makes 7.
int WizardGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size()) + 3;
}

QVariant WizardGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int c = index.column();
    if (role == Qt::TextAlignmentRole && !isContent(c)) {
        return Qt::AlignCenter;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    if (c == 0) {
        return index.row() + 1;
    }
    if (c == plusColumn()) {
        return QStringLiteral("+");
    }
    if (c == minusColumn()) {
        return QStringLiteral("-");
    }
    // View column 1 is cell 0 of the row, because column 0 holds the row number.
    return qtext(
        rows_.cell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(c - 1)));
}

// Returns false and leaves the row untouched for a bad index, another role, a cell without content
// or a word outside a List column's words. An Edit column takes words that its list does not have.
bool WizardGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !isContent(index.column())) {
        return false;
    }
    const WizardColumn& col = column(index.column());
    QString text = value.toString().trimmed();
    if (col.kind == WizardColumn::List && !positionIn(*col.words, text.toStdString())) {
        return false;  // a list cell holds list words only
    }
    // Free text keeps its outer spaces, so the untrimmed value is fetched again. The limit is
    // applied here too, for values that do not come from the line edit: with maxChars 5, "abcdefg"
    // is stored as "abcde".
    if (col.kind == WizardColumn::Text) {
        text = value.toString();
        if (col.maxChars > 0) {
            text.truncate(col.maxChars);
        }
    }
    if (col.kind == WizardColumn::Edit && text.isEmpty()) {
        text = QString::fromUtf8(kEmptyWord.data(), static_cast<int>(kEmptyWord.size()));
    }
    rows_.setCell(static_cast<std::size_t>(index.row()),
                  static_cast<std::size_t>(index.column() - 1), text.toStdString());
    // The view passes this signal on as rowsEdited, so a refused value raises neither of the two.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags WizardGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isContent(index.column())) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

// Sections beyond the given headers fall back to the base class, which numbers them from 1.
QVariant WizardGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < headers_.size()) {
        return headers_[section];
    }
    return QAbstractTableModel::headerData(section, o, role);
}

void WizardGridModel::setHeaders(const QStringList& headers) {
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// A reset makes the view drop its indexes and open editors and count the rows again, so a pending
// edit must be committed before this call.
void WizardGridModel::reload() {
    beginResetModel();
    endResetModel();
}

// ---- delegate ----------------------------------------------------------------------------

QWidget* WizardCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    const auto* m = qobject_cast<const WizardGridModel*>(index.model());
    // Without an editor the view does not start editing, which keeps the number and button cells
    // fixed.
    if (!m || !m->isContent(index.column())) {
        return nullptr;
    }
    const WizardColumn& col = m->column(index.column());
    if (col.kind == WizardColumn::Text) {
        auto* edit = new QLineEdit(parent);
        if (col.maxChars > 0) {
            edit->setMaxLength(col.maxChars);
        }
        return edit;
    }
    QComboBox* combo = createListEditor(wordsOf(*col.words), parent);
    combo->setMaxVisibleItems(20);
    if (col.kind == WizardColumn::Edit) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The line edit exists only once the combo box is editable, so this must follow
        // setEditable(true).
        combo->lineEdit()->setMaxLength(static_cast<int>(kMaxTextChars));
    }
    return combo;
}

// An Edit column may hold a word that is not in its list: it is put in as typed text. In a text
// editor the "----" of an empty cell appears as an empty field, and setModelData turns that back
// into "----".
void WizardCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int at = combo->findText(text, Qt::MatchExactly);
        if (at >= 0) {
            combo->setCurrentIndex(at);
        } else if (combo->isEditable()) {
            combo->setEditText(text);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(text == QLatin1String("----") ? QString() : text);
    }
}

void WizardCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Called through the base class, whose setData has EditRole as its default role, the role
        // that WizardGridModel::setData insists on.
        model->setData(index, combo->currentText());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, edit->text().isEmpty() ? QStringLiteral("----") : edit->text());
    }
}

void WizardCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* m = qobject_cast<const WizardGridModel*>(index.model());
    if (!m || (index.column() != m->plusColumn() && index.column() != m->minusColumn())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionButton button;
    // One pixel is left free on each side so that the grid lines stay visible around the button.
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = index.data().toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* w = option.widget;
    (w ? w->style() : QApplication::style())
        ->drawControl(QStyle::CE_PushButton, &button, painter, w);
}

// ---- view --------------------------------------------------------------------------------

WizardGrid::WizardGrid(const QString& objectName, GridRows& rows, std::vector<WizardColumn> columns,
                       QWidget* parent)
    : QTableView(parent), model_(new WizardGridModel(rows, std::move(columns), this)) {
    setObjectName(objectName);
    setModel(model_);
    setItemDelegate(new WizardCellDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(28);
    // The default actions capture the rows by reference. An owner that assigns its own onPlus or
    // onMinus still gets the commit, reload and signal from pressPlus and pressMinus.
    onPlus = [&rows](int r) { rows.insertBelow(static_cast<std::size_t>(r)); };
    onMinus = [&rows](int r) { rows.remove(static_cast<std::size_t>(r)); };
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == model_->plusColumn()) {
            pressPlus(index.row());
        } else if (index.column() == model_->minusColumn()) {
            pressMinus(index.row());
        }
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, &WizardGrid::rowsEdited);
}

// The commit comes first because onPlus may shift the rows and reload discards open editors: a
// later commit could miss its row or be lost.
void WizardGrid::pressPlus(int row) {
    commitEditor();
    onPlus(row);
    model_->reload();
    emit rowsEdited();
}

void WizardGrid::pressMinus(int row) {
    commitEditor();
    onMinus(row);
    model_->reload();
    emit rowsEdited();
}

void WizardGrid::commitEditor() {
    if (state() != QAbstractItemView::EditingState) {
        return;
    }
    // The editor is closed as well as committed, since the reset that follows in pressPlus and
    // pressMinus would otherwise meet it still open. NoHint keeps the view from moving on to edit
    // another cell.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

}  // namespace nerim::app
