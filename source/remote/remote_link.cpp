/*
 * Routes the module link's bytes and messages over the relay, the direct TCP connection or USB,
 * chosen by the shared flags. The byte operations read the flags again on each call, with the
 * relay ahead of the direct connection and USB as the remaining case. Message calls pick a
 * protocol in a similar way: relay frames while viaBridge is set, XMODEM otherwise, both over the
 * same transport.
 */
#include "remote_link.h"

#include <algorithm>

#include "bridge_client.h"
#include "link/block_layer.h"

namespace nerim {

bool RemoteTransport::write(std::span<const std::uint8_t> bytes) {
    if (flags_.viaBridge) {
        return client_.socket().write(bytes);
    }
    if (flags_.viaServer) {
        return direct_.write(bytes);
    }
    return serial_ && serial_->write(bytes);
}

int RemoteTransport::readByte(int polls, const Deadline& deadline) {
    const auto gapMs = static_cast<int>(timeouts_.tcpByteGap.count());
    int b = -1;
    if (flags_.viaBridge) {
        if (client_.socket().connected()) {
            b = client_.socket().readByte(gapMs, deadline);
        }
    } else if (flags_.viaServer) {
        b = direct_.readByte(gapMs, deadline);
    } else if (serial_) {
        // USB returns straight from here, so a failed serial read does not set readFailed in this
        // method.
        return serial_->readByte(polls, deadline);
    }
    if (b < 0) {
        state_.readFailed = true;
    }
    return b;
}

void RemoteTransport::purgeInput() {
    if (flags_.viaBridge) {
        client_.socket().purgeInput();
    } else if (flags_.viaServer) {
        direct_.purgeInput();
    } else if (serial_) {
        serial_->purgeInput();
    }
}

void RemoteTransport::flushOutput() {
    if (flags_.viaBridge) {
        client_.socket().flushOutput();
    } else if (flags_.viaServer) {
        direct_.flushOutput();
    }
}

void RemoteMessageLink::setTransmissionKey(std::string_view key) {
    // The buffer starts as zeros, so a 5-character key is filled up with 11 zero bytes and nothing
    // of an earlier, longer key remains. Characters after the 16th are ignored.
    std::array<std::uint8_t, 17> buffer{};
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), 16), buffer.begin());
    std::lock_guard lock(mutex_);
    std::copy_n(buffer.begin(), key_.key.size(), key_.key.begin());
}

void RemoteMessageLink::setFixedIv(const std::array<std::uint8_t, 8>& iv) {
    std::lock_guard lock(mutex_);
    key_.iv = iv;
}

RelayKey RemoteMessageLink::key() const {
    // The caller gets a copy made under the lock, so a frame keeps one key from start to end even
    // if setTransmissionKey runs meanwhile.
    std::lock_guard lock(mutex_);
    return key_;
}

int RemoteMessageLink::sendMessage(std::span<const std::uint8_t> data) {
    if (flags_.viaBridge) {
        return relaySend(io_, state_, clock_, data, key(), messageDeadline(data.size()));
    }
    return xmodemSend(io_, state_, data, messageDeadline(data.size()));
}

void RemoteMessageLink::cancelTransfer() {
    // Relay frames have no cancel: what has arrived of the refused reply is dropped.
    if (flags_.viaBridge) {
        io_.purgeInput();
    } else {
        xmodemCancel(io_);
    }
}

int RemoteMessageLink::receiveMessage(std::span<std::uint8_t> buffer) {
    if (flags_.viaBridge) {
        // The length of the reply is not known yet, so the deadline is set from the buffer's
        // capacity.
        const int r = relayReceive(io_, state_, buffer, key(), messageDeadline(buffer.size()));
        return noteReply(r, r == kRelayTooLong   ? ReplyFault::TooLong
                            : r == kRelayOverdue ? ReplyFault::Overdue
                                                 : ReplyFault::None);
    }
    return noteBlockReply(xmodemReceive(io_, state_, buffer, messageDeadline(buffer.size())));
}

}  // namespace nerim
