/*
 * Mixes the key and then the IV into a 256-byte permutation, and XORs the data in place with bytes
 * drawn from it while it keeps changing. Empty data, key or IV leaves the data untouched.
 */
#include "vmpc.h"

#include <array>
#include <utility>

namespace nerim {

void vmpcCrypt(std::span<std::uint8_t> data, std::span<const std::uint8_t> key,
               std::span<const std::uint8_t> iv) {
    if (data.empty() || key.empty() || iv.empty()) {
        return;
    }
    std::array<std::uint8_t, 256> p{};
    for (int i = 0; i < 256; ++i) {
        p[i] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t s = 0;
    auto schedule = [&](std::span<const std::uint8_t> k) {
        // Three passes over p; s carries on from key to IV, so their order matters.
        for (int m = 0; m < 768; ++m) {
            const std::uint8_t n = static_cast<std::uint8_t>(m);
            s = p[static_cast<std::uint8_t>(s + p[n] + k[m % k.size()])];
            std::swap(p[n], p[s]);
        }
    };
    schedule(key);
    schedule(iv);
    std::uint8_t n = 0;
    for (std::uint8_t& byte : data) {
        s = p[static_cast<std::uint8_t>(s + p[n])];
        byte ^= p[static_cast<std::uint8_t>(p[p[s]] + 1)];
        std::swap(p[n], p[s]);
        ++n;
    }
}

}  // namespace nerim
