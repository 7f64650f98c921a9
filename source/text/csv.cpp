/*
 * Writes fields as CSV text and parses such text back into rows. parseCsv walks the bytes once,
 * with quoted deciding whether commas and line ends separate or belong to the field. A row closes
 * at an unquoted line end or at the end of the text, and the first syntax error ends the parse
 * with its line number.
 */
#include "csv.h"

namespace nerim {
namespace {

// The length of the line end at i (CR LF, LF or CR), 0 when there is none.
std::size_t lineEndAt(std::string_view text, std::size_t i) {
    if (text[i] == '\n') {
        return 1;
    }
    if (text[i] == '\r') {
        // CR LF counts as one end, otherwise it would close a second, empty row.
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    }
    return 0;
}

}  // namespace

std::string csvField(std::string_view field) {
    // Only these characters force quotes; a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(field);
    }
    std::string out = "\"";
    for (const char c : field) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

void appendCsvRow(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += csvField(fields[i]);
    }
    out += "\r\n";
}

std::optional<std::vector<CsvRow>> parseCsv(std::string_view text, std::string* error,
                                            TextFault* fault) {
    if (text.starts_with(kUtf8ByteOrderMark)) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    std::vector<CsvRow> rows;
    // Holds the line on which the row starts, which differs from the row's index once quoted
    // fields span lines.
    CsvRow row{1, {}};
    std::string field;
    std::size_t line = 1;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the current field began with a quote
    bool rowStarted = false;
    const auto fail = [&](std::size_t at, const char* what, const char* key) {
        return refuse(error, "line " + std::to_string(at) + ": " + what, fault,
                      {key, {std::to_string(at)}});
    };
    const auto endField = [&] {
        row.fields.push_back(std::move(field));
        field.clear();
        wasQuoted = false;
    };
    std::size_t quoteLine = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (const std::size_t end = lineEndAt(text, i); end > 0) {
            // Inside quotes the line end is data and is kept as found; outside, zero characters
            // are added.
            field.append(text.substr(i, quoted ? end : 0));
            i += end - 1;
            // Counted inside quotes too, so reported numbers match the lines of the file.
            ++line;
            if (!quoted) {
                // A blank line therefore yields a row with one empty field.
                endField();
                rows.push_back(std::move(row));
                row = {line, {}};
                rowStarted = false;
            }
        } else if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                // A doubled quote stands for one; the extra step keeps the second from closing the
                // field.
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            if (!field.empty() || wasQuoted) {
                return fail(line, "a quote inside an unquoted field", "IDS_csv_quote_inside");
            }
            // rowStarted is set here so that a final "" without a line end still counts as a row.
            quoted = wasQuoted = rowStarted = true;
            quoteLine = line;
        } else if (c == ',') {
            endField();
            // After "a," at the end of the text, this makes the closing step add the empty second
            // field.
            rowStarted = true;
        } else if (wasQuoted) {
            return fail(line, "text after a closing quote", "IDS_csv_text_after_quote");
        } else {
            field += c;
            rowStarted = true;
        }
    }
    if (quoted) {
        // Names the line of the opening quote, since by now line has run on to the end of the
        // text.
        return fail(quoteLine, "a quoted field is not closed", "IDS_csv_quote_open");
    }
    // Adds a last row that has no line end; text that ends in one gets no extra row.
    if (rowStarted) {
        endField();
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace nerim
