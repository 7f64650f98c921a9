// A transport for engine and flow tests: keeps the frames written and answers them
// through a script, on the caller's thread.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "updater/boot_frame.h"
#include "updater/boot_transport.h"

namespace nerim::updater::test {

using Bytes = std::vector<std::uint8_t>;

// The payload (command, data, CRC) of a frame as written, control bytes unescaped.
inline Bytes unescapeFrame(const Bytes& frame) {
    Bytes out;
    for (std::size_t i = 1; i + 1 < frame.size(); ++i) {
        if (frame[i] == kDle) {
            ++i;
        }
        out.push_back(frame[i]);
    }
    return out;
}

class FakeTransport : public BootTransport {
public:
    // Given the payload of a written frame, the reply payload to send back, if any.
    std::function<std::optional<Bytes>(const Bytes& payload)> responder;
    bool present = true;
    std::atomic<bool> lost{false};

    bool open() override {
        opened_ = present;
        return opened_;
    }
    void close() override { opened_ = false; }
    bool isOpen() const override { return opened_; }
    bool write(std::span<const std::uint8_t> frame) override {
        Bytes payload;
        {
            std::lock_guard lock(mutex_);
            if (lost) {
                return false;
            }
            frames_.emplace_back(frame.begin(), frame.end());
            payload = unescapeFrame(frames_.back());
        }
        if (responder) {
            if (auto reply = responder(Bytes(payload.begin(), payload.end() - 2))) {
                inject(buildFrame(*reply));
            }
        }
        return true;
    }
    ReadResult read(Report& report) override {
        std::lock_guard lock(mutex_);
        if (lost) {
            return ReadResult::Lost;
        }
        if (pending_.empty()) {
            return ReadResult::Timeout;
        }
        report = pending_.front();
        pending_.pop_front();
        return ReadResult::Report;
    }
    // Queues raw bytes as reports, as if the device had sent them.
    void inject(const Bytes& wire) {
        std::lock_guard lock(mutex_);
        for (const Report& r : splitIntoReports(wire)) {
            pending_.push_back(r);
        }
    }
    std::vector<Bytes> frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    mutable std::mutex mutex_;
    bool opened_ = false;
    std::vector<Bytes> frames_;
    std::deque<Report> pending_;
};

}  // namespace nerim::updater::test
