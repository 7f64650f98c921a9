// The relay frame that carries one module message through the relay service: "S", length,
// the message scrambled with the transmission key, CRC; the receiver asks with "C".
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/clock.h"
#include "link/byte_transport.h"
#include "link/link_state.h"
#include "link/link_timeouts.h"

namespace nerim {

struct RelayKey {
    std::array<std::uint8_t, 16> key{};  // the first 16 bytes of the TransmissionKey
    std::array<std::uint8_t, 8> iv{};    // the fixed IV of the settings files
};

// Polls passed to each byte read; the relay transport bounds every read by its own time-out.
inline constexpr int kRelayReadPolls = 4000;

enum RelayError : int {
    kRelayNoStart = -1,  // sending: no "C"; receiving: no length after the "S"
    kRelayBadData = -2,  // receiving: too many failed reads, or a CRC mismatch
    kRelayNoFrame = -3,  // receiving: no "S"
    kRelayOverdue = -4,  // the message's deadline passed, or a stop was requested
    kRelayTooLong = -5,  // receiving: a length above the capacity
};

// Returns the length, or kRelayNoStart or kRelayOverdue.
int relaySend(ByteTransport& io, LinkState& state, Clock& clock,
              std::span<const std::uint8_t> message, const RelayKey& key, const Deadline& deadline);
// Stores at most buffer.size() bytes; returns the length or a RelayError.
int relayReceive(ByteTransport& io, LinkState& state, std::span<std::uint8_t> buffer,
                 const RelayKey& key, const Deadline& deadline);

}  // namespace nerim
