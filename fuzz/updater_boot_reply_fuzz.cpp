// The bootloader reply parser on arbitrary bytes, fed in 64-byte reports as from the device.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "updater/boot_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nerim::updater::ReplyParser parser;
    for (std::size_t at = 0; at < size; at += 64) {
        if (parser.feed(std::span(data + at, std::min<std::size_t>(64, size - at)))) {
            const auto payload = parser.payload();
            if (payload.empty()) {
                __builtin_trap();  // a complete frame holds at least its command
            }
            parser.reset();
        }
    }
    return 0;
}
