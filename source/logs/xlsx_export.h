// The measurement log saved as an Excel workbook: the header row and the visible columns of
// the grid in its current order, numbers as numbers and time stamps as dates.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "log_table.h"

namespace nerim {

// The name proposed in the save dialog; its title is the text of kLogXlsxTitleKey.
inline constexpr std::string_view kLogXlsxFileName = "log.xlsx";
inline constexpr std::string_view kLogXlsxTitleKey = "IDS_340";

// Replaces the file; on failure returns false and names the file in error.
bool saveLogXlsx(const LogTableModel& table, const std::filesystem::path& path, Language lang,
                 std::string* error);

}  // namespace nerim
