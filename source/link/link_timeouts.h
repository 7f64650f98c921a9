// The bounds on every wait of the module link and the remote connections, in one place,
// and the deadline that carries a bound and a stop request into each read. The programs
// keep the defaults; tests of slow peers pass shorter ones.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stop_token>

#include "common/clock.h"

namespace nerim {

struct LinkTimeouts {
    using Ms = std::chrono::milliseconds;

    Ms tcpConnect{4000};  // connecting to the relay service
    Ms tcpByteGap{4000};  // silence between two bytes of a relay or direct connection
    Ms handshake{15000};  // a whole relay or direct handshake, or a registry request
    // One message, sent or received: the base covers the protocol's own retries, the rest
    // grows with the bytes the message may hold (a relay sends about 1 KiB a second).
    Ms messageBase{20000};
    Ms messagePerKiB{4000};
    Ms sessionEnd{15000};  // an ended remote session's task finishing its last command
    Ms pairing{360000};    // nerimctl waiting for the pairing, or for a module to connect

    Ms message(std::size_t bytes) const {
        return messageBase + messagePerKiB * static_cast<long>((bytes + 1023) / 1024);
    }
};

// A point in time on a clock, and a stop request; either ends a wait.
class Deadline {
public:
    Deadline(Clock& clock, Clock::Duration limit, std::stop_token stop = {})
        : clock_(&clock), at_(clock.now() + limit), stop_(std::move(stop)) {}

    // No bound beyond each read's own time-out, and no stop.
    static Deadline none() { return Deadline(); }

    bool stopRequested() const { return stop_.stop_requested(); }
    bool expired() const { return stopRequested() || (clock_ && clock_->now() >= at_); }
    // ms, or what is left of the deadline when that is less.
    int clampMs(int ms) const {
        if (!clock_) {
            return ms;
        }
        // Rounded up: a wait cut to nothing while the deadline has not passed would end a
        // read at once, and a run of such reads looks like a silent peer.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - clock_->now());
        return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, ms));
    }
    const std::stop_token& stopToken() const { return stop_; }

private:
    Deadline() = default;

    Clock* clock_ = nullptr;
    Clock::Duration at_{};
    std::stop_token stop_;
};

}  // namespace nerim
