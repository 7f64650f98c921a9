// The remote-access objects of the main window: the relay client, the direct server, the
// link flags and the transport under the module link, and the remote-connection command.
#pragma once

#include <memory>
#include <string>

#include "bridge_client.h"
#include "direct_server.h"
#include "operator_thread.h"
#include "remote_link.h"

namespace nerim {

struct RemoteAccessContext {
    LinkState& state;
    CommandQueue& queue;
    LinkUi& ui;
    RemoteHost& host;
    Clock& clock;
    SerialLink* serial;  // the USB port under the same link, or null
};

class RemoteAccess {
public:
    RemoteAccess(RemoteAccessContext context, const RemoteConfig& config,
                 const std::array<std::uint8_t, 8>& fixedIv);
    ~RemoteAccess();

    RemoteLinkState& flags() { return flags_; }
    BridgeClient& client() { return client_; }
    DirectServer& server() { return server_; }
    RemoteTransport& transport() { return transport_; }
    // The module link for the communication task; it follows the flags on every call.
    RemoteMessageLink& link() { return link_; }
    // The bounds of the relay client, the direct server and the link, all at once.
    void setTimeouts(const LinkTimeouts& timeouts);

    // The remote-connection button: opens a relay session for boardId (refused below 16
    // characters), or closes the session or pairing that runs.
    void remoteConnectCommand(const std::string& boardId, const std::string& smsPassword,
                              const std::string& transmissionKey);
    // The USB connect command ends any remote claim on the link first.
    void usbConnectCommand() { flags_.remoteSession = false; }
    // Ends the pairing, the direct server and the relay connection, in that order, so that no
    // socket is closed under a thread still reading it. Their calls into the front end must
    // be answered meanwhile; the pairing ends within the relay client's read time-out.
    void shutdown();

private:
    void closeSession();

    RemoteAccessContext c_;
    RemoteLinkState flags_;
    BridgeClient client_;
    DirectServer server_;
    RemoteTransport transport_;
    RemoteMessageLink link_;
    std::unique_ptr<OperatorThread> operator_;
    LinkTimeouts timeouts_;
};

}  // namespace nerim
