// A grid of the logic wizard: a table view of one of the engine's row models, with the row
// number in column 0, list or free-text cell editors and the "+"/"-" button columns.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

#include "logic/logic_wizard.h"

namespace nerim::app {

// How a content column is edited.
struct WizardColumn {
    enum Kind { List, Edit, Text };
    Kind kind = List;
    const WordList* words = nullptr;  // List and Edit
    int maxChars = 0;                 // Text: 0 = no limit
};

class WizardGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    WizardGridModel(GridRows& rows, std::vector<WizardColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    void setHeaders(const QStringList& headers);
    // The engine changed the rows: show them again.
    void reload();
    int plusColumn() const { return static_cast<int>(columns_.size()) + 1; }
    int minusColumn() const { return plusColumn() + 1; }
    const WizardColumn& column(int viewColumn) const { return columns_[viewColumn - 1]; }
    bool isContent(int viewColumn) const { return viewColumn >= 1 && viewColumn < plusColumn(); }

private:
    GridRows& rows_;
    std::vector<WizardColumn> columns_;
    QStringList headers_;
};

// Drop-down of list words (typed text allowed for Edit columns), a limited line edit for
// Text columns, and push buttons drawn in the "+"/"-" cells.
class WizardCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class WizardGrid : public QTableView {
    Q_OBJECT
public:
    WizardGrid(const QString& objectName, GridRows& rows, std::vector<WizardColumn> columns,
               QWidget* parent = nullptr);
    WizardGridModel* gridModel() const { return model_; }

    // "+"/"-" of row r; by default the engine's row rules. The wizard's block list replaces
    // them with its block moves.
    std::function<void(int row)> onPlus;
    std::function<void(int row)> onMinus;
    void pressPlus(int row);
    void pressMinus(int row);
    // Commits an open cell editor so that a pending edit is not lost.
    void commitEditor();

signals:
    // After "+", "-" or an edit changed the rows.
    void rowsEdited();

private:
    WizardGridModel* model_;
};

}  // namespace nerim::app
