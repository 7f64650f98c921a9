/*
 * Finds the device by its IDs and moves reports over a single hidapi handle, which open() sets and
 * close() releases. A failed write() or a Lost result from read() leaves the handle in place, so
 * isOpen() stays true until close() or the next open().
 */
#include "updater/hid_link.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nerim::updater {
namespace {

constexpr int kReadWaitMs = 100;
// How often a quiet device is looked for in the enumeration.
constexpr std::int64_t kPresenceCheckMs = 1000;

}  // namespace

HidLink::HidLink(std::uint16_t vendorId, std::uint16_t productId, Clock& clock)
    : vendorId_(vendorId), productId_(productId), clock_(clock) {}

bool HidLink::open() {
    close();
    error_.clear();
    if (hid_init() != 0) {
        error_ = "hidapi";
        return false;
    }
    hid_device_info* devices = hid_enumerate(vendorId_, productId_);
    for (hid_device_info* d = devices; d; d = d->next) {
        if (d->vendor_id != vendorId_ || d->product_id != productId_ || !d->path) {
            continue;
        }
        // Cleared so that the message below cannot pick up an error left by an earlier call.
        errno = 0;
        device_ = hid_open_path(d->path);
        if (device_) {
            path_ = d->path;
            break;
        }
        // Found but not ours to open: most often the missing udev rule.
        error_ = std::string(d->path) + ": " +
                 (errno == EACCES || errno == EPERM ? "brak uprawnień" : std::strerror(errno));
    }
    hid_free_enumeration(devices);
    lastPresenceCheckMs_ = clock_.nowMs();
    return device_ != nullptr;
}

void HidLink::close() {
    if (device_) {
        hid_close(device_);
        device_ = nullptr;
    }
    path_.clear();
}

bool HidLink::write(std::span<const std::uint8_t> frame) {
    if (!device_) {
        return false;
    }
    for (const Report& report : splitIntoReports(frame)) {
        // hidapi expects the report ID as the first byte, 0 for unnumbered reports, hence 65 bytes
        // for a 64-byte report.
        std::uint8_t out[kReportSize + 1];
        out[0] = 0;  // report ID
        std::copy(report.begin(), report.end(), out + 1);
        if (hid_write(device_, out, sizeof out) != static_cast<int>(sizeof out)) {
            return false;
        }
    }
    return true;
}

// Compares paths, so another device with the same IDs does not pass for the one that was opened.
bool HidLink::stillEnumerated() const {
    hid_device_info* devices = hid_enumerate(vendorId_, productId_);
    bool found = false;
    for (hid_device_info* d = devices; d && !found; d = d->next) {
        found = d->path && path_ == d->path;
    }
    hid_free_enumeration(devices);
    return found;
}

BootTransport::ReadResult HidLink::read(Report& report) {
    if (!device_) {
        return ReadResult::Lost;
    }
    const std::int64_t now = clock_.nowMs();
    // Enumerates at most once per 1000 ms instead of on each read; open() starts the interval.
    if (now - lastPresenceCheckMs_ >= kPresenceCheckMs) {
        lastPresenceCheckMs_ = now;
        if (!stillEnumerated()) {
            return ReadResult::Lost;
        }
    }
    // A report shorter than 64 bytes keeps 0xFF in its tail.
    report.fill(0xFF);
    const int got = hid_read_timeout(device_, report.data(), report.size(), kReadWaitMs);
    if (got < 0) {
        return ReadResult::Lost;
    }
    return got == 0 ? ReadResult::Timeout : ReadResult::Report;
}

}  // namespace nerim::updater
