// Event records from the module: any 64 bytes decode to some texts, in every language and
// for both models, and a translation's format text never reads a value that is not there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "logs/event_record.h"
#include "text/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nerim;
    EventRecord record;
    std::memcpy(record.bytes.data(), data, std::min(size, record.bytes.size()));
    const auto lang = static_cast<Language>(1 + (size > 8 ? data[8] % kLanguageCount : 0));
    static const EventNameTable names = EventNameTable::build(Language::English);
    for (DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        const DecodedEvent e = decodeEvent(record, names, model, lang);
        if (!e.named && !e.name.empty()) {
            __builtin_trap();
        }
    }
    if (size > record.bytes.size()) {
        const std::string format(reinterpret_cast<const char*>(data) + record.bytes.size(),
                                 size - record.bytes.size());
        formatText(format, {std::int64_t{data[0]}, double{-999.5}, std::string("x")}, lang);
    }
    return 0;
}
