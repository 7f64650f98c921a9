#include "csv_export.h"

#include "os/file_writer.h"

namespace nerim {
namespace {

void appendField(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

template <class CellOf>
void appendRow(std::string& out, const TableModel& table, CellOf cellOf) {
    bool first = true;
    for (int c = 0; c < table.columnCount(); ++c) {
        if (!table.columnVisible(c)) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        appendField(out, cellOf(c));
    }
    out += "\r\n";
}

}  // namespace

std::string tableCsv(const TableModel& table, Language lang) {
    std::string out = "\xEF\xBB\xBF";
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
