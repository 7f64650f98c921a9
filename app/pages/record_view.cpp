/*
 * Builds the read-only grid that pages fill with a model, and holds two helpers, one for column
 * widths and one for export file names.
 */
#include "record_view.h"

#include <QFileInfo>
#include <QHeaderView>

namespace nerim::app {

QTableView* makeRecordView(const char* objectName) {
    auto* view = new QTableView;
    view->setObjectName(objectName);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setResizeContentsPrecision(50);
    view->horizontalHeader()->setStretchLastSection(true);
    // No column is sorted until the user clicks one: rows stay in the module's order.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the current indicator, so the indicator has to be
    // cleared before this call.
    view->setSortingEnabled(true);
    return view;
}

void fitRecordColumns(QTableView* view) {
    view->resizeColumnsToContents();
}

QString withSuffix(const QString& path, const char* suffix) {
    // With "csv", "log" becomes "log.csv", while "log.txt" keeps its own extension.
    return QFileInfo(path).suffix().isEmpty() ? path + '.' + suffix : path;
}

}  // namespace nerim::app
