// The VMPC stream cipher with VMPC key scheduling. Enciphering and deciphering are the
// same operation; every call starts afresh from the key and the IV.
#pragma once

#include <cstdint>
#include <span>

namespace nerim {

// Key and IV may be 1..64 bytes long (the programs use 16 and 8).
void vmpcCrypt(std::span<std::uint8_t> data, std::span<const std::uint8_t> key,
               std::span<const std::uint8_t> iv);

}  // namespace nerim
