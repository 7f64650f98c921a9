// A module link of nerimctl over TCP: paired through the relay service (--bridge HOST[:PORT]
// --id ID --key KEY) or accepted from the module on a listening port (--listen PORT).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>

#include "link/komunikacja.h"
#include "options.h"
#include "remote/remote_access.h"
#include "text/app_settings.h"

namespace nerim::ctl {

class RemoteLinkSession final : public RemoteHost {
public:
    // Null when the options ask for no remote link; `error` set when the app settings lack
    // what it needs.
    static std::unique_ptr<RemoteLinkSession> fromOptions(const LinkOptions& o,
                                                          const AppSettings& settings,
                                                          LinkState& state, CommandQueue& queue,
                                                          LinkUi& ui, std::string& error);
    ~RemoteLinkSession() override;

    // Pairs or waits for the module; true once the link stands.
    bool open(std::ostream& err);
    MessageLink& link() { return access_->link(); }
    void attach(Komunikacja* task) { task_ = task; }
    // Ends a relay session as the remote-connection button does.
    void end();

    void runCommTask() override;
    void stopCommTask() override;
    bool moduleIdentified() override { return task_ && task_->identified(); }
    void setRemoteButton(RemoteButton) override {}
    void setUsbConnectEnabled(bool) override {}
    void setModuleButtonsEnabled(bool) override {}
    void setAntennas(bool) override {}
    void waitResponsive(int ms) override { steadyClock().sleepMs(ms); }

private:
    RemoteLinkSession(LinkState& state, CommandQueue& queue) : state_(state), queue_(queue) {}

    LinkState& state_;
    CommandQueue& queue_;
    std::unique_ptr<RemoteAccess> access_;
    std::string id_, key_, smsPassword_, host_;
    int listenPort_ = 0;
    LinkTimeouts timeouts_;
    Komunikacja* task_ = nullptr;
    std::mutex mutex_;
    std::condition_variable started_;
    bool running_ = false;
};

}  // namespace nerim::ctl
