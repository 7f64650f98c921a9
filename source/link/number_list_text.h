// The Quadrim number list as the module exchanges it: lines "nr,name,phone,group\n",
// sent in messages of about 4000 bytes and ended by the line "1001,,,a" and a NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nerim {

// Entry layout: name (31 bytes), phone (17), group letter, 15 unused.
inline constexpr std::size_t kNumberEntrySize = 64;
inline constexpr std::size_t kNumberEntryCount = 1000;
inline constexpr std::size_t kNumberNameOffset = 0;
inline constexpr std::size_t kNumberNameField = 31;
inline constexpr std::size_t kNumberPhoneOffset = 31;
inline constexpr std::size_t kNumberPhoneField = 17;
inline constexpr std::size_t kNumberGroupOffset = 48;
// Reading collects the chunks in a buffer of this size.
inline constexpr std::size_t kNumberCollectionSize = 60000;
inline constexpr std::size_t kNumberChunkCapacity = 4096;
inline constexpr std::size_t kNumberChunkThreshold = 4000;

// The messages that carry entries 0..count-1 (entries holds whole 64-byte records).
std::vector<std::vector<std::uint8_t>> numberListMessages(std::span<const std::uint8_t> entries,
                                                          std::size_t count);

// Parses the collected text (up to its first NUL) into entries 0, 1, ... in line order;
// returns the number of lines taken. Entries after the point where parsing stopped keep
// their contents.
std::size_t parseNumberListText(std::span<const std::uint8_t> text,
                                std::span<std::uint8_t> entries);

}  // namespace nerim
