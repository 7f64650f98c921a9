// A Qt item model over one of the engine's plain tables (events, measurement log): cells are
// formatted only when a view asks, so a long list shows at once; a header click sorts.
#pragma once

#include <QAbstractTableModel>

#include "logs/table_model.h"

namespace nerim::app {

class TableAdapter : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableAdapter(TableModel& table, QObject* parent = nullptr)
        : QAbstractTableModel(parent), table_(table) {}

    // An empty table shows one empty row, as the grids always have one.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

    // Call around every change of the table's rows.
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }
    void headersChanged();

private:
    TableModel& table_;
};

}  // namespace nerim::app
