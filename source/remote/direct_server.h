// The direct-connection server: a module connects to the PC, proves its identity with the
// challenge-response, and its connection then carries the module link in the clear.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/clock.h"
#include "link/command_queue.h"
#include "link/link_state.h"
#include "link/link_ui.h"
#include "remote_host.h"
#include "remote_link.h"
#include "tcp_socket.h"

namespace nerim {

inline constexpr int kDefaultDirectPort = 8085;
inline constexpr int kRearmPauseMs = 2000;

// The remote-session counterpart of closing a USB link: when the module is identified and
// the link is healthy it is told to restart, then the task stops without releasing a port.
void StopCommTask(RemoteHost& host, CommandQueue& queue, LinkState& state, Clock& clock);

class DirectServer {
public:
    struct Context {
        RemoteLinkState& flags;
        LinkState& state;
        CommandQueue& queue;
        LinkUi& ui;
        RemoteHost& host;
        Clock& clock;
        std::uint64_t proofConstant;
    };

    explicit DirectServer(Context context) : c_(context) {}
    ~DirectServer();
    DirectServer(const DirectServer&) = delete;
    DirectServer& operator=(const DirectServer&) = delete;

    // Listens on host:port (an empty host: every interface; port 0 takes a free one) and
    // serves one connection at a time.
    bool start(const std::string& host, int port);
    // Only the module of this ID is accepted, a proven one of another ID refused like a
    // forged one; empty: any proven module. May change while the server listens.
    void expectModule(const std::string& id);
    void stop();
    bool listening() const { return listener_.listening(); }
    int port() const { return listener_.port(); }
    // The current connection; the communication task reads and writes it.
    TcpSocket& connection() { return connection_; }
    void setTimeouts(const LinkTimeouts& timeouts) { timeouts_ = timeouts; }
    // Handshakes finished (accepted or refused), for waiting in tests and tools.
    int handshakes() const { return handshakes_; }

private:
    void serve(const std::stop_token& stop);
    bool handshake(const std::stop_token& stop);
    void refuse();
    void onDisconnect();

    Context c_;
    std::string host_;
    int port_ = 0;
    TcpListener listener_;
    TcpSocket connection_;
    std::jthread thread_;
    LinkTimeouts timeouts_;
    std::atomic<int> handshakes_{0};
    std::mutex expectedMutex_;
    std::string expectedId_;
};

}  // namespace nerim
