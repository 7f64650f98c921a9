// The byte operations under the block layer. The serial port, a relay connection and a
// direct TCP connection each implement them; the block layer cannot tell them apart.
#pragma once

#include <cstdint>
#include <span>

#include "link_timeouts.h"

namespace nerim {

class ByteTransport {
public:
    virtual ~ByteTransport() = default;
    // False when the bytes could not be written.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    bool writeByte(std::uint8_t b) { return write(std::span<const std::uint8_t>(&b, 1)); }
    // A byte 0..255, or -1 after polls + 1 empty polls of 1 ms, once the deadline has
    // passed or its stop is requested, or at once when the link is gone. Sets readFailed
    // on -1.
    virtual int readByte(int polls, const Deadline& deadline) = 0;
    // Drops whatever input is waiting (only while the link is healthy).
    virtual void purgeInput() = 0;
    virtual void flushOutput() = 0;
};

}  // namespace nerim
