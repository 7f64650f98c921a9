// The grid of the events and log pages: whole rows selected, banded rows, sorting by a
// header click, fixed row heights so that thousands of rows lay out at once.
#pragma once

#include <QTableView>

namespace nerim::app {

QTableView* makeRecordView(const char* objectName);
// Column widths from the header and the first rows, not from every row.
void fitRecordColumns(QTableView* view);
// The path with ".suffix" appended when the user typed no extension.
QString withSuffix(const QString& path, const char* suffix);

}  // namespace nerim::app
