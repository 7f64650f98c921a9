// Bootloader frames: SOH, the escaped payload (command, data, CRC-16 low byte first), EOT;
// and the parser that finds reply frames in the bytes that come back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nerim::updater {

inline constexpr std::uint8_t kSoh = 0x01;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kDle = 0x10;

enum BootCommand : std::uint8_t {
    kGetBootInfo = 1,
    kEraseProgram = 2,
    kWriteRecords = 3,
    kGetCrc = 4,
    kStartApplication = 5,
};

// Appends the CRC to the payload, escapes it and encloses it in SOH ... EOT.
std::vector<std::uint8_t> buildFrame(std::span<const std::uint8_t> payload);

// Collects one reply frame from the bytes fed to it. The escape state survives between
// feeds; at most kCapacity bytes are kept, a longer frame is dropped.
class ReplyParser {
public:
    static constexpr std::size_t kCapacity = 253;

    // Consumes bytes until their end or until a frame is complete; returns true when one
    // is. The bytes after a complete frame are ignored.
    bool feed(std::span<const std::uint8_t> bytes);
    bool frameComplete() const { return frameComplete_; }
    // The reply payload without its CRC; valid while frameComplete().
    std::span<const std::uint8_t> payload() const {
        return std::span<const std::uint8_t>(buffer_, collected_ - 2);
    }
    // Ready for the next frame.
    void reset();

private:
    void store(std::uint8_t byte);

    std::uint8_t buffer_[kCapacity] = {};
    std::size_t collected_ = 0;
    bool escaped_ = false;
    bool frameComplete_ = false;
};

}  // namespace nerim::updater
