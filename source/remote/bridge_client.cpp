/*
 * Talks to the relay over one TCP socket. ConnectBridge dials, answers the service's challenge
 * with a proof, and turns the status line it gets back into a BridgeStatus; only an OK records the
 * peer in bound_, which IsBridgeConnected requires besides a live socket. BridgeRequest builds on
 * it for a single exchange on the registry port and then disconnects, whereas a connection opened
 * by another caller stays up until DisconnectBridge. The mutex covers bound_, not the reads and
 * writes on the socket, so one thread at a time should drive a connection.
 */
#include "bridge_client.h"

#include <spdlog/fmt/fmt.h>

#include <array>

#include "link/link_trace.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

constexpr std::string_view kNerimTag = "0000000000000006";
constexpr std::string_view kQuadrimTag = "0000000000000008";
constexpr std::string_view kProtocolVersion = "1.1";
constexpr int kRequestPauseMs = 500;

// Indexed by the number of a BridgeStatus, so the order must follow that enum: CONNECTION_REFUSE
// stands at index 3 because ConnectionRefuse is 3.
constexpr std::string_view kStatusNames[] = {
    "OK",
    "ALREADY_CONNECTED",
    "OTHER_PROBLEM",
    "CONNECTION_REFUSE",
    "LIMIT",
    "DEVICE_NOT_FOUND",
    "ALREADY_REGISTERED",
    "NOT_REGISTERED",
    "OTHER_OPERATOR_BINDED",
    "NOT_BINDED",
    "CONNECTION_TIMEOUT",
    "READ_TIMEOUT",
};

// The words of each status for the user, in the UI text table; in the order of the names.
constexpr const char* kStatusWords[] = {
    "Bridge.status_OK",
    "Bridge.status_ALREADY_CONNECTED",
    "Bridge.status_OTHER_PROBLEM",
    "Bridge.status_CONNECTION_REFUSE",
    "Bridge.status_LIMIT",
    "Bridge.status_DEVICE_NOT_FOUND",
    "Bridge.status_ALREADY_REGISTERED",
    "Bridge.status_NOT_REGISTERED",
    "Bridge.status_OTHER_OPERATOR_BINDED",
    "Bridge.status_NOT_BINDED",
    "Bridge.status_CONNECTION_TIMEOUT",
    "Bridge.status_READ_TIMEOUT",
};
// Compares the two lengths only; a swapped entry or a new enum value without a name still
// compiles.
static_assert(std::size(kStatusWords) == std::size(kStatusNames));

// Whatever is not one of the two timeouts becomes ConnectionRefuse, including the NetError::Other
// that ConnectBridge passes for a failed write.
BridgeStatus fromNetError(NetError e) {
    switch (e) {
        case NetError::ConnectTimeout:
            return BridgeStatus::ConnectionTimeout;
        case NetError::ReadTimeout:
            return BridgeStatus::ReadTimeout;
        default:
            return BridgeStatus::ConnectionRefuse;
    }
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string_view StatusName(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kStatusNames))) {
        return {};
    }
    return kStatusNames[code];
}

// The early return for a nameless code also guards the lookup in kStatusWords, which has no range
// check of its own: a value of 12 comes back as "12".
std::string StatusInWords(BridgeStatus s) {
    const std::string name(StatusName(s));
    if (name.empty()) {
        return std::to_string(static_cast<int>(s));
    }
    const std::string words = uiText(kStatusWords[static_cast<std::size_t>(s)]);
    return words.empty() ? name : words + " (" + name + ")";
}

BridgeStatus statusFromLine(std::string_view line) {
    // Only the lines the service answers with; OTHER_OPERATOR_BINDED is never one of them.
    for (BridgeStatus s :
         {BridgeStatus::Ok, BridgeStatus::Limit, BridgeStatus::DeviceNotFound,
          BridgeStatus::AlreadyRegistered, BridgeStatus::NotRegistered, BridgeStatus::NotBinded}) {
        // The match is exact, so "ok", or "OK" with a trailing space, ends as OtherProblem.
        if (line == StatusName(s)) {
            return s;
        }
    }
    return BridgeStatus::OtherProblem;
}

std::optional<BridgeClient::BridgeServer> BridgeClient::boundServer() const {
    std::lock_guard lock(mutex_);
    return bound_;
}

bool IsBridgeConnected(BridgeClient& client) {
    std::lock_guard lock(client.mutex_);
    // Both are needed: during a handshake the socket is connected but nothing is bound yet, and
    // after a dropped link bound_ can still hold the old server.
    return client.bound_.has_value() && client.socket_.connected();
}

void DisconnectBridge(BridgeClient& client) {
    client.socket_.purgeInput();
    client.socket_.close();
    std::lock_guard lock(client.mutex_);
    client.bound_.reset();
}

BridgeStatus ConnectBridge(BridgeClient& client, const std::string& host, int port,
                           const HandshakeId& id, std::stop_token stop) {
    // One attempt; whatever step it ends at, the trace gets its status.
    const auto attempt = [&]() -> BridgeStatus {
        // Tested before DisconnectBridge below, which would otherwise tear down a standing
        // session.
        if (IsBridgeConnected(client)) {
            return BridgeStatus::AlreadyConnected;
        }
        LinkTrace& trace = linkTrace();
        trace.event(fmt::format("relay {}:{}: connecting", host, port));
        // An attempt that fails returns without closing its socket; the next one clears it here.
        DisconnectBridge(client);
        TcpSocket& s = client.socket_;
        const LinkTimeouts& t = client.timeouts_;
        if (const NetError e = s.connect(host, port, static_cast<int>(t.tcpConnect.count()));
            e != NetError::None) {
            return fromNetError(e);
        }
        s.purgeInput();
        // The network is timed by the wall clock, whatever clock the protocol runs on.
        const Deadline whole(steadyClock(), t.handshake, std::move(stop));
        const auto readMs = static_cast<int>(t.tcpByteGap.count());
        bool sent = true;
        // On the registry port the identity goes first. On other ports 16 tag characters and 3
        // version characters precede it with no separator, so 35 bytes are written before the
        // challenge is read.
        if (port != client.config_.registryPort) {
            sent =
                s.write(bytesOf(client.model_ == DeviceModel::Quadrim ? kQuadrimTag : kNerimTag)) &&
                s.write(bytesOf(kProtocolVersion));
        }
        trace.handshake(TraceDir::Out, "identity", id, false);
        sent = sent && s.write(id);
        Challenge challenge{};
        if (!sent || !s.readExact(challenge, readMs, whole)) {
            // After a failed write no read was tried, so lastError() is not asked and the result
            // is ConnectionRefuse.
            return fromNetError(sent ? s.lastError() : NetError::Other);
        }
        trace.handshake(TraceDir::In, "challenge", challenge, false);
        const HandshakeId answer = handshakeAnswer(id, challenge, client.config_.proofConstant);
        trace.handshake(TraceDir::Out, "proof", answer, true);
        if (!s.write(answer)) {
            return BridgeStatus::ConnectionRefuse;
        }
        const auto line = s.readLine(readMs, whole);
        if (!line) {
            return fromNetError(s.lastError());
        }
        trace.event(fmt::format("< relay status line: {}", *line));
        const BridgeStatus status = statusFromLine(*line);
        if (status == BridgeStatus::Ok) {
            std::lock_guard lock(client.mutex_);
            client.bound_ = BridgeClient::BridgeServer{host, port};
        }
        return status;
    };
    const BridgeStatus status = attempt();
    if (status != BridgeStatus::Ok) {
        linkTrace().error(fmt::format("relay {}:{}: {}", host, port, StatusName(status)));
    }
    return status;
}

std::string BridgeRequest(BridgeClient& client, std::string_view command, std::string_view data) {
    const RemoteConfig& config = client.config();
    const BridgeStatus status = ConnectBridge(client, config.bridgeHost, config.registryPort,
                                              handshakeIdFrom(kRegistryIdentity));
    if (status == BridgeStatus::AlreadyConnected) {
        // The binding belongs to a running session: leave its connection alone.
        return std::string(StatusName(status));
    }
    std::string reply;
    if (status != BridgeStatus::Ok) {
        reply = StatusName(status);
    } else {
        TcpSocket& s = client.socket();
        const std::uint32_t model = client.model() == DeviceModel::Quadrim ? 6 : 5;
        // Most significant byte first: 6 goes out as 0, 0, 0, 6.
        const std::array<std::uint8_t, 4> modelCode = {
            static_cast<std::uint8_t>(model >> 24), static_cast<std::uint8_t>(model >> 16),
            static_cast<std::uint8_t>(model >> 8), static_cast<std::uint8_t>(model)};
        // Only the command gets a line end here; the data and the four model bytes follow each
        // other directly.
        const bool sent =
            s.write(std::string(command) + "\r\n") && s.write(bytesOf(data)) && s.write(modelCode);
        client.clock().sleepMs(kRequestPauseMs);
        s.flushOutput();
        const LinkTimeouts& t = client.timeouts();
        // A failed write skips the read and gives the same "ERROR" as a missing reply.
        const auto line = sent ? s.readLine(static_cast<int>(t.tcpByteGap.count()),
                                            Deadline(steadyClock(), t.handshake))
                               : std::nullopt;
        reply = line ? *line : "ERROR";
    }
    // Reached after a failed connection too, as ConnectBridge does not close that socket itself.
    DisconnectBridge(client);
    linkTrace().event(fmt::format("registry request {}: {}", command, reply));
    return reply;
}

}  // namespace nerim
