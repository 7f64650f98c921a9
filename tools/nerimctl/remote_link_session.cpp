#include "remote_link_session.h"

#include <chrono>

#include "configuration/settings_file.h"
#include "link/commands.h"
#include "settings/communication.h"
#include "texts.h"

namespace nerim::ctl {

using namespace std::chrono_literals;

std::unique_ptr<RemoteLinkSession> RemoteLinkSession::fromOptions(const LinkOptions& o,
                                                                  const AppSettings& settings,
                                                                  const LinkTimeouts& timeouts,
                                                                  ModuleSession& session,
                                                                  LinkUi& ui, std::string& error) {
    if (!o.bridge && !o.listen) {
        return nullptr;
    }
    auto config = remoteConfigFrom(settings, &error);
    const auto secrets = fileSecretsFrom(settings, &error);
    if (!config || !secrets) {
        return nullptr;
    }
    std::unique_ptr<RemoteLinkSession> s(new RemoteLinkSession(session));
    s->id_ = o.id;
    if (o.bridge) {
        s->key_ = o.key;
        o.bridge->applyTo(*config);
    } else {
        s->listenPort_ = *o.listen;
        s->host_ = o.bind;
    }
    s->smsPassword_ = defaultCodes(settings).userPassword;
    s->access_ = std::make_unique<RemoteAccess>(
        RemoteAccessContext{session.state(), session.queue(), ui, *s, steadyClock(), nullptr},
        *config, secrets->fixedIv);
    s->timeouts_ = timeouts;
    s->access_->setTimeouts(timeouts);
    session.setRemoteLink(&s->access_->link());
    s->access_->client().setModel(settings.model());
    s->access_->server().expectModule(o.id);
    return s;
}

RemoteLinkSession::~RemoteLinkSession() {
    session_.setRemoteLink(nullptr);
    if (access_) {
        access_->server().stop();
    }
}

bool RemoteLinkSession::open(std::ostream& err) {
    if (listenPort_ > 0) {
        const std::string where =
            (host_.empty() ? std::string() : host_ + ":") + std::to_string(listenPort_);
        if (!access_->server().start(host_, listenPort_)) {
            err << "nerimctl: " << tr("nerimctl.remote.cannot_listen", {where}) << '\n';
            return false;
        }
        err << "nerimctl: " << tr("nerimctl.remote.waiting", {id_, where}) << '\n';
    } else {
        access_->remoteConnectCommand(id_, smsPassword_, key_);
    }
    // The pairing thread ends without a word when it gives up: look every 200 ms. Past the
    // wait, closing the session stops the pairing, in the middle of a read if need be.
    const auto deadline = std::chrono::steady_clock::now() + timeouts_.pairing;
    std::unique_lock lock(mutex_);
    bool ok = false;
    while (!ok && std::chrono::steady_clock::now() < deadline) {
        ok = started_.wait_for(lock, std::chrono::milliseconds(200), [&] {
            return running_ || (listenPort_ == 0 && !access_->flags().operatorRunning);
        });
    }
    if (!ok || !running_) {
        err << "nerimctl: " << tr("nerimctl.remote.no_connection") << '\n';
        return false;
    }
    return true;
}

void RemoteLinkSession::end() {
    if (access_->flags().viaBridge) {
        session_.queue().clear();
        session_.queue().enqueue(code(Command::EndRemote));
        for (auto waited = 0ms; waited < timeouts_.sessionEnd && session_.running();
             waited += 100ms) {
            steadyClock().sleepMs(100);
        }
        // The task goes before its socket does: one that did not end may be inside a read.
        session_.stop();
        DisconnectBridge(access_->client());
        access_->flags().viaBridge = false;
        access_->flags().remoteSession = false;
    }
}

void RemoteLinkSession::runCommTask() {
    std::lock_guard lock(mutex_);
    running_ = true;
    started_.notify_all();
}

void RemoteLinkSession::stopCommTask() {
    session_.stop();
}

}  // namespace nerim::ctl
