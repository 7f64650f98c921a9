// The number-list text as the module sends it, parsed into the 1000 entries.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/number_list_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<nerim::NumberListEntry> entries(nerim::kNumberListCapacity);
    const std::size_t lines = nerim::parseNumberListText(std::span(data, size), entries);
    if (lines > nerim::kNumberListCapacity) {
        __builtin_trap();
    }
    // Whatever was parsed goes out again as messages.
    nerim::numberListMessages(entries, lines);
    return 0;
}
