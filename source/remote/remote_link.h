// The flags that select the module link's transport (USB, relay, direct TCP), and the byte
// and message operations that follow them on every call.
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

#include "link/message_link.h"
#include "link/serial_link.h"
#include "relay_frame.h"
#include "tcp_socket.h"

namespace nerim {

class BridgeClient;

struct RemoteLinkState {
    std::atomic<bool> viaBridge{false};        // bytes go through the relay client
    std::atomic<bool> viaServer{false};        // bytes go through the direct connection
    std::atomic<bool> remoteSession{false};    // a remote session is established
    std::atomic<bool> operatorRunning{false};  // a pairing thread exists
};

class RemoteTransport final : public ByteTransport {
public:
    // serial may be null when no USB port is in use.
    RemoteTransport(RemoteLinkState& flags, LinkState& state, BridgeClient& client,
                    TcpSocket& directConnection, SerialLink* serial)
        : flags_(flags),
          state_(state),
          client_(client),
          direct_(directConnection),
          serial_(serial) {}

    void setTimeouts(const LinkTimeouts& timeouts) { timeouts_ = timeouts; }

    bool write(std::span<const std::uint8_t> bytes) override;
    // Over TCP the silence allowed between two bytes stands in for the caller's polls.
    int readByte(int polls, const Deadline& deadline) override;
    void purgeInput() override;
    void flushOutput() override;

private:
    RemoteLinkState& flags_;
    LinkState& state_;
    BridgeClient& client_;
    TcpSocket& direct_;
    SerialLink* serial_;
    LinkTimeouts timeouts_;
};

class RemoteMessageLink final : public MessageLink {
public:
    RemoteMessageLink(RemoteTransport& io, RemoteLinkState& flags, LinkState& state, Clock& clock)
        : io_(io), flags_(flags), state_(state), clock_(clock) {}

    // The TransmissionKey text as the remote-connection command copies it: a 17-byte buffer
    // (16 characters and a zero) of which the first 16 bytes scramble relay frames.
    void setTransmissionKey(std::string_view key);
    void setFixedIv(const std::array<std::uint8_t, 8>& iv);

    int sendMessage(std::span<const std::uint8_t> data) override;
    int receiveMessage(std::span<std::uint8_t> buffer) override;
    void purgeInput() override { io_.purgeInput(); }
    void cancelTransfer() override;
    bool remote() const override { return flags_.remoteSession; }
    LinkState& state() override { return state_; }
    Clock& clock() override { return clock_; }

private:
    RelayKey key() const;

    RemoteTransport& io_;
    RemoteLinkState& flags_;
    LinkState& state_;
    Clock& clock_;
    mutable std::mutex mutex_;
    RelayKey key_;
};

}  // namespace nerim
