/*
 * Builds the whole CSV text in memory, then hands it to writeFileAtomically. The header and the
 * data rows pass through the same appendRow, so their fields stay aligned when columns are hidden.
 */
#include "csv_export.h"

#include <vector>

#include "os/file_writer.h"
#include "text/csv.h"

namespace nerim {
namespace {

// cellOf receives the model's column index, not the position in the output: with columns 0 and 2
// visible it is called with 0 and 2.
template <class CellOf>
void appendRow(std::string& out, const TableModel& table, CellOf cellOf) {
    std::vector<std::string> fields;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (table.columnVisible(c)) {
            fields.push_back(cellOf(c));
        }
    }
    appendCsvRow(out, fields);
}

}  // namespace

std::string tableCsv(const TableModel& table, Language lang) {
    std::string out(kUtf8ByteOrderMark);
    appendRow(out, table, [&](int c) { return table.header(c, lang); });
    for (int r = 0; r < table.rowCount(); ++r) {
        appendRow(out, table, [&](int c) { return table.cell(r, c); });
    }
    if (table.rowCount() == 0) {
        appendRow(out, table, [](int) { return std::string(); });
    }
    return out;
}

bool saveTableCsv(const TableModel& table, const std::filesystem::path& path, Language lang,
                  std::string* error) {
    return writeFileAtomically(path, tableCsv(table, lang), error);
}

}  // namespace nerim
