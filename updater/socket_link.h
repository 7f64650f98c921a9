// The bootloader stand-in's transport: a UNIX sequenced-packet socket on which every packet
// is one 64-byte report, as on the USB HID interface.
#pragma once

#include <atomic>
#include <string>

#include "updater/boot_transport.h"

namespace nerim::updater {

class SocketLink final : public BootTransport {
public:
    explicit SocketLink(std::string path) : path_(std::move(path)) {}
    ~SocketLink() override { close(); }

    bool open() override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    bool write(std::span<const std::uint8_t> frame) override;
    ReadResult read(Report& report) override;
    std::string error() const override { return error_; }

    // Reports sent since open, for measuring against the report rate.
    long reportsWritten() const { return reportsWritten_.load(); }

private:
    std::string path_;
    int fd_ = -1;
    std::string error_;
    std::atomic<long> reportsWritten_{0};
};

}  // namespace nerim::updater
