// Little-endian readers and writers over byte spans, for every fixed-layout record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nerim {

// The span does not check indexes: at + 1 must lie inside it. Bytes 34 12 read as 0x1234.
inline std::uint16_t readLe16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t readLe32(std::span<const std::uint8_t> b, std::size_t at) {
    // Widening before the shift keeps the arithmetic unsigned; a top byte of 0x80 or more would
    // otherwise reach the sign bit of an int.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::int16_t readLeI16(std::span<const std::uint8_t> b, std::size_t at) {
    // Keeps the bit pattern, so FF FF reads as -1.
    return static_cast<std::int16_t>(readLe16(b, at));
}

inline std::int32_t readLeI32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(readLe32(b, at));
}

inline void writeLe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void writeLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace nerim
