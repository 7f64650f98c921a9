/*
 * Builds a worksheet from the grid with libxlsxwriter, one visible column after another, and
 * leaves the replacing of the target to writeFileAtomically. The library wants a file name, so the
 * workbook is written by a callback at a temporary path, and the target is touched only after that
 * callback has returned true. Each cell is written with a type of its own where the record has
 * one, and otherwise as the text the grid shows.
 */
#include "xlsx_export.h"

#include <xlsxwriter.h>

#include <cmath>

#include "os/file_writer.h"

namespace nerim {
namespace {

// Owned by the workbook and freed by workbook_close, so the pointers are not to be used after it.
struct Formats {
    lxw_format* header;
    lxw_format* date;
    lxw_format* value;
};

// row counts sheet rows, with the header at 0; shownRow counts grid rows and is mapped to a record
// through the current sort order.
void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const LogTableModel& table,
               int shownRow, LogColumn column, const Formats& f) {
    const LogRecord& r = table.record(shownRow);
    switch (column) {
        case LogColumn::Id:
            // The number belongs to the record, not to the row: the first record of the list is 1
            // wherever sorting has put it.
            worksheet_write_number(sheet, row, col,
                                   static_cast<double>(table.listIndex(shownRow) + 1), nullptr);
            return;
        case LogColumn::Date:
            if (const auto t = logTime(r)) {
                lxw_datetime dt{t->year, t->month, t->day, t->hour, t->minute, 0};
                worksheet_write_datetime(sheet, row, col, &dt, f.date);
                return;
            }
            break;
        case LogColumn::Temperature:
        case LogColumn::Analog1:
        case LogColumn::Analog2: {
            const double value = logShownValue(r, column);
            // A worksheet number cannot hold NaN or infinity, so these leave the switch and are
            // written as text.
            if (std::isfinite(value)) {
                worksheet_write_number(sheet, row, col, value, f.value);
                return;
            }
            break;
        }
        case LogColumn::Inputs:
            break;
        case LogColumn::AlarmA:
            worksheet_write_number(sheet, row, col, r.alarmA(), nullptr);
            return;
        case LogColumn::AlarmB:
            worksheet_write_number(sheet, row, col, r.alarmB(), nullptr);
            return;
        case LogColumn::AcSupply:
            worksheet_write_number(sheet, row, col, r.acSupply(), nullptr);
            return;
        case LogColumn::NetworkLevel:
            worksheet_write_number(sheet, row, col, r.networkLevel(), nullptr);
            return;
    }
    // Texts: the inputs' bit string, a time stamp without a set clock, a value that is no
    // number. As shown in the grid.
    worksheet_write_string(sheet, row, col, table.cell(shownRow, static_cast<int>(column)).c_str(),
                           nullptr);
}

bool writeWorkbook(const LogTableModel& table, const std::filesystem::path& file, Language lang,
                   std::string* why) {
    // The library assembles the file in workbook_close, so a path that cannot be written shows up
    // there and not here.
    lxw_workbook* book = workbook_new(file.c_str());
    if (!book) {
        *why = "cannot create the workbook";
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Log");
    Formats f{workbook_add_format(book), workbook_add_format(book), workbook_add_format(book)};
    format_set_bold(f.header);
    format_set_num_format(f.date, "yyyy.mm.dd hh:mm");
    format_set_num_format(f.value, "#,##0.0");

    // Runs apart from c once a column is hidden: with grid column 1 hidden, grid column 2 goes to
    // sheet column 1 and no gap is left.
    lxw_col_t col = 0;
    for (int c = 0; c < kLogColumnCount; ++c) {
        if (!table.columnVisible(c)) {
            continue;
        }
        worksheet_write_string(sheet, 0, col, table.header(c, lang).c_str(), f.header);
        worksheet_set_column(sheet, col, col, c == static_cast<int>(LogColumn::Date) ? 17 : 14,
                             nullptr);
        for (int row = 0; row < table.rowCount(); ++row) {
            writeCell(sheet, static_cast<lxw_row_t>(row + 1), col, table, row,
                      static_cast<LogColumn>(c), f);
        }
        ++col;
    }
    // Keeps the caption row in sight while the log scrolls.
    worksheet_freeze_panes(sheet, 1, 0);
    // Frees the workbook on failure as well, so neither book nor sheet may be used from here on.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        *why = lxw_strerror(result);
        return false;
    }
    return true;
}

}  // namespace

bool saveLogXlsx(const LogTableModel& table, const std::filesystem::path& path, Language lang,
                 std::string* error) {
    return writeFileAtomically(
        path,
        [&](const std::filesystem::path& temp, std::string* why) {
            return writeWorkbook(table, temp, lang, why);
        },
        error);
}

}  // namespace nerim
