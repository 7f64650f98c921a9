/*
 * Checks vmpcCrypt against a published key stream, then that one in-place call both enciphers and
 * deciphers, and that empty data is accepted.
 */
#include "common/vmpc.h"

#include <gtest/gtest.h>

#include <vector>

namespace nerim {
namespace {

std::vector<std::uint8_t> hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    // Two digits make one byte, so "0102" gives 1 and 2; an odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// The published VMPC (VMPC-KSA) test vector: key stream bytes at four positions.
TEST(VmpcCrypt, PublishedTestVector) {
    const auto key = hex("9661410AB797D8A9EB767C21172DF6C7");
    const auto iv = hex("4B5C2F003E67F39557A8D26F3DA2B155");
    // Enciphering zeros leaves the key stream itself in the buffer, which is just long enough for
    // the last four bytes checked, 102396 to 102399.
    std::vector<std::uint8_t> stream(102400, 0);
    vmpcCrypt(stream, key, iv);
    struct Expect {
        std::size_t at;
        std::uint8_t bytes[4];
    };
    const Expect expected[] = {
        {0, {0xA8, 0x24, 0x79, 0xF5}},
        {252, {0xB8, 0xFC, 0x66, 0xA4}},
        {1020, {0xE0, 0x56, 0x40, 0xA5}},
        {102396, {0x81, 0xCA, 0x49, 0x9A}},
    };
    for (const auto& e : expected) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(stream[e.at + k], e.bytes[k]) << "position " << e.at + k;
        }
    }
}

TEST(VmpcCrypt, SameCallDeciphersAndRestartsEachTime) {
    const auto key = hex("00112233445566778899AABBCCDDEEFF");
    const auto iv = hex("0102030405060708");
    const std::vector<std::uint8_t> plain = {'N', 'e', 'r', 'i', 'm', 0, 1, 2, 255};
    auto data = plain;
    vmpcCrypt(data, key, iv);
    // Without this check a cipher that changed nothing would pass the round trip below.
    EXPECT_NE(data, plain);
    auto again = plain;
    vmpcCrypt(again, key, iv);
    EXPECT_EQ(again, data);  // no state carried between calls
    // The second pass restores the text because it applies the same key stream from its beginning.
    vmpcCrypt(data, key, iv);
    EXPECT_EQ(data, plain);
}

TEST(VmpcCrypt, EmptyDataStaysEmpty) {
    std::vector<std::uint8_t> none;
    vmpcCrypt(none, hex("01"), hex("02"));
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace nerim
