// A user's CSV file imported into the number grid, and the same bytes as the list lines of
// nerimctl numbers write: whatever they hold is either refused with a reason or gives
// entries that are stored whole and survive a save and a new import.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/number_list.h"

namespace {

int checkGridCsv(std::string_view text) {
    using namespace nerim;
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
    if (numberListToGrid(block, count, store).rows != grid.rows) {
        __builtin_trap();  // nothing was cut or changed on the way in
    }
    return 0;
}

void checkListLines(std::string_view text) {
    using namespace nerim;
    const NumberCsvImport in = numberListFromLines("numbers.txt", text);
    if (!in.rows) {
        if (in.messageKey.empty() || in.detail.empty()) {
            __builtin_trap();
        }
        return;
    }
    const NumberCsvImport again = numberListFromLines("numbers.txt", numberListLines(*in.rows));
    if (in.rows->size() > kMaxNumberRows || !again.rows || *again.rows != *in.rows) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkListLines(text);
    return checkGridCsv(text);
}
