/*
 * Checks crc16Xmodem against known values and shows that a checksum can be computed in pieces,
 * with the CRC of the earlier bytes as the start value.
 */
#include "common/crc16.h"

#include <gtest/gtest.h>

#include <string_view>

namespace nerim {
namespace {

std::uint16_t crcOf(std::string_view text) {
    return crc16Xmodem(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(Crc16Xmodem, KnownValues) {
    struct Case {
        std::string_view input;
        std::uint16_t crc;
    };
    // The zero byte needs an explicit length, since a view made from the bare literal would be
    // empty.
    const Case cases[] = {
        {"123456789", 0x31C3},  // the published check value
        {"", 0x0000},
        {"A", 0x58E5},
        {std::string_view("\0", 1), 0x0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crcOf(c.input), c.crc) << c.input;
    }
}

TEST(Crc16Xmodem, ContinuesAcrossChunks) {
    const std::string_view all = "123456789";
    const auto first = crcOf(all.substr(0, 4));
    const auto rest = all.substr(4);
    EXPECT_EQ(crc16Xmodem({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()}, first),
              0x31C3);
}

}  // namespace
}  // namespace nerim
