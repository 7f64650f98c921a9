// The Quadrim number list as the module exchanges it: lines "nr,name,phone,group\n",
// sent in messages of about 4000 bytes and ended by the line "1001,,,a" and a NUL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "commands.h"
#include "settings/number_list.h"

namespace nerim {

// Reading collects the chunks in a buffer of this size.
inline constexpr std::size_t kNumberCollectionSize = 60000;
inline constexpr std::size_t kNumberChunkCapacity = 4096;
inline constexpr std::size_t kNumberChunkThreshold = 4000;

// The messages that carry entries 0..count-1.
std::vector<std::vector<std::uint8_t>> numberListMessages(std::span<const NumberListEntry> entries,
                                                          std::size_t count);

// Parses the collected text (up to its first NUL) into entries 0, 1, ... in line order;
// returns the number of lines taken. Entries after the point where parsing stopped keep
// their contents.
std::size_t parseNumberListText(std::span<const std::uint8_t> text,
                                std::span<NumberListEntry> entries);

// The service number as the number list carries it (CP1250, NUL-padded), from and to the
// store.
std::array<std::uint8_t, kServiceNumberField> serviceNumberField(const SettingsStore& store);
void setServiceNumberField(SettingsStore& store,
                           std::span<const std::uint8_t, kServiceNumberField> field);

}  // namespace nerim
