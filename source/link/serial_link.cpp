/*
 * Carries the module link's bytes over a serial port and turns port errors into flags of the
 * shared LinkState. A read takes what the driver holds into a buffer and hands it out byte by
 * byte, so swapping the port or purging must empty that buffer too. Once linkLost is set, write,
 * purgeInput and the polling of the port stop, and nothing here clears it. openPort and
 * purgeInputNow let a CommError through to the caller.
 */
#include "serial_link.h"

#include <cerrno>

#include "link_trace.h"

namespace nerim {

void SerialLink::attach(std::unique_ptr<Comm> comm) {
    comm_ = std::move(comm);
    pending_.clear();
    pendingAt_ = 0;
}

void SerialLink::release() {
    // The destructor comes here too, so the trace gets its line only when a port was attached.
    if (comm_) {
        linkTrace().event("port closed");
    }
    attach(nullptr);
}

std::unique_ptr<Comm> SerialLink::openPort(const std::string& name) {
    auto comm = std::make_unique<Comm>();
    comm->setPortName(name);
    comm->setBaudRate(115200);
    try {
        comm->open();
    } catch (const CommError& e) {
        linkTrace().error("port " + name + ": " + e.what());
        throw;
    }
    linkTrace().event("port " + name + " opened at 115200");
    return comm;
}

bool SerialLink::write(std::span<const std::uint8_t> bytes) {
    if (state_.linkLost || !comm_) {
        return false;
    }
    try {
        comm_->write(bytes);
        return true;
    } catch (const CommError& e) {
        linkTrace().error(std::string("port write: ") + e.what());
        state_.linkLost = true;
        return false;
    }
}

int SerialLink::readByte(int polls, const Deadline& deadline) {
    if (pendingAt_ < pending_.size()) {
        return pending_[pendingAt_++];
    }
    int empty = 0;
    try {
        while (state_.portPresent && !state_.linkLost && comm_) {
            const int waiting = comm_->inputCount();
            if (waiting > 0) {
                pending_.resize(static_cast<std::size_t>(waiting));
                const std::size_t got = comm_->read(pending_.data(), pending_.size());
                pending_.resize(got);
                pendingAt_ = 0;
                if (got > 0) {
                    return pending_[pendingAt_++];
                }
                continue;
            }
            clock_.sleepMs(1);
            // With polls = 3 the fourth empty poll ends the wait, after four 1 ms sleeps. The
            // deadline is looked at only after an empty poll, so bytes already waiting are still
            // returned once it has expired.
            if (++empty > polls || deadline.expired()) {
                break;
            }
        }
    } catch (const CommError& e) {
        linkTrace().error(std::string("port read: ") + e.what());
        state_.linkLost = true;
    }
    state_.readFailed = true;
    return -1;
}

void SerialLink::purgeInputNow() {
    pending_.clear();
    pendingAt_ = 0;
    if (!comm_) {
        throw CommError(kCommNotOpen, EBADF);
    }
    comm_->flush();
    comm_->discard(static_cast<std::size_t>(comm_->inputCount()));
}

void SerialLink::purgeInput() {
    if (state_.linkLost || !state_.portPresent) {
        return;
    }
    try {
        purgeInputNow();
    } catch (const CommError&) {
        state_.linkLost = true;
    }
}

}  // namespace nerim
