// The bootloader's USB HID interface through hidapi (hidraw): the first device with the
// bootloader's vendor and product IDs, 64-byte reports, removal noticed while reading.
#pragma once

#include <cstdint>
#include <string>

#include "common/clock.h"
#include "updater/boot_transport.h"

struct hid_device_;

namespace nerim::updater {

inline constexpr std::uint16_t kBootVendorId = 0x04D8;
inline constexpr std::uint16_t kBootProductId = 0x003C;

class HidLink final : public BootTransport {
public:
    HidLink(std::uint16_t vendorId, std::uint16_t productId, Clock& clock);
    ~HidLink() override { close(); }

    bool open() override;
    void close() override;
    bool isOpen() const override { return device_ != nullptr; }
    bool write(std::span<const std::uint8_t> frame) override;
    ReadResult read(Report& report) override;
    std::string error() const override { return error_; }

    const std::string& devicePath() const { return path_; }

private:
    bool stillEnumerated() const;

    std::uint16_t vendorId_;
    std::uint16_t productId_;
    Clock& clock_;
    hid_device_* device_ = nullptr;
    std::string path_;
    std::string error_;
    std::int64_t lastPresenceCheckMs_ = 0;
};

}  // namespace nerim::updater
