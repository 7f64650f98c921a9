// The block transfer that carries every message: 64-, 128- and 1024-byte blocks with a
// CRC (or checksum when the receiver asks for it), acknowledged one by one.
#pragma once

#include <cstdint>
#include <span>

#include "byte_transport.h"
#include "link_state.h"

namespace nerim {

// Results below 0.
enum BlockError : int {
    kBlockLinkLost = -1,     // link lost, or the peer cancelled
    kBlockNoStart = -2,      // no "C"/NAK from the receiver, or no header from the sender
    kBlockRepeats = -3,      // four repeated blocks in a row
    kBlockNotAccepted = -4,  // a block refused four times, or a byte could not be written;
                             // receiving: ten blocks in a row refused
    kBlockNoEndAck = -5,     // the end of transfer was not acknowledged
    kBlockOverdue = -6,      // the message's deadline passed, or a stop was requested
    kBlockTooLong = -7,      // more blocks than the receiving buffer can hold
};

inline constexpr int kStartPolls = 400;
inline constexpr int kBytePolls = 200;

// Sends one message; returns the bytes sent rounded up to whole blocks, or an error.
int xmodemSend(ByteTransport& io, LinkState& state, std::span<const std::uint8_t> data,
               const Deadline& deadline);
// Receives one message, storing at most buffer.size() bytes; returns the bytes stored. A
// block that starts beyond the buffer ends the transfer: no reply can be that long.
int xmodemReceive(ByteTransport& io, LinkState& state, std::span<std::uint8_t> buffer,
                  const Deadline& deadline);
// Tells the peer with three CANs that the transfer under way ends here, and drops the input.
void xmodemCancel(ByteTransport& io);

}  // namespace nerim
