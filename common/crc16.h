// CRC-16/XMODEM: polynomial 0x1021, initial value 0, no reflection, no final XOR.
// Used by the settings image, the block transport, the relay frame and the updater.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nerim {

std::uint16_t crc16Xmodem(std::span<const std::uint8_t> data, std::uint16_t crc = 0);

inline std::uint16_t crc16Xmodem(const std::uint8_t* data, std::size_t length) {
    return crc16Xmodem(std::span<const std::uint8_t>(data, length));
}

}  // namespace nerim
