// The client of the relay service: the challenge-response handshake on the operator and
// registry ports, the status of each attempt, and the registry request frame.
#pragma once

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "bridge_handshake.h"
#include "common/clock.h"
#include "remote_settings.h"
#include "settings/sections.h"
#include "tcp_socket.h"

namespace nerim {

enum class BridgeStatus : int {
    Ok = 0,
    AlreadyConnected = 1,
    OtherProblem = 2,
    ConnectionRefuse = 3,
    Limit = 4,
    DeviceNotFound = 5,
    AlreadyRegistered = 6,
    NotRegistered = 7,
    OtherOperatorBinded = 8,
    NotBinded = 9,
    ConnectionTimeout = 10,
    ReadTimeout = 11,
};

// The text shown to the user and returned by bridgeRequest; empty for unknown codes.
std::string_view StatusName(int code);
inline std::string_view StatusName(BridgeStatus s) {
    return StatusName(static_cast<int>(s));
}
// The status in the UI language's words with its name after them, for the user:
// "the relay refused the connection (CONNECTION_REFUSE)"; the bare name when no words are known.
std::string StatusInWords(BridgeStatus s);
// The status of a reply line of the service.
BridgeStatus statusFromLine(std::string_view line);

inline constexpr std::string_view kRegistryIdentity = "0000000000000000";

class BridgeClient {
public:
    struct BridgeServer {
        std::string host;
        int port = 0;
    };

    BridgeClient(RemoteConfig config, Clock& clock) : config_(std::move(config)), clock_(clock) {}

    const RemoteConfig& config() const { return config_; }
    void setConfig(RemoteConfig config) { config_ = std::move(config); }
    // The model tag and registry model code follow the current device model.
    void setModel(DeviceModel model) { model_ = model; }
    DeviceModel model() const { return model_; }
    Clock& clock() { return clock_; }
    TcpSocket& socket() { return socket_; }
    void setTimeouts(const LinkTimeouts& timeouts) { timeouts_ = timeouts; }
    const LinkTimeouts& timeouts() const { return timeouts_; }

    std::optional<BridgeServer> boundServer() const;

private:
    friend BridgeStatus ConnectBridge(BridgeClient&, const std::string&, int, const HandshakeId&,
                                      std::stop_token);
    friend bool IsBridgeConnected(BridgeClient&);
    friend void DisconnectBridge(BridgeClient&);

    RemoteConfig config_;
    Clock& clock_;
    DeviceModel model_ = DeviceModel::Nerim;
    TcpSocket socket_;
    mutable std::mutex mutex_;
    std::optional<BridgeServer> bound_;
    LinkTimeouts timeouts_;
};

// One attempt: connect, handshake, status line; the handshake ends with READ_TIMEOUT once
// its whole time is up, however slowly the service keeps sending. A stop request ends it
// in the middle of a read.
BridgeStatus ConnectBridge(BridgeClient& client, const std::string& host, int port,
                           const HandshakeId& id, std::stop_token stop = {});
bool IsBridgeConnected(BridgeClient& client);
void DisconnectBridge(BridgeClient& client);
// One registry request (command line, data text, model code) on the registry port: the
// reply line, a status name when the connection failed, or "ERROR".
std::string BridgeRequest(BridgeClient& client, std::string_view command, std::string_view data);

}  // namespace nerim
