// A user's CSV file imported into the number grid: whatever it holds is either refused with
// a reason or gives rows the grid accepts, and those rows survive a save and a new import.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/number_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nerim;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const NumberCsvImport in = numberGridFromCsv("numbers.csv", text);
    if (!in.rows) {
        if (in.messageKey.empty() || in.detail.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        return 0;
    }
    if (in.rows->empty() || in.rows->size() > kMaxNumberRows) {
        __builtin_trap();
    }
    NumberGrid grid;
    grid.rows = *in.rows;
    const NumberCsvImport again = numberGridFromCsv("numbers.csv", numberGridToCsv(grid));
    if (!again.rows || *again.rows != *in.rows) {
        __builtin_trap();
    }
    // Into the stored list and back: the count matches the rows.
    NumberListBlock block{};
    SettingsStore store;
    const std::int32_t count = gridToNumberList(grid, block, store);
    if (count != static_cast<std::int32_t>(grid.rows.size())) {
        __builtin_trap();
    }
    if (numberListToGrid(block, count, store).rows.size() != grid.rows.size()) {
        __builtin_trap();
    }
    return 0;
}
