/*
 * Turns command payloads into byte-stuffed frames and picks reply payloads out of a byte stream
 * that may arrive in pieces of any length. Both directions share one rule: a control byte inside a
 * frame follows a DLE, so a bare SOH or EOT marks a boundary.
 */
#include "updater/boot_frame.h"

#include "common/crc16.h"

namespace nerim::updater {

std::vector<std::uint8_t> buildFrame(std::span<const std::uint8_t> payload) {
    const std::uint16_t crc = crc16Xmodem(payload);
    std::vector<std::uint8_t> frame;
    // Worst case: each payload and CRC byte needs a DLE, plus SOH and EOT. One payload byte gives
    // 2 * 3 + 2 = 8.
    frame.reserve(2 * (payload.size() + 2) + 2);
    frame.push_back(kSoh);
    auto put = [&](std::uint8_t byte) {
        if (byte == kSoh || byte == kEot || byte == kDle) {
            frame.push_back(kDle);
        }
        frame.push_back(byte);
    };
    for (std::uint8_t byte : payload) {
        put(byte);
    }
    put(static_cast<std::uint8_t>(crc));
    put(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(kEot);
    return frame;
}

void ReplyParser::reset() {
    collected_ = 0;
    escaped_ = false;
    frameComplete_ = false;
}

void ReplyParser::store(std::uint8_t byte) {
    buffer_[collected_++] = byte;
    escaped_ = false;
}

bool ReplyParser::feed(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
        if (frameComplete_) {
            break;
        }
        // Checked before each byte is handled, so store() cannot write past buffer_.
        if (collected_ >= kCapacity) {
            collected_ = 0;
        }
        if (escaped_) {
            store(byte);
            continue;
        }
        switch (byte) {
            case kSoh:
                // Drops noise or an unfinished frame collected so far.
                collected_ = 0;
                break;
            case kEot:
                if (collected_ > 1) {
                    const std::uint16_t received = static_cast<std::uint16_t>(
                        buffer_[collected_ - 2] | buffer_[collected_ - 1] << 8);
                    // The XMODEM CRC of no data is 0, so two zero bytes alone would match; the
                    // length test rejects them.
                    if (received == crc16Xmodem(buffer_, collected_ - 2) && collected_ > 2) {
                        frameComplete_ = true;
                    }
                }
                break;
            case kDle:
                escaped_ = true;
                break;
            default:
                store(byte);
                break;
        }
    }
    return frameComplete_;
}

}  // namespace nerim::updater
