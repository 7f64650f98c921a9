// Byte-exact building blocks of the section records: little-endian integers and fixed
// text fields that have alignment 1, so a record struct has no padding and its offsets
// are the wire offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nerim {

template <class T>
struct Le {
    static_assert(std::is_integral_v<T>);
    std::array<std::uint8_t, sizeof(T)> b{};

    constexpr operator T() const {
        std::make_unsigned_t<T> v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            v = static_cast<std::make_unsigned_t<T>>(
                v | (static_cast<std::make_unsigned_t<T>>(b[i]) << (8 * i)));
        }
        return static_cast<T>(v);
    }
    constexpr Le& operator=(T value) {
        const auto v = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
        return *this;
    }
};

using LeU16 = Le<std::uint16_t>;
using LeU32 = Le<std::uint32_t>;
using LeI16 = Le<std::int16_t>;
using LeI32 = Le<std::int32_t>;

// A fixed text field as it lies in a record; the encoding is the field description's.
template <std::size_t N>
using TextField = std::array<char, N>;
// Bytes the program does not interpret; carried as they are.
template <std::size_t N>
using Unused = std::array<std::uint8_t, N>;

static_assert(sizeof(LeU32) == 4 && alignof(LeU32) == 1);

}  // namespace nerim
