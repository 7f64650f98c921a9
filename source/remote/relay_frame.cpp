/*
 * Carries one message as a relay frame in either direction and traces how it went. The receiver
 * drives the exchange: it sends a burst of "C" bytes and waits for "S", while the sender holds its
 * frame back until it has read a "C". The frame is "S", a two-byte length, the scrambled data and
 * a two-byte CRC, both numbers low byte first. The CRC covers the scrambled bytes, so the receiver
 * checks it before unscrambling. Both directions return the data length or a negative RelayError,
 * and update connectProgress as the data passes.
 */
#include "relay_frame.h"

#include <spdlog/fmt/fmt.h>

#include <vector>

#include "common/crc16.h"
#include "common/vmpc.h"
#include "link/link_trace.h"

namespace nerim {
namespace {

constexpr std::uint8_t kAsk = 'C';
constexpr std::uint8_t kStart = 'S';
constexpr int kAskCount = 64;
constexpr int kWaitRounds = 2;
constexpr int kDataReadFailures = 5;
constexpr int kAfterAskMs = 200;
constexpr int kPauseEvery = 256;
constexpr int kPauseMs = 250;
constexpr int kAfterFrameMs = 500;
// A peer that sends anything but the byte we wait for cannot keep us reading.
constexpr int kMaxSkippedBytes = 70000;

// Reads until `wanted` arrives; false at the first failed read.
bool readUntil(ByteTransport& io, std::uint8_t wanted, const Deadline& deadline) {
    for (int i = 0; i < kMaxSkippedBytes; ++i) {
        const int b = io.readByte(kRelayReadPolls, deadline);
        if (b < 0) {
            return false;
        }
        if (b == wanted) {
            return true;
        }
    }
    return false;
}

// An empty message counts as complete, which also avoids dividing by zero.
int progress(std::size_t done, std::size_t total) {
    return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

std::string_view errorName(int result, TraceDir dir) {
    switch (result) {
        case kRelayNoStart:
            return dir == TraceDir::Out ? "no \"C\" from the relay, or a write failed"
                                        : "no frame length";
        case kRelayTooLong:
            return "frame longer than the reply can hold";
        case kRelayBadData:
            return "frame data missing or crc bad";
        case kRelayNoFrame:
            return "no frame start";
        case kRelayOverdue:
            return "out of time, or stopped";
        default:
            return "failed";
    }
}

int sendFrame(ByteTransport& io, LinkState& state, Clock& clock,
              std::span<const std::uint8_t> message, const RelayKey& key,
              const Deadline& deadline) {
    // The length field has 16 bits, so 65,535 bytes is the longest message a frame can describe.
    if (message.size() > 0xFFFF) {
        return kRelayNoStart;
    }
    // Scrambling is done in place, so it works on a copy and leaves the caller's message
    // unchanged.
    std::vector<std::uint8_t> data(message.begin(), message.end());
    vmpcCrypt(data, key.key, key.iv);

    io.purgeInput();
    bool asked = false;
    for (int round = 0; round < kWaitRounds && !asked && !deadline.expired(); ++round) {
        asked = readUntil(io, kAsk, deadline);
    }
    if (!asked) {
        return deadline.expired() ? kRelayOverdue : kRelayNoStart;
    }
    clock.sleepMs(kAfterAskMs);
    // The receiver asks in bursts, so "C" bytes still waiting after the first one are dropped
    // here.
    io.purgeInput();

    const auto length = static_cast<std::uint16_t>(data.size());
    // A length of 300 is 0x012C and goes out as 0x2C, 0x01.
    const std::uint8_t head[3] = {kStart, static_cast<std::uint8_t>(length),
                                  static_cast<std::uint8_t>(length >> 8)};
    io.write(head);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (!io.writeByte(data[i])) {
            return kRelayNoStart;
        }
        // The first pause comes after 257 bytes, at i = 256, then after each further 256. The loop
        // checks the deadline only here, so a message of up to 256 bytes goes out without a check
        // between its bytes.
        if (i != 0 && i % kPauseEvery == 0) {
            io.flushOutput();
            clock.sleepMs(kPauseMs);
            if (deadline.expired()) {
                return kRelayOverdue;
            }
        }
        state.connectProgress = progress(i, data.size());
    }
    const std::uint16_t crc = crc16Xmodem(data);
    const std::uint8_t tail[2] = {static_cast<std::uint8_t>(crc),
                                  static_cast<std::uint8_t>(crc >> 8)};
    io.write(tail);
    io.flushOutput();
    // The scrambled bytes depend on the key: the trace shows the message instead.
    linkTrace().frame(TraceDir::Out, message, "sent scrambled");
    clock.sleepMs(kAfterFrameMs);
    return static_cast<int>(data.size());
}

int receiveFrame(ByteTransport& io, LinkState& state, std::span<std::uint8_t> buffer,
                 const RelayKey& key, const Deadline& deadline) {
    io.purgeInput();
    bool started = false;
    for (int round = 0; round < kWaitRounds && !started && !deadline.expired(); ++round) {
        // Each round sends a new burst, since the sender may not have been listening during the
        // one before.
        std::vector<std::uint8_t> asks(kAskCount, kAsk);
        io.write(asks);
        io.flushOutput();
        started = readUntil(io, kStart, deadline);
    }
    if (!started) {
        return deadline.expired() ? kRelayOverdue : kRelayNoFrame;
    }
    const int lo = io.readByte(kRelayReadPolls, deadline);
    const int hi = lo < 0 ? -1 : io.readByte(kRelayReadPolls, deadline);
    if (hi < 0) {
        return deadline.expired() ? kRelayOverdue : kRelayNoStart;
    }
    const std::size_t length = static_cast<std::size_t>(lo | (hi << 8));
    if (length > buffer.size()) {
        return kRelayTooLong;
    }
    // Failed reads are counted over the whole frame and not reset by a good byte, so the fifth
    // ends it even when they lie far apart.
    int failures = 0;
    for (std::size_t at = 0; at < length;) {
        const int b = io.readByte(kRelayReadPolls, deadline);
        if (b < 0) {
            if (deadline.expired()) {
                return kRelayOverdue;
            }
            if (++failures == kDataReadFailures) {
                return kRelayBadData;
            }
            continue;
        }
        buffer[at++] = static_cast<std::uint8_t>(b);
        state.connectProgress = progress(at, length);
    }
    const int crcLo = io.readByte(kRelayReadPolls, deadline);
    const int crcHi = crcLo < 0 ? -1 : io.readByte(kRelayReadPolls, deadline);
    const auto data = buffer.first(length);
    // Low byte first: 0x34 then 0x12 make 0x1234. A failed read of either byte is treated like a
    // mismatch, and buffer then still holds the scrambled bytes.
    if (crcHi < 0 || static_cast<std::uint16_t>(crcLo | (crcHi << 8)) != crc16Xmodem(data)) {
        linkTrace().error(fmt::format("< relay frame len {} crc bad", length));
        return kRelayBadData;
    }
    // data is a view of buffer, so this unscrambles the reply where the caller reads it. It is the
    // same call that scrambles in sendFrame, so both ends need the same key and IV.
    vmpcCrypt(data, key.key, key.iv);
    linkTrace().frame(TraceDir::In, data, "crc ok");
    return static_cast<int>(length);
}

}  // namespace

int relaySend(ByteTransport& io, LinkState& state, Clock& clock,
              std::span<const std::uint8_t> message, const RelayKey& key,
              const Deadline& deadline) {
    linkTrace().beginSend(message);
    // The early returns of sendFrame all come back through here, so the trace entry opened above
    // is closed on failure too.
    const int result = sendFrame(io, state, clock, message, key, deadline);
    linkTrace().endMessage(TraceDir::Out, result, errorName(result, TraceDir::Out));
    return result;
}

int relayReceive(ByteTransport& io, LinkState& state, std::span<std::uint8_t> buffer,
                 const RelayKey& key, const Deadline& deadline) {
    linkTrace().beginReceive();
    const int result = receiveFrame(io, state, buffer, key, deadline);
    linkTrace().endMessage(TraceDir::In, result, errorName(result, TraceDir::In));
    return result;
}

}  // namespace nerim
