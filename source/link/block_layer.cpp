/*
 * Moves one message as numbered blocks over a byte transport in the XMODEM manner, each side
 * waiting for the other's answer before it goes on. The receiver opens with a start byte, the
 * sender then repeats each block until it is acknowledged, and an end byte closes the message.
 * Sending and receiving return a byte count or a kBlock code, and both watch the link state and
 * the deadline between steps and report progress through the shared LinkState. The public
 * functions wrap these loops in a begin and an end of the trace.
 */
#include "block_layer.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <vector>

#include "common/crc16.h"
#include "link_trace.h"

namespace nerim {
namespace {

constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kStx = 0x02;
// Announces 64 data bytes, beside the usual headers for 128 and 1024.
constexpr std::uint8_t kBlock64 = 0x19;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCan = 0x18;
// The letter C, the start byte that asks for a two-byte CRC; a NAK in its place asks for a
// one-byte sum.
constexpr std::uint8_t kCrcRequest = 0x43;
constexpr std::uint8_t kPad = 0x1A;
constexpr int kStartTries = 16;
constexpr int kBlockSends = 4;
constexpr int kEotTries = 10;
// A sender gives up after four sends of one block: a run this long is no sender's retries.
constexpr int kRefusalsInARow = 10;

// A CAN has arrived: a second one within 200 polls means the peer cancelled.
bool secondCancel(ByteTransport& io, const Deadline& deadline) {
    // A single CAN may be line noise, so it cancels nothing. Whatever byte is read here is
    // consumed, and the caller's try counts as used up.
    const int c = io.readByte(kBytePolls, deadline);
    linkTrace().control(TraceDir::In, c);
    return c == kCan;
}

void sendControl(ByteTransport& io, std::uint8_t byte) {
    linkTrace().control(TraceDir::Out, byte);
    io.writeByte(byte);
}

// The peer is told, so that it stops sending into a transfer nobody reads any more.
int overdue(ByteTransport& io) {
    xmodemCancel(io);
    return kBlockOverdue;
}

std::string_view errorName(int result) {
    switch (result) {
        case kBlockLinkLost:
            return "link lost or cancelled";
        case kBlockNoStart:
            return "no start from the peer";
        case kBlockRepeats:
            return "too many repeated blocks";
        case kBlockNotAccepted:
            return "block not accepted";
        case kBlockNoEndAck:
            return "end of transfer not acknowledged";
        case kBlockOverdue:
            return "out of time, or stopped";
        case kBlockTooLong:
            return "more blocks than the reply can hold";
        default:
            return "failed";
    }
}

// Percent, rounded down: 1 of 3 gives 33. An empty total counts as done, which also avoids
// dividing by zero.
int progressOf(std::size_t done, std::size_t total) {
    if (total == 0) {
        return 100;
    }
    return static_cast<int>(static_cast<double>(done) * (100.0 / static_cast<double>(total)));
}

// Chosen once from the whole length and kept for the message: 64 bytes go as 64, 65 as 128, 1023
// as eight blocks of 128, and 1024 as 1024. The last block does not shrink.
std::size_t blockSizeFor(std::size_t length) {
    if (length >= 1024) {
        return 1024;
    }
    return length > 64 ? 128 : 64;
}

// Must agree with the sizes receiveBlocks derives from the header. Any size but 1024 and 128 gets
// the 64-byte header.
std::uint8_t headerFor(std::size_t blockSize) {
    return blockSize == 1024 ? kStx : blockSize == 128 ? kSoh : kBlock64;
}

// A received block as it came: its header, number, complement, data and CRC.
void traceReceived(const std::vector<std::uint8_t>& data, std::size_t blockSize,
                   const std::uint8_t (&head)[2], const std::uint8_t (&crc)[2],
                   std::string_view verdict, std::optional<std::size_t> offset) {
    // The data buffer holds 1024 bytes whatever the block size, so only its first blockSize bytes
    // are taken. In an incomplete block the bytes past the gap are left from earlier ones.
    std::vector<std::uint8_t> wire{headerFor(blockSize), head[0], head[1]};
    wire.insert(wire.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(blockSize));
    wire.insert(wire.end(), crc, crc + 2);
    linkTrace().block(TraceDir::In, wire, 3, blockSize, offset, verdict);
}

// Returns the bytes sent counted in whole blocks, padding included, or a kBlock code.
int sendBlocks(ByteTransport& io, LinkState& state, std::span<const std::uint8_t> data,
               const Deadline& deadline) {
    LinkTrace& trace = linkTrace();
    bool crcMode = false;
    bool started = false;
    for (int t = 0; t < kStartTries && !started; ++t) {
        if (state.linkLost) {
            return kBlockLinkLost;
        }
        if (deadline.expired()) {
            return overdue(io);
        }
        const int c = io.readByte(kStartPolls, deadline);
        if (c >= 0) {
            trace.control(TraceDir::In, c);
        }
        if (c == kCrcRequest || c == kNak) {
            // The receiver's choice of check holds for the whole message and sets the length of
            // every block.
            crcMode = c == kCrcRequest;
            started = true;
            // A waiting receiver repeats its start byte; one still queued would be read as the
            // answer to the first block.
            io.purgeInput();
        } else if (c == kCan && secondCancel(io, deadline)) {
            sendControl(io, kAck);
            io.purgeInput();
            return kBlockLinkLost;
        }
    }
    if (state.linkLost) {
        return kBlockLinkLost;
    }
    if (!started) {
        xmodemCancel(io);
        return kBlockNoStart;
    }

    const std::size_t length = data.size();
    const std::size_t blockSize = blockSizeFor(length);
    // Three bytes of header, number and complement, then the data and the check: 1029 bytes for
    // 1024 with CRC, 68 for 64 with a sum.
    std::vector<std::uint8_t> block(3 + blockSize + (crcMode ? 2 : 1));
    std::uint8_t number = 1;
    std::size_t position = 0;
    for (;;) {
        if (state.linkLost) {
            return kBlockLinkLost;
        }
        // Not >=, so that an exactly filled message gets its closing block: 128 bytes take two
        // blocks, 100 bytes one, and an empty message one of 64.
        if (position > length) {
            break;
        }
        // A length that fills its last block exactly is followed by a block of 0x1A alone.
        const std::size_t count = std::min(blockSize, length - position);
        block[0] = headerFor(blockSize);
        block[1] = number;
        block[2] = static_cast<std::uint8_t>(~number);
        const auto field = std::span<std::uint8_t>(block).subspan(3, blockSize);
        std::fill(field.begin(), field.end(), 0);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), count, field.begin());
        // One 0x1A marks the end and zeros fill the rest: 100 bytes in a block of 128 are followed
        // by 0x1A and 27 zeros.
        if (count < blockSize) {
            field[count] = kPad;
        }
        // The check covers the data field with its padding, not the number bytes. The CRC goes
        // high byte first.
        if (crcMode) {
            const std::uint16_t crc = crc16Xmodem(field);
            block[3 + blockSize] = static_cast<std::uint8_t>(crc >> 8);
            block[4 + blockSize] = static_cast<std::uint8_t>(crc);
        } else {
            std::uint8_t sum = 0;
            for (std::uint8_t b : field) {
                sum = static_cast<std::uint8_t>(sum + b);
            }
            block[3 + blockSize] = sum;
        }

        bool accepted = false;
        // A NAK, silence, a stray byte or a lone CAN all lead to the same bytes being sent again.
        for (int sends = 0; sends < kBlockSends && !accepted; ++sends) {
            if (state.linkLost) {
                return kBlockLinkLost;
            }
            if (deadline.expired()) {
                return overdue(io);
            }
            trace.block(TraceDir::Out, block, 3, blockSize, position,
                        fmt::format("try {}", sends + 1));
            if (!io.write(block)) {
                return state.linkLost ? kBlockLinkLost : kBlockNotAccepted;
            }
            const int answer = io.readByte(kBytePolls, deadline);
            trace.control(TraceDir::In, answer);
            if (answer == kAck) {
                accepted = true;
            } else if (answer == kCan && secondCancel(io, deadline)) {
                sendControl(io, kAck);
                io.purgeInput();
                return kBlockLinkLost;
            } else if (state.linkLost) {
                return kBlockLinkLost;
            }
        }
        if (!accepted) {
            xmodemCancel(io);
            return kBlockNotAccepted;
        }
        // Wraps from 255 to 0, as the receiver's expected number does.
        ++number;
        position += blockSize;
        state.connectProgress = progressOf(position, length);
    }

    bool ended = false;
    // The end byte is repeated until an ACK comes; other answers only use up a try.
    for (int t = 0; t < kEotTries && !ended; ++t) {
        if (state.linkLost) {
            return kBlockLinkLost;
        }
        if (deadline.expired()) {
            return overdue(io);
        }
        sendControl(io, kEot);
        const int answer = io.readByte(kStartPolls, deadline);
        trace.control(TraceDir::In, answer);
        ended = answer == kAck;
    }
    io.purgeInput();
    return ended ? static_cast<int>(position) : kBlockNoEndAck;
}

// Returns the bytes stored, which include the sender's padding as far as the buffer holds it, or a
// kBlock code.
int receiveBlocks(ByteTransport& io, LinkState& state, std::span<std::uint8_t> buffer,
                  const Deadline& deadline) {
    LinkTrace& trace = linkTrace();
    std::uint8_t expected = 1;
    std::size_t stored = 0;
    // Where the data of the last stored block and of the next one lie in the message.
    std::size_t lastOffset = 0;
    std::size_t offset = 0;
    // Good repeats in a row: three are acknowledged, the fourth ends the transfer.
    int repeatBudget = 4;
    int refusals = 0;
    // The start byte is sent only until the first header arrives. From then on the answers are ACK
    // or NAK, even if that first block was bad.
    bool askForStart = true;
    std::vector<std::uint8_t> data(1024);
    std::uint8_t crcBytes[2] = {0, 0};
    for (;;) {
        std::size_t blockSize = 0;
        for (int t = 0; blockSize == 0; ++t) {
            if (state.linkLost) {
                return kBlockLinkLost;
            }
            if (deadline.expired()) {
                return overdue(io);
            }
            if (t == kStartTries) {
                io.purgeInput();
                xmodemCancel(io);
                return kBlockNoStart;
            }
            if (askForStart) {
                if (t == 0) {
                    trace.control(TraceDir::Out, kCrcRequest);
                }
                io.writeByte(kCrcRequest);
            }
            const int h = io.readByte(kStartPolls, deadline);
            // Block headers are left out here because traceReceived shows them with their block.
            if (h >= 0 && h != kSoh && h != kStx && h != kBlock64) {
                trace.control(TraceDir::In, h);
            }
            if (h == kSoh) {
                blockSize = 128;
            } else if (h == kStx) {
                blockSize = 1024;
            } else if (h == kBlock64) {
                blockSize = 64;
            } else if (h == kEot) {
                state.connectProgress = progressOf(stored, buffer.size());
                // Purged before the ACK, so that nothing the peer sends in reply to it is thrown
                // away.
                io.purgeInput();
                sendControl(io, kAck);
                return static_cast<int>(stored);
            } else if (h == kCan && secondCancel(io, deadline)) {
                io.purgeInput();
                sendControl(io, kAck);
                return kBlockLinkLost;
            }
        }
        askForStart = false;

        // Number, complement, data, CRC: stop at the first missing byte.
        std::uint8_t head[2] = {0, 0};
        bool complete = true;
        // Two number bytes, the data and two CRC bytes. With 64 data bytes, indexes 2 to 65 are
        // data and 66 and 67 the CRC.
        for (std::size_t i = 0; complete && i < blockSize + 4; ++i) {
            const int b = io.readByte(kBytePolls, deadline);
            complete = b >= 0;
            const auto v = static_cast<std::uint8_t>(b);
            if (i < 2) {
                head[i] = v;
            } else if (i < blockSize + 2) {
                data[i - 2] = v;
            } else {
                crcBytes[i - blockSize - 2] = v;
            }
        }
        const std::uint8_t num = head[0];
        // The previous number is accepted too: a sender that missed the ACK sends its block again.
        // The cast matters when expected is 0, where the previous number is 255 and not -1.
        const bool numbered = (num ^ head[1]) == 0xFF &&
                              (num == expected || num == static_cast<std::uint8_t>(expected - 1));
        const bool crcOk = static_cast<std::uint16_t>((crcBytes[0] << 8) | crcBytes[1]) ==
                           crc16Xmodem(std::span<const std::uint8_t>(data.data(), blockSize));
        const bool good = complete && numbered && crcOk;
        if (trace.enabled()) {
            traceReceived(
                data, blockSize, head, crcBytes,
                !complete         ? "incomplete"
                : !numbered       ? "number out of order"
                : !crcOk          ? "crc bad"
                : num == expected ? "crc ok"
                                  : "crc ok, repeat",
                !good ? std::nullopt : std::optional(num == expected ? offset : lastOffset));
        }
        if (state.linkLost) {
            return kBlockLinkLost;
        }
        // Counts refusals in a row; any good block, a repeat included, sets the count back to
        // zero.
        if (!good && ++refusals == kRefusalsInARow) {
            io.purgeInput();
            xmodemCancel(io);
            return kBlockNotAccepted;
        }
        if (!good) {
            // The rest of the damaged block is dropped before the NAK, since purging afterwards
            // could eat the block sent again.
            io.purgeInput();
            sendControl(io, kNak);
            continue;
        }
        refusals = 0;
        // An offset equal to the buffer size still passes, which lets in the padding block after
        // an exactly filled message. With a 128-byte buffer and blocks of 128, the second block
        // stores nothing and the third is refused.
        if (num == expected && offset > buffer.size()) {
            io.purgeInput();
            xmodemCancel(io);
            return kBlockTooLong;
        }
        if (num == expected) {
            lastOffset = offset;
            offset += blockSize;
            // offset grows by whole blocks while stored stops at the buffer's end, so padding
            // beyond the buffer is dropped.
            const std::size_t take = std::min(blockSize, buffer.size() - stored);
            std::copy_n(data.begin(), take, buffer.begin() + static_cast<std::ptrdiff_t>(stored));
            stored += take;
            state.connectProgress = progressOf(stored, buffer.size());
            ++expected;
            // The decrement below takes one off at once, which leaves the starting value of 4.
            repeatBudget = 5;
        }
        if (--repeatBudget == 0) {
            io.purgeInput();
            xmodemCancel(io);
            return kBlockRepeats;
        }
        // A repeat is acknowledged without being stored again, which lets the sender move on.
        sendControl(io, kAck);
    }
}

}  // namespace

int xmodemSend(ByteTransport& io, LinkState& state, std::span<const std::uint8_t> data,
               const Deadline& deadline) {
    // The trace is opened before the first byte is exchanged, so that the wait for the start byte
    // belongs to this message.
    linkTrace().beginSend(data);
    const int result = sendBlocks(io, state, data, deadline);
    linkTrace().endMessage(TraceDir::Out, result, errorName(result));
    return result;
}

int xmodemReceive(ByteTransport& io, LinkState& state, std::span<std::uint8_t> buffer,
                  const Deadline& deadline) {
    linkTrace().beginReceive();
    const int result = receiveBlocks(io, state, buffer, deadline);
    linkTrace().endMessage(TraceDir::In, result, errorName(result));
    return result;
}

void xmodemCancel(ByteTransport& io) {
    // The peer must see two CANs in a row, as secondCancel does; the third is a spare. The purge
    // then drops what the peer had already sent.
    const std::uint8_t cans[3] = {kCan, kCan, kCan};
    linkTrace().event("> CAN CAN CAN");
    io.write(cans);
    io.purgeInput();
}

}  // namespace nerim
