// A module link of nerimctl over TCP: paired through the relay service (--bridge HOST[:PORT]
// --id ID --key KEY) or accepted from the module on a listening port (--listen PORT).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>

#include "link/module_session.h"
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
                                                          const LinkTimeouts& timeouts,
                                                          ModuleSession& session, LinkUi& ui,
                                                          std::string& error);
    ~RemoteLinkSession() override;

    // Pairs or waits for the module; true once the link stands and is the session's remote
    // link.
    bool open(std::ostream& err);
    // Ends a relay session as the remote-connection button does.
    void end();

    void runCommTask() override;
    void stopCommTask() override;
    bool moduleIdentified() override { return session_.identified(); }
    void setRemoteButton(RemoteButton) override {}
    void setUsbConnectEnabled(bool) override {}
    void setModuleButtonsEnabled(bool) override {}
    void setAntennas(bool) override {}
    void waitResponsive(int ms) override { steadyClock().sleepMs(ms); }

private:
    explicit RemoteLinkSession(ModuleSession& session) : session_(session) {}

    ModuleSession& session_;
    std::unique_ptr<RemoteAccess> access_;
    std::string id_, key_, smsPassword_, host_;
    int listenPort_ = 0;
    LinkTimeouts timeouts_;
    std::mutex mutex_;
    std::condition_variable started_;
    bool running_ = false;
};

}  // namespace nerim::ctl
