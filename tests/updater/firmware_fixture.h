// A firmware file as the maker's tools make one: objcopy's Intel HEX of a binary at
// 0x1D000000, a boot-flash record at 0x1FC00000, then the version, product and CRC lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace nerim::updater::test {

struct Firmware {
    std::vector<std::uint8_t> binary;
    std::string path;
    std::uint16_t crc = 0;  // what the programmed flash must give
};

// crcOverride: the "=" line to write instead of the right one.
Firmware makeFirmware(const TempDir& dir, std::size_t size, int product = 5,
                      std::optional<std::uint16_t> crcOverride = std::nullopt);

}  // namespace nerim::updater::test
