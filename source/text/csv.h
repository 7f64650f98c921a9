// Comma-separated text as spreadsheet programs exchange it (RFC 4180): written with CR LF
// line ends and quotes only where a field needs them; read from any of the usual variants.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_fault.h"

namespace nerim {

// Written first by exports, so that spreadsheet programs read the text as UTF-8.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The field as written: quoted, with its quotes doubled, when it holds a comma, a quote or a
// line break; else as it is.
std::string csvField(std::string_view field);
// The fields joined by commas, then CR LF.
void appendCsvRow(std::string& out, const std::vector<std::string>& fields);

struct CsvRow {
    std::size_t line = 0;  // where the row begins, counting from 1
    std::vector<std::string> fields;
};

// Rows of fields. A UTF-8 byte order mark is skipped; lines end with CR LF, LF or CR; a quoted
// field may hold commas, doubled quotes and line breaks. An empty line is a row of one empty
// field. nullopt with "line N: ..." in error on an unclosed quote or a quote out of place,
// and in fault its UI text key with the line.
std::optional<std::vector<CsvRow>> parseCsv(std::string_view text, std::string* error,
                                            TextFault* fault = nullptr);

}  // namespace nerim
