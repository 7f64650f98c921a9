// The pairing thread: asks the user to wake the module by SMS, repeats the relay handshake
// until the module is online at the service, then hands the connection to the task.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "bridge_client.h"
#include "link/link_state.h"
#include "link/link_ui.h"
#include "remote_host.h"
#include "remote_link.h"

namespace nerim {

inline constexpr int kPairingAttempts = 40;

struct OperatorContext {
    BridgeClient& client;
    RemoteLinkState& flags;
    LinkState& state;
    LinkUi& ui;
    RemoteHost& host;
    Clock& clock;
};

class OperatorThread {
public:
    OperatorThread(OperatorContext context, std::string boardId, std::string smsPassword)
        : c_(context), boardId_(std::move(boardId)), smsPassword_(std::move(smsPassword)) {}
    ~OperatorThread();
    OperatorThread(const OperatorThread&) = delete;
    OperatorThread& operator=(const OperatorThread&) = delete;

    void start();
    // Honoured before each wait round, before each attempt and inside its reads.
    void terminate() { thread_.request_stop(); }
    void join();
    // The body has returned: joining cannot wait for a call into the front end.
    bool finished() const { return finished_; }

private:
    void run(const std::stop_token& stop);
    // why: the reason a pairing gave up, kept in the status line; empty when it was stopped.
    void cleanUp(const std::string& why);

    OperatorContext c_;
    std::string boardId_;
    std::string smsPassword_;
    std::atomic<bool> finished_{false};
    std::jthread thread_;
};

}  // namespace nerim
