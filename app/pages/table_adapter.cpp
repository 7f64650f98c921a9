/*
 * Answers a Qt view from a table held by reference, which must therefore outlive the adapter.
 */
#include "table_adapter.h"

namespace nerim::app {

int TableAdapter::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(table_.rowCount(), 1);
}

int TableAdapter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.columnCount();
}

QVariant TableAdapter::data(const QModelIndex& index, int role) const {
    // The placeholder row has no cell behind it: with 0 table rows, row 0 already fails this test
    // and is drawn blank.
    if (role != Qt::DisplayRole || index.row() >= table_.rowCount()) {
        return {};
    }
    return QString::fromStdString(table_.cell(index.row(), index.column()));
}

QVariant TableAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    return QString::fromStdString(table_.header(section, uiLanguage()));
}

void TableAdapter::sort(int column, Qt::SortOrder order) {
    // Views must hear of the reordering both before and after it, or they would go on showing the
    // old layout.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    table_.sort(column, order == Qt::AscendingOrder);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TableAdapter::headersChanged() {
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

}  // namespace nerim::app
