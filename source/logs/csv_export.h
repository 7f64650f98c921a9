// The events grid saved as CSV: RFC 4180, UTF-8 with a byte order mark so that spreadsheet
// programs read Polish letters right, the header row, then the rows as shown.
#pragma once

#include <filesystem>
#include <string>

#include "table_model.h"

namespace nerim {

// The proposed file name is the text of this key ("events.csv", Polish "zdarzenia.csv").
inline constexpr std::string_view kEventsCsvNameKey = "IDS_707";

// The file's bytes: visible columns only; an empty table still gets one empty row, as the
// grid always shows one.
std::string tableCsv(const TableModel& table, Language lang);
// Replaces the file; on failure returns false and names the file in error.
bool saveTableCsv(const TableModel& table, const std::filesystem::path& path, Language lang,
                  std::string* error);

}  // namespace nerim
