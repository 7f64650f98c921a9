// The Quadrim number list: up to 1000 named phone numbers in groups "a".."h", the service
// number kept in user 1's phone field, the grid that edits them and its CSV files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fields.h"
#include "le_types.h"
#include "settings_store.h"
#include "text/text_fault.h"

namespace nerim {

inline constexpr std::size_t kNumberListCapacity = 1000;
inline constexpr std::size_t kNumberEntrySize = 64;
// The grid holds a header row and at most 999 entry rows.
inline constexpr std::size_t kMaxNumberRows = 999;
inline constexpr std::size_t kNumberNameBytes = 20;
// What the module's list text may carry of a name.
inline constexpr std::size_t kNumberNameChars = 30;
inline constexpr std::size_t kNumberPhoneChars = 16;
inline constexpr std::size_t kServiceNumberChars = 15;  // the edit field's limit
inline constexpr std::string_view kServiceNumberPreset = "+48";

// The list as the settings file stores it.
inline constexpr std::size_t kNumberListBlockSize = 63996;
using NumberListBlock = std::array<std::uint8_t, kNumberListBlockSize>;
inline constexpr std::int32_t kMaxNumberCount = 1000;

// One entry as it lies in the list (the file block stores the first 63996 bytes of the
// 1000 entries, so the last entry lacks 4 of its unused bytes).
struct NumberListEntry {
    TextField<31> name;   // UTF-8, at most 20 bytes
    TextField<17> phone;  // CP1250, at most 16 characters
    TextField<1> group;   // 'a'..'h'
    Unused<15> unused49;
    bool operator==(const NumberListEntry&) const = default;
};
static_assert(sizeof(NumberListEntry) == kNumberEntrySize);
static_assert(offsetof(NumberListEntry, phone) == 31);
static_assert(offsetof(NumberListEntry, group) == 48);
static_assert(kNumberListBlockSize == kNumberListCapacity * kNumberEntrySize - 4);

// An entry in plain form (UTF-8 texts), for the grid and the module's number-list text.
struct NumberEntry {
    std::string name;
    std::string phone;
    char group = 'a';
    bool operator==(const NumberEntry&) const = default;
};

// An entry with its texts decoded, group as stored.
NumberEntry numberEntry(const NumberListEntry& entry);
// Name cut to 20 bytes of UTF-8 at a character boundary, phone converted to CP1250 and
// cut to 16 (NUL only when shorter), group letter; the unused bytes keep their values.
void setNumberEntry(NumberListEntry& entry, const NumberEntry& plain);

// Entry i < 1000 of the block, and its change, as above.
NumberEntry numberEntry(const NumberListBlock& block, std::size_t i);
void setNumberEntry(NumberListBlock& block, std::size_t i, const NumberEntry& entry);

// The block as the 1000 whole entries the module exchanges (the last one's missing bytes
// zero), and back.
std::vector<NumberListEntry> numberListEntries(const NumberListBlock& block);
void setNumberListEntries(NumberListBlock& block, std::span<const NumberListEntry> entries);

// Field description of the block, for the JSON export.
Layout numberListLayout();

// The service number in user 1's phone field (16 bytes, CP1250, NUL only when shorter).
std::string serviceNumber(const SettingsStore& store);
void setServiceNumber(SettingsStore& store, std::string_view utf8);

// The number grid without its header row: entry rows in order, and the service field.
struct NumberGrid {
    std::vector<NumberEntry> rows;
    std::string serviceNumber;
};

// Rows 1..count of the grid into entries 0..count-1 (count = the entry rows, at most 1000)
// and the service number into the store; returns the number count to keep with the list.
std::int32_t gridToNumberList(const NumberGrid& grid, NumberListBlock& block, SettingsStore& store);
// max(count, 1) entry rows from entries 0.. (count clamped to 0..1000) and the service
// number from the store.
NumberGrid numberListToGrid(const NumberListBlock& block, std::int32_t count,
                            const SettingsStore& store);

// The grid's editing rules. "+": an empty row below `row` with its group; false when the
// grid is full. "-": removes the row, or empties the last one (group "a").
bool insertNumberRow(NumberGrid& grid, std::size_t row);
void removeNumberRow(NumberGrid& grid, std::size_t row);
// "Delete all numbers": one empty row with group "a".
void clearNumberGrid(NumberGrid& grid);
// Why a name or a phone number cannot go into an entry as it is; "" when it fits. A name
// is at most 20 bytes of UTF-8, a phone number at most 16 characters that Windows-1250
// holds; neither may hold a comma or a line break, which separate the fields and entries
// of the module's list text.
std::string numberNameFault(std::string_view name);
std::string numberPhoneFault(std::string_view phone);

// CSV of the grid: a header row, then "Nr", name, phone, group per entry row (RFC 4180:
// comma separated, CR LF line ends, fields with a comma, quote or line break quoted).
inline constexpr std::array<std::string_view, 4> kNumberCsvHeader = {"Nr", "Nazwa", "Numer tel.",
                                                                     "Grupa"};
std::string numberGridToCsv(const NumberGrid& grid,
                            const std::array<std::string_view, 4>& header = kNumberCsvHeader);

struct NumberCsvImport {
    std::optional<std::vector<NumberEntry>> rows;  // set on success
    std::string messageKey;                        // UI text key of the refusal
    std::string detail;  // what was wrong, naming the file, the line or the value
    TextFault fault;     // the same but the file, for the window to word
};
// Key of the refusal of a file with more than 999 entry rows.
inline constexpr std::string_view kCsvTooManyRowsKey = "IDS_C3_csv_rows";
inline constexpr std::string_view kFileTypeErrorKey = "IDS_112";
// The import of a chosen file: its name must contain ".csv"; the header row is skipped; a
// name or phone number that does not fit its field, a group outside "a".."h" or more than
// 999 entry rows refuse the whole file, naming the line. An empty file gives one empty row.
NumberCsvImport numberGridFromCsv(std::string_view fileName, std::string_view content);
// The import of a file on disk: the same rules, and a file that cannot be read is refused
// with IDS_229 and the reason.
NumberCsvImport importNumberCsv(const std::filesystem::path& file);

// A number list as plain text lines "name,phone,group" (CSV quoting; an empty group is "a";
// lines starting with "#" are comments), at most 999 entries, checked like the CSV import.
// The refusal's detail names the file and the line.
NumberCsvImport numberListFromLines(std::string_view fileName, std::string_view content);
// The lines numberListFromLines reads, one per entry.
std::string numberListLines(std::span<const NumberEntry> entries);

}  // namespace nerim
