// Log records from the module: every column of any 32 bytes formats, sorts and rounds
// without fault, whatever floats (NaN, infinities, subnormals) the record holds.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logs/log_record.h"
#include "logs/log_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nerim;
    LogList list = LogList::fromBytes(std::span(data, size),
                                      static_cast<std::int32_t>(size / LogRecord::kSize));
    for (std::size_t i = 0; i < list.records.size(); ++i) {
        for (int c = 0; c < kLogColumnCount; ++c) {
            const auto lang = static_cast<Language>(1 + (i + c) % kLanguageCount);
            if (logCellText(list.records[i], i, static_cast<LogColumn>(c), lang).empty()) {
                __builtin_trap();
            }
        }
    }
    LogTableModel model;
    model.setLogs(std::move(list));
    for (int c = 0; c < kLogColumnCount; ++c) {
        model.sort(c, c % 2 == 0);
    }
    return 0;
}
