// Messages over the module link: one block transfer per message over the serial port or a
// direct TCP connection; a relay frame over the relay service (another MessageLink).
#pragma once

#include <cstdint>
#include <span>
#include <stop_token>

#include "byte_transport.h"
#include "common/clock.h"
#include "link_state.h"
#include "link_timeouts.h"

namespace nerim {

// Why the last receive failed where the module, not the line, is to blame: a reply longer
// than the request allows, or one still unfinished when its bound passed.
enum class ReplyFault { None, TooLong, Overdue };

class MessageLink {
public:
    virtual ~MessageLink() = default;
    // Bytes sent (positive) or a negative error.
    virtual int sendMessage(std::span<const std::uint8_t> data) = 0;
    // Bytes stored (at most buffer.size()) or a negative error.
    virtual int receiveMessage(std::span<std::uint8_t> buffer) = 0;
    // Drops waiting input before an exchange.
    virtual void purgeInput() = 0;
    // Ends a reply the program refuses, so that the module stops sending it.
    virtual void cancelTransfer() = 0;
    // The relay service carries messages in frames and differs in a few waits.
    virtual bool remote() const = 0;
    virtual LinkState& state() = 0;
    virtual Clock& clock() = 0;

    void setTimeouts(const LinkTimeouts& timeouts) { timeouts_ = timeouts; }
    // The task's stop token: a stop request ends an exchange in the middle of a read.
    void bindStop(std::stop_token stop) { stop_ = std::move(stop); }
    bool stopRequested() const { return stop_.stop_requested(); }

    ReplyFault replyFault() const { return replyFault_; }
    void clearReplyFault() { replyFault_ = ReplyFault::None; }

protected:
    // The bound on one message of at most `bytes`.
    Deadline messageDeadline(std::size_t bytes) {
        return Deadline(clock(), timeouts_.message(bytes), stop_);
    }
    // A received message's result, with its fault kept (none when a stop ended it).
    int noteReply(int result, ReplyFault fault) {
        replyFault_ = stopRequested() ? ReplyFault::None : fault;
        return result;
    }
    // The same for a block transfer's result.
    int noteBlockReply(int result);

private:
    LinkTimeouts timeouts_;
    std::stop_token stop_;
    ReplyFault replyFault_ = ReplyFault::None;
};

// The block protocol on a byte transport: the serial port or a direct TCP connection.
class BlockMessageLink final : public MessageLink {
public:
    BlockMessageLink(ByteTransport& io, LinkState& state, Clock& clock, bool remote = false)
        : io_(io), state_(state), clock_(clock), remote_(remote) {}

    int sendMessage(std::span<const std::uint8_t> data) override;
    int receiveMessage(std::span<std::uint8_t> buffer) override;
    void purgeInput() override { io_.purgeInput(); }
    void cancelTransfer() override;
    bool remote() const override { return remote_; }
    LinkState& state() override { return state_; }
    Clock& clock() override { return clock_; }

private:
    ByteTransport& io_;
    LinkState& state_;
    Clock& clock_;
    bool remote_;
};

// Repeats 4-byte receives until one brings exactly 4 bytes; returns the i32 result word,
// or -1 once more than seconds have passed (or the link is lost, or the task stops).
int waitResult(MessageLink& link, int seconds);

}  // namespace nerim
