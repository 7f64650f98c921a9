#include "module_connection.h"

#include <iostream>

namespace nerim::ctl {

using namespace std::chrono_literals;

namespace {
constexpr auto kConnectWait = 20s;
constexpr auto kQuietWait = 90s;
}  // namespace

std::string messageText(const LinkMessage& m) {
    const std::string t = uiText(m.key);
    return (t.empty() ? m.key : t) + m.suffix;
}

ModuleConnection::ModuleConnection(Invocation& inv, const LinkOptions& options)
    : inv_(inv),
      settings_(loadAppSettings().settings),
      override_(options.port.value_or(portOverride(settings_.value("Serial", "Port", "")))),
      ports_(session_.state(), [this] { return discoverModulePort(override_); }) {
    ui_.onMessage([this](const LinkMessage& m) { inv_.err << messageText(m) << '\n'; });
    session_.setUi(ui_);
    remote_ = RemoteLinkSession::fromOptions(options, settings_, session_, ui_, remoteError_);
}

ModuleConnection::~ModuleConnection() {
    if (remote_ && session_.hasTask()) {
        remote_->end();
    }
    // Before the front end and the remote link go: the task uses both.
    session_.stop();
}

bool ModuleConnection::connect() {
    if (!remoteError_.empty()) {
        inv_.err << "nerimctl: " << remoteError_ << '\n';
        return false;
    }
    if (remote_) {  // a link over TCP instead of the port
        if (!remote_->open(inv_.err)) {
            return false;
        }
        const bool up = startTask(Transport::Remote);
        if (!up) {
            inv_.err << "nerimctl: the module does not answer over the remote link\n";
        }
        return up;
    }
    ports_.check();
    if (!session_.state().portPresent) {
        inv_.err << "nerimctl: no module port found"
                 << (override_.empty() ? std::string(" (use --port or NERIM_PORT)")
                                       : " at " + override_)
                 << '\n';
        return false;
    }
    try {
        session_.openPort(ports_.portName());
    } catch (const CommError& e) {
        inv_.err << messageText({"IDS_0", {}}) << "\nnerimctl: " << ports_.portName() << ": "
                 << e.what() << '\n';
        return false;
    }
    if (!startTask(Transport::Usb)) {
        inv_.err << "nerimctl: the module at " << ports_.portName() << " does not answer\n";
        return false;
    }
    return true;
}

bool ModuleConnection::startTask(Transport transport) {
    return session_.start(transport) && ui_.waitForIdentified(kConnectWait) &&
           ui_.waitForStatus(kConnectWait);
}

std::string ModuleConnection::run(int code, int parameter,
                                  std::initializer_list<std::string> outcomes,
                                  std::chrono::seconds wait, bool keepQueue) {
    const std::size_t mark = ui_.messageCount();
    if (!keepQueue) {
        queue().clear();
    }
    queue().enqueue(code, parameter);
    return await(mark, outcomes, wait);
}

std::string ModuleConnection::await(std::size_t mark, std::initializer_list<std::string> outcomes,
                                    std::chrono::seconds wait) {
    // The task polls the status after every command: once two polls have passed since the
    // command was queued, it has ended, whether it showed an outcome or not.
    const int statusesBefore = ui_.statusCount();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool settled = ui_.statusCount() >= statusesBefore + 2;
        for (const auto& key : outcomes) {
            if (ui_.waitForMessage(key, 0ms, mark)) {
                return key;
            }
        }
        if (settled) {
            return {};
        }
        ui_.waitForMessage("\x01", 50ms, mark);  // a short sleep that wakes on news
    }
    return {};
}

bool ModuleConnection::runQuiet(int code, int parameter) {
    queue().clear();
    queue().enqueue(code, parameter);
    return ui_.waitForStatus(kQuietWait) && ui_.waitForStatus(kQuietWait);
}

Verb moduleVerb(std::string_view words, std::string_view summary, std::string_view help,
                std::function<ModuleBody(cli::Command)> define) {
    return {words, summary, help, [define](cli::Command command) -> VerbRun {
                auto link = std::make_shared<LinkOptions>();
                link->addTo(command);
                return [link, body = define(command)](Invocation& inv) {
                    ModuleConnection c(inv, *link);
                    return c.connect() ? body(c, inv) : int(kExitFailure);
                };
            }};
}

Verb moduleVerb(std::string_view words, std::string_view summary, std::string_view help,
                ModuleBody body) {
    return moduleVerb(words, summary, help, [body](cli::Command) { return body; });
}

}  // namespace nerim::ctl
