// The byte transport under the bootloader frames: 64-byte reports, as the bootloader's USB
// HID interface carries them, over hidraw or over a socket to the bootloader stand-in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nerim::updater {

inline constexpr std::size_t kReportSize = 64;
using Report = std::array<std::uint8_t, kReportSize>;

// Cuts a frame into reports; the last one is padded with 0xFF.
std::vector<Report> splitIntoReports(std::span<const std::uint8_t> frame);

class BootTransport {
public:
    enum class ReadResult { Report, Timeout, Lost };

    virtual ~BootTransport() = default;
    // False when the device is not there; error() may then say why.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Sends the frame as whole reports; false when the device is gone.
    virtual bool write(std::span<const std::uint8_t> frame) = 0;
    // Waits up to 100 ms for one report.
    virtual ReadResult read(Report& report) = 0;
    // A detail for the user after a failed open, or empty.
    virtual std::string error() const { return {}; }
};

}  // namespace nerim::updater
