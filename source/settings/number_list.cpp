/*
 * Converts the number list between its record block, the editable grid and two text forms: a CSV
 * file with a header and a number column, and plain name,phone,group lines. Block access goes
 * through loadEntry and storeEntry, text import through entriesFromRows, which applies the same
 * checks as the public fault functions. An import yields either the rows or a refusal with a
 * message key, an English detail and a TextFault for the UI. The service number is no part of the
 * block: it travels with the grid but is kept in the settings store.
 */
#include "number_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/cp1250.h"
#include "field_text.h"
#include "inputs.h"
#include "text/csv.h"

namespace nerim {
namespace {

// Copies only the bytes that lie inside the block, since the block may end within an entry; what
// is cut off reads as zero from e{}. The entry must start inside the block, or the subtraction
// would wrap around.
NumberListEntry loadEntry(const NumberListBlock& block, std::size_t i) {
    NumberListEntry e{};
    const std::size_t at = i * kNumberEntrySize;
    std::memcpy(&e, block.data() + at, std::min(kNumberEntrySize, block.size() - at));
    return e;
}

// Counterpart of loadEntry with the same limit: bytes of the entry beyond the end of the block are
// dropped.
void storeEntry(NumberListBlock& block, std::size_t i, const NumberListEntry& e) {
    const std::size_t at = i * kNumberEntrySize;
    std::memcpy(block.data() + at, &e, std::min(kNumberEntrySize, block.size() - at));
}

bool isGroupLetter(char c) {
    return c >= 'a' && c <= 'h';
}

// UI text keys of a text that is not UTF-8, holds a NUL, holds a separator.
using ListTextKeys = std::array<const char*, 3>;
// listTextFault picks these by index, so their order must match its checks: encoding, NUL,
// separator.
constexpr ListTextKeys kNameKeys = {"IDS_csv_name_encoding", "IDS_csv_name_nul",
                                    "IDS_csv_name_separator"};
constexpr ListTextKeys kPhoneKeys = {"IDS_csv_phone_encoding", "IDS_csv_phone_nul",
                                     "IDS_csv_phone_separator"};

// The English reason, and in fault its UI text key and values.
std::string listTextFault(std::string_view what, const ListTextKeys& keys, std::string_view text,
                          TextFault& fault) {
    // Comes first, so that the separator message below and the length and charset messages of the
    // callers quote only valid UTF-8.
    if (!isValidUtf8(text)) {
        fault = {keys[0], {}};
        return std::string(what) + " is not UTF-8 text (saved in another encoding?)";
    }
    if (text.find('\0') != std::string_view::npos) {
        fault = {keys[1], {}};
        return std::string(what) + " holds a NUL character, which would end it early";
    }
    if (text.find_first_of(",\r\n") != std::string_view::npos) {
        fault = {keys[2], {std::string(text)}};
        return std::string(what) + " \"" + std::string(text) +
               "\" holds a comma or a line break, which the module's list cannot carry";
    }
    // An empty reason means no fault, here and in the functions built on this one; fault is then
    // left as it was.
    return {};
}

std::string nameFault(std::string_view name, TextFault& fault) {
    if (std::string why = listTextFault("name", kNameKeys, name, fault); !why.empty()) {
        return why;
    }
    // The limit counts bytes, not characters: "Łódź" has four characters but takes 7 bytes. A name
    // of exactly the limit passes.
    if (name.size() > kNumberNameBytes) {
        fault = {
            "IDS_csv_name_length",
            {std::string(name), std::to_string(name.size()), std::to_string(kNumberNameBytes)}};
        return "name \"" + std::string(name) + "\" has " + std::to_string(name.size()) +
               " bytes of UTF-8, the list keeps at most " + std::to_string(kNumberNameBytes);
    }
    return {};
}

std::string phoneFault(std::string_view phone, TextFault& fault) {
    if (std::string why = listTextFault("phone number", kPhoneKeys, phone, fault); !why.empty()) {
        return why;
    }
    // Converts there and back: a character that Windows-1250 lacks cannot survive the trip, so the
    // texts differ.
    if (cp1250ToUtf8(utf8ToCp1250(phone)) != phone) {
        fault = {"IDS_csv_phone_charset", {std::string(phone)}};
        return "phone number \"" + std::string(phone) +
               "\" holds characters Windows-1250 cannot store";
    }
    // Phones are counted in characters, unlike names. Windows-1250 stores one byte for each
    // character, so this is also the stored length.
    if (utf8Length(phone) > kNumberPhoneChars) {
        const std::string chars = std::to_string(utf8Length(phone));
        fault = {"IDS_csv_phone_length",
                 {std::string(phone), chars, std::to_string(kNumberPhoneChars)}};
        return "phone number \"" + std::string(phone) + "\" has " + chars +
               " characters, the list keeps at most " + std::to_string(kNumberPhoneChars);
    }
    return {};
}

// A refusal of the file's contents: key IDS_112, its line first among the fault's values.
NumberCsvImport refusedLine(std::string_view fileName, std::size_t line, const std::string& why,
                            TextFault fault) {
    NumberCsvImport result;
    result.messageKey = kFileTypeErrorKey;
    result.detail = std::string(fileName) + ", line " + std::to_string(line) + ": " + why;
    fault.args.insert(fault.args.begin(), std::to_string(line));
    result.fault = std::move(fault);
    return result;
}

// ".csv" in any case, anywhere in the name.
bool csvFileName(std::string_view fileName) {
    std::string lower(fileName);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".csv") != std::string::npos;
}

// Unlike refusedLine this names no line, since the contents have not been looked at.
NumberCsvImport notCsv(std::string_view fileName) {
    NumberCsvImport result;
    result.messageKey = kFileTypeErrorKey;
    result.detail = std::string(fileName) + ": not a .csv file";
    result.fault = {"IDS_csv_not_csv", {}};
    return result;
}

}  // namespace

// The two texts of one record use different encodings; the result holds both as UTF-8. The group
// byte is passed on without a check.
NumberEntry numberEntry(const NumberListEntry& entry) {
    return {getText(entry.name, TextEncoding::Utf8), getText(entry.phone, TextEncoding::Cp1250),
            entry.group[0]};
}

// Expects texts that passed numberNameFault and numberPhoneFault; the limits given here are the
// same ones those check.
void setNumberEntry(NumberListEntry& entry, const NumberEntry& plain) {
    setText(entry.name, plain.name, TextEncoding::Utf8, kNumberNameBytes);
    setText(entry.phone, plain.phone, TextEncoding::Cp1250, kNumberPhoneChars);
    entry.group[0] = plain.group;
}

NumberEntry numberEntry(const NumberListBlock& block, std::size_t i) {
    return numberEntry(loadEntry(block, i));
}

void setNumberEntry(NumberListBlock& block, std::size_t i, const NumberEntry& entry) {
    // Loading the old record first keeps whatever bytes of it NumberEntry has no place for.
    NumberListEntry e = loadEntry(block, i);
    setNumberEntry(e, entry);
    storeEntry(block, i, e);
}

// Returns the full capacity, used or not: the number of used entries is not taken from the block.
std::vector<NumberListEntry> numberListEntries(const NumberListBlock& block) {
    std::vector<NumberListEntry> entries(kNumberListCapacity);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i] = loadEntry(block, i);
    }
    return entries;
}

// Entries beyond the capacity are ignored; with fewer entries the later slots keep their contents.
void setNumberListEntries(NumberListBlock& block, std::span<const NumberListEntry> entries) {
    for (std::size_t i = 0; i < std::min(entries.size(), kNumberListCapacity); ++i) {
        storeEntry(block, i, entries[i]);
    }
}

// Describes one entry and repeats it from offset 0 in steps of kNumberEntrySize. loadEntry and
// storeEntry compute the same offsets, so the two must change together.
Layout numberListLayout() {
    Layout entry;
    entry.add(NERIM_MEMBER(NumberListEntry, name)).utf8().chars(kNumberNameBytes);
    entry.add(NERIM_MEMBER(NumberListEntry, phone)).chars(kNumberPhoneChars);
    entry.add(NERIM_MEMBER(NumberListEntry, group));
    Layout l;
    l.repeat("entries", 0, kNumberListCapacity, kNumberEntrySize, std::move(entry));
    return l;
}

// The service number is the phone of the first user in the users section.
std::string serviceNumber(const SettingsStore& store) {
    return store.get<UsersSection>().users[0].phoneUtf8();
}

void setServiceNumber(SettingsStore& store, std::string_view utf8) {
    // Works on a copy of the section, so the change takes effect only with the set below; the
    // other users are written back as they were.
    auto users = store.get<UsersSection>();
    users.users[0].setPhone(utf8);
    store.set(users);
}

// Returns how many entries were written, cut to the capacity. Slots after that keep their old
// contents, so the caller has to keep the count along with the block.
std::int32_t gridToNumberList(const NumberGrid& grid, NumberListBlock& block,
                              SettingsStore& store) {
    const std::size_t count = std::min(grid.rows.size(), kNumberListCapacity);
    for (std::size_t i = 0; i < count; ++i) {
        setNumberEntry(block, i, grid.rows[i]);
    }
    setServiceNumber(store, grid.serviceNumber);
    return static_cast<std::int32_t>(count);
}

NumberGrid numberListToGrid(const NumberListBlock& block, std::int32_t count,
                            const SettingsStore& store) {
    // The count is signed and may come in as 0 or negative; clamping before the cast keeps it from
    // turning into a huge size. At least one row results, so 0 shows the first slot.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(count, 1, kMaxNumberCount));
    NumberGrid grid;
    grid.rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        grid.rows.push_back(numberEntry(block, i));
    }
    grid.serviceNumber = serviceNumber(store);
    return grid;
}

// Puts a new row below the given one: for row 2 it lands at index 3. It takes over the group of
// the row above and leaves the texts empty. False means that the grid is full or the row does not
// exist, and nothing has changed.
bool insertNumberRow(NumberGrid& grid, std::size_t row) {
    if (grid.rows.size() >= kMaxNumberRows || row >= grid.rows.size()) {
        return false;
    }
    NumberEntry fresh;
    fresh.group = grid.rows[row].group;
    grid.rows.insert(grid.rows.begin() + static_cast<std::ptrdiff_t>(row) + 1, fresh);
    return true;
}

void removeNumberRow(NumberGrid& grid, std::size_t row) {
    if (row >= grid.rows.size()) {
        return;
    }
    // The last remaining row is emptied instead of removed, so the grid keeps at least one row;
    // insertNumberRow needs one to start from.
    if (grid.rows.size() == 1) {
        grid.rows[0] = NumberEntry{};
        return;
    }
    grid.rows.erase(grid.rows.begin() + static_cast<std::ptrdiff_t>(row));
}

void clearNumberGrid(NumberGrid& grid) {
    grid.rows.assign(1, NumberEntry{});
}

// For callers that need just the English reason; empty means the name can be stored.
std::string numberNameFault(std::string_view name) {
    TextFault unused;
    return nameFault(name, unused);
}

std::string numberPhoneFault(std::string_view phone) {
    TextFault unused;
    return phoneFault(phone, unused);
}

// Numbers the rows from 1 in the first column. numberGridFromCsv passes over that column and the
// header, so changing either does not affect reading. The service number is not written.
std::string numberGridToCsv(const NumberGrid& grid, const std::array<std::string_view, 4>& header) {
    std::string out;
    appendCsvRow(out, {std::string(header[0]), std::string(header[1]), std::string(header[2]),
                       std::string(header[3])});
    for (std::size_t i = 0; i < grid.rows.size(); ++i) {
        const NumberEntry& r = grid.rows[i];
        appendCsvRow(out, {std::to_string(i + 1), r.name, r.phone, std::string(1, r.group)});
    }
    return out;
}

namespace {

// The entries of rows of name, phone and group cells from column `first` on, blank rows
// passed over; the refusal names the file and the row's line.
NumberCsvImport entriesFromRows(std::string_view fileName, std::span<const CsvRow> rows,
                                std::size_t first) {
    NumberCsvImport result;
    std::vector<NumberEntry> entries;
    for (const CsvRow& row : rows) {
        const auto& cells = row.fields;
        // Looks at all cells, including those before `first`. A grid row with just its number,
        // such as "5,,,", is therefore not blank and stays as an empty entry.
        if (std::all_of(cells.begin(), cells.end(),
                        [](const std::string& c) { return c.empty(); })) {
            continue;  // a blank line
        }
        // Tested after blank lines are passed over and before a row is added: exactly
        // kMaxNumberRows entries are accepted, even with blank lines behind them.
        if (entries.size() == kMaxNumberRows) {
            result.messageKey = kCsvTooManyRowsKey;
            result.detail = std::string(fileName) + " holds more than " +
                            std::to_string(kMaxNumberRows) + " numbers; the list takes at most " +
                            std::to_string(kMaxNumberRows);
            result.fault = {"IDS_csv_rows_more",
                            {std::to_string(row.line), std::to_string(kMaxNumberRows)}};
            return result;
        }
        // A row that is too short reads as if its missing cells were empty; cells after the group
        // are not looked at.
        auto cellAt = [&](std::size_t c) {
            return first + c < cells.size() ? cells[first + c] : std::string();
        };
        const std::string group = cellAt(2);
        TextFault fault;
        std::string why = nameFault(cellAt(0), fault);
        // Each check runs only while why is empty, so why and fault describe the same, first
        // problem.
        if (why.empty()) {
            why = phoneFault(cellAt(1), fault);
        }
        if (why.empty() && !group.empty() && (group.size() != 1 || !isGroupLetter(group[0]))) {
            why = "group \"" + group + "\" is not a letter a..h";
            fault = {"IDS_csv_group", {group}};
        }
        if (!why.empty()) {
            // One bad row refuses the whole file; the entries gathered so far are dropped.
            return refusedLine(fileName, row.line, why, std::move(fault));
        }
        // An empty group cell means group a.
        entries.push_back({cellAt(0), cellAt(1), group.empty() ? 'a' : group[0]});
    }
    result.rows = std::move(entries);
    return result;
}

}  // namespace

NumberCsvImport numberGridFromCsv(std::string_view fileName, std::string_view content) {
    NumberCsvImport result;
    if (!csvFileName(fileName)) {
        return notCsv(fileName);
    }
    std::string why;
    // On failure why continues the detail after the file name, and the fault goes straight into
    // result.
    auto table = parseCsv(content, &why, &result.fault);
    if (!table) {
        result.messageKey = kFileTypeErrorKey;
        result.detail = std::string(fileName) + ", " + why;
        return result;
    }
    // The header row and the "Nr" column are the grid's own.
    const std::span<const CsvRow> rows(*table);
    // The min covers an empty table, where skipping one row would step outside the span.
    result = entriesFromRows(fileName, rows.subspan(std::min<std::size_t>(1, rows.size())), 1);
    // A file without entries gives one empty row, as clearNumberGrid does, so the grid is not left
    // without rows.
    if (result.rows && result.rows->empty()) {
        result.rows->emplace_back();
    }
    return result;
}

NumberCsvImport numberListFromLines(std::string_view fileName, std::string_view content) {
    // Removed before the comment scan, which would otherwise not see a '#' at the start of the
    // first line.
    if (content.starts_with(kUtf8ByteOrderMark)) {
        content.remove_prefix(kUtf8ByteOrderMark.size());
    }
    // Comment lines become blank lines, so that the lines keep their numbers.
    std::string text(content);
    // Tells whether the scan is inside a quoted field, where a '#' after a line break is data. A
    // doubled quote flips it twice and so changes nothing.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool lineStart = i == 0 || text[i - 1] == '\n';
        if (lineStart && !quoted && text[i] == '#') {
            text.erase(i, text.find('\n', i) - i);
            // The comment was the last line and had no line break, so nothing is left at i.
            if (i == text.size()) {
                break;
            }
        }
        quoted ^= text[i] == '"';
    }
    NumberCsvImport result;
    std::string why;
    const auto table = parseCsv(text, &why, &result.fault);
    if (!table) {
        result.messageKey = kFileTypeErrorKey;
        result.detail = std::string(fileName) + ", " + why;
        return result;
    }
    // entriesFromRows tolerates missing and surplus cells, so the exact count is enforced here.
    // This pass covers the whole table first: a wrong count on a late line is reported before a
    // bad name on an early one.
    for (const CsvRow& row : *table) {
        const bool blank = std::all_of(row.fields.begin(), row.fields.end(),
                                       [](const std::string& f) { return f.empty(); });
        if (!blank && row.fields.size() != 3) {
            const std::string found = std::to_string(row.fields.size());
            return refusedLine(fileName, row.line,
                               "expected name,phone,group, found " + found + " fields",
                               {"IDS_csv_fields", {found}});
        }
    }
    // Columns start at 0, as these lines have no number column. Unlike numberGridFromCsv, a text
    // without entries gives an empty list.
    return entriesFromRows(fileName, *table, 0);
}

// Writes the form numberListFromLines reads, without header or row numbers.
std::string numberListLines(std::span<const NumberEntry> entries) {
    std::string out;
    for (const NumberEntry& e : entries) {
        std::string name = csvField(e.name);
        // Unquoted, such a name would read back as a comment or lose its first character.
        if (name.starts_with('#') || name.starts_with(kUtf8ByteOrderMark)) {
            name = '"' + name + '"';
        }
        out += name + ',' + csvField(e.phone) + ',' + e.group + '\n';
    }
    return out;
}

// The detail of a refusal carries the path as given.
NumberCsvImport importNumberCsv(const std::filesystem::path& file) {
    const std::string name = file.string();
    // The name is judged before the file is opened: a refused type is never read.
    if (!csvFileName(name)) {
        return notCsv(name);
    }
    // Binary mode hands the bytes to the parser as they are, without translating line ends.
    std::ifstream in(file, std::ios::binary);
    std::string content(std::istreambuf_iterator<char>(in), {});
    // A file that could not be opened has failbit set without eofbit and is refused here; an empty
    // file goes on to the parser.
    if (!in.good() && !in.eof()) {
        NumberCsvImport result;
        result.messageKey = "IDS_229";
        result.detail = name + ": " + std::strerror(errno);
        result.fault = {"IDS_file_unreadable_because", {std::strerror(errno)}};
        return result;
    }
    return numberGridFromCsv(name, content);
}

}  // namespace nerim
