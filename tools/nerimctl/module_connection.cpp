/*
 * Connects to one module and carries out commands on it through a communication task, following
 * that task by the messages and status counts its front end collects. The constructor prepares
 * settings, front end, remote link and book; connect() then opens the link, starts the task and
 * waits for an identity and a first status. Only after that do run, runQuiet and await make sense.
 * A bad setting found during construction is kept in settingsError_ and reported by connect().
 * moduleVerb wraps these steps into a verb.
 */
#include "module_connection.h"

#include "text/printable.h"

#include <algorithm>
#include <iostream>

#include "configuration/settings_backup.h"
#include "link/timeout_settings.h"
#include "texts.h"

namespace nerim::ctl {

using namespace std::chrono_literals;

namespace {
// Used twice by startTask, for the identity and again for the first status, so connecting can take
// about 40 seconds.
constexpr auto kConnectWait = 20s;
constexpr auto kQuietWait = 90s;
// What the task shows once it has lost an identified module.
const std::string kConnectionLost = "IDS_604";
// What the task shows of a reply it refused that no retry would mend.
const std::string kReplyTooLong = "Komunikacja.reply_too_long";
const std::string kReplyOverdue = "Komunikacja.reply_overdue";

// Module IDs are letters and digits; bytes beyond that are no module's answer, as a relay
// link with a wrong transmission key gives.
bool plausibleModuleId(const std::string& id) {
    // The test is wider than letters and digits: it takes 0x21 to 0x7E. A space, a control
    // character or a byte from 0x80 up fails, whether char is signed or not, and so does an empty
    // ID.
    return !id.empty() &&
           std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}
}  // namespace

std::string messageText(const LinkMessage& m) {
    // A key without a text is shown as the key itself, so the message does not vanish.
    // printableText runs over the whole, suffix included.
    const std::string t = uiText(m.key);
    return printableText((t.empty() ? m.key : t) + m.suffix, true);
}

// Members are built in the order the class declares them, and this list depends on it: override_
// reads settings_, and ports_ takes the state of session_. A port given in the options wins over
// the one from the settings.
ModuleConnection::ModuleConnection(Invocation& inv, const LinkOptions& options)
    : inv_(inv),
      settings_(loadAppSettings().settings),
      override_(options.port.value_or(portOverride(settings_.value("Serial", "Port", "")))),
      ports_(session_.state(), [this] { return discoverModulePort(override_); }),
      viaBridge_(options.bridge.has_value()) {
    // Messages go to err, which leaves out to the verb's own results. The handler is set before
    // the session gets the front end, so it is in place for the first message.
    ui_.onMessage([this](const LinkMessage& m) { inv_.err << messageText(m) << '\n'; });
    session_.setUi(ui_);
    const auto timeouts = linkTimeoutsFrom(settings_, &settingsError_);
    if (!timeouts) {
        return;
    }
    session_.usbLink().setTimeouts(*timeouts);
    // A null remote_ means the port is used; connect() and the destructor decide by it.
    remote_ = RemoteLinkSession::fromOptions(options, settings_, *timeouts, session_, ui_,
                                             settingsError_);
    openBook(options);
}

// The book is optional: when it cannot be opened the user is told, book_ and journal_ stay null,
// and the session runs unrecorded.
void ModuleConnection::openBook(const LinkOptions& options) {
    std::string why;
    const auto secrets = fileSecretsFrom(settings_, &why);
    try {
        if (!secrets) {
            // Thrown so that unusable secrets end in the same report as a book that will not open.
            throw bookFailure(appSettingsPath().string(), why);
        }
        BookOpening opening = openConfiguredBook(settings_, *secrets);
        if (!opening.warning.empty()) {
            inv_.err << "nerimctl: " << opening.warning << '\n';
        }
        book_ = std::move(opening.book);
    } catch (const BookError& e) {
        inv_.err << "nerimctl: "
                 << tr("nerimctl.book.session_not_recorded", {std::string(e.what())}) << '\n';
        return;
    }
    // listen is tested first and wins if both options are set.
    const BookTransport transport = options.listen   ? BookTransport::Direct
                                    : options.bridge ? BookTransport::Relay
                                                     : BookTransport::Usb;
    // The journal works on *book_, so the book must outlive it. The module ID from the options is
    // passed on for a relay only; the other transports give an empty one.
    journal_ = std::make_unique<BookJournal>(
        *book_, transport, transport == BookTransport::Relay ? options.id : std::string(),
        [this](const BookError& error) {
            inv_.err << "nerimctl: "
                     << tr("nerimctl.book.not_recorded", {std::string(error.what())}) << '\n';
        });
    session_.setJournal(journal_.get());
}

ModuleConnection::~ModuleConnection() {
    // The remote link is ended while the task still exists, so this must precede stop().
    if (remote_ && session_.hasTask()) {
        remote_->end();
    }
    // Before the front end and the remote link go: the task uses both.
    session_.stop();
}

bool ModuleConnection::connect() {
    // Every failure below tells its reason on err before returning false; open() is handed the
    // stream to do so itself.
    if (!settingsError_.empty()) {
        inv_.err << "nerimctl: " << settingsError_ << '\n';
        return false;
    }
    if (remote_) {  // a link over TCP instead of the port
        if (!remote_->open(inv_.err)) {
            return false;
        }
        // A module that answers unusably gets a different message from one that stays silent. The
        // task is left to the destructor, which ends the remote link first.
        if (!startTask(Transport::Remote)) {
            inv_.err << "nerimctl: "
                     << tr(repliesRefused() ? "nerimctl.link.remote_unusable"
                                            : "nerimctl.link.remote_silent")
                     << '\n';
            return false;
        }
        return identityIsText();
    }
    // Brings portPresent in the session state up to date, which the next line reads.
    ports_.check();
    if (!session_.state().portPresent) {
        inv_.err << "nerimctl: "
                 << (override_.empty() ? tr("nerimctl.link.no_port")
                                       : tr("nerimctl.link.no_port_at", {override_}))
                 << '\n';
        return false;
    }
    // The monitor forgets the name once the device has gone.
    const std::string port = ports_.portName();
    try {
        session_.openPort(port);
    } catch (const CommError& e) {
        inv_.err << messageText({"IDS_0", {}}) << "\nnerimctl: " << port << ": " << e.what()
                 << '\n';
        return false;
    }
    if (!startTask(Transport::Usb)) {
        // Ended first, so that none of its messages follows the verdict.
        session_.stop();
        inv_.err << "nerimctl: "
                 << tr(repliesRefused() ? "nerimctl.link.unusable" : "nerimctl.link.silent", {port})
                 << '\n';
        return false;
    }
    return identityIsText();
}

bool ModuleConnection::identityIsText() {
    const std::string& id = data().identity.moduleId;
    if (plausibleModuleId(id)) {
        return true;
    }
    // The ID is made printable because it may hold any bytes. The hint about the key appears only
    // with --bridge.
    inv_.err << "nerimctl: the module's ID is not text (\"" << printableText(id) << "\")"
             << (viaBridge_ ? "; is the transmission key (--key) the module's?" : "") << '\n';
    return false;
}

bool ModuleConnection::startTask(Transport transport) {
    // Taken before the start, so that lost() and repliesRefused() judge by this task's messages
    // and not by older ones.
    startedAt_ = ui_.messageCount();
    if (!session_.start(transport)) {
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + kConnectWait;
    // Waiting in slices of 50 ms lets a refusal or an ended task stop the loop long before the
    // deadline.
    while (!ui_.waitForIdentified(50ms)) {
        // Retrying would only bring the same again; a task that gave up has ended.
        if (repliesRefused() || !session_.running() ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
    deadline = std::chrono::steady_clock::now() + kConnectWait;
    while (ui_.statusCount() == 0) {
        // The module is identified by now, so a break shows as a lost connection.
        if (lost() || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        ui_.waitForStatus(50ms);
    }
    return true;
}

bool ModuleConnection::repliesRefused() {
    // A wait of 0 ms only looks at what has already come.
    return ui_.waitForMessage(kReplyTooLong, 0ms, startedAt_) ||
           ui_.waitForMessage(kReplyOverdue, 0ms, startedAt_);
}

bool ModuleConnection::lost() {
    return ui_.waitForMessage(kConnectionLost, 0ms, startedAt_);
}

// An empty result has three causes: the command ended without an outcome, the module was lost, or
// the time ran out. runQuiet tells the first from the others.
std::string ModuleConnection::run(int code, int parameter,
                                  std::initializer_list<std::string> outcomes,
                                  std::chrono::seconds wait, bool keepQueue) {
    return runUntilEnd(code, parameter, outcomes, wait, keepQueue).outcome;
}

bool ModuleConnection::runQuiet(int code, int parameter) {
    return runUntilEnd(code, parameter, {}, kQuietWait, false).settled;
}

// mark must be the message count from before the command was queued, or a quick outcome is missed.
std::string ModuleConnection::await(std::size_t mark, std::initializer_list<std::string> outcomes,
                                    std::chrono::seconds wait) {
    return awaitEnd(mark, outcomes, wait).outcome;
}

ModuleConnection::Ending ModuleConnection::runUntilEnd(int code, int parameter,
                                                       std::initializer_list<std::string> outcomes,
                                                       std::chrono::seconds wait, bool keepQueue) {
    // Counted before the command is queued, so that even an immediate outcome lies after the mark.
    const std::size_t mark = ui_.messageCount();
    if (!keepQueue) {
        queue().clear();
    }
    queue().enqueue(code, parameter);
    return awaitEnd(mark, outcomes, wait);
}

ModuleConnection::Ending ModuleConnection::awaitEnd(std::size_t mark,
                                                    std::initializer_list<std::string> outcomes,
                                                    std::chrono::seconds wait) {
    // The task polls the status after every command: once two polls have passed since the
    // command was queued, it has ended, whether it showed an outcome or not.
    const int statusesBefore = ui_.statusCount();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        // With 7 statuses before, the command counts as ended at 9; the eighth may come from a
        // poll already under way. This is read before the outcomes are searched: read afterwards,
        // it could see the second poll and miss an outcome shown in between.
        const bool settled = ui_.statusCount() >= statusesBefore + 2;
        // If several outcomes have been shown, the first in the caller's list wins, not the
        // earliest. They are searched before the loss is tested, so an outcome shown just before a
        // break still counts.
        for (const auto& key : outcomes) {
            if (ui_.waitForMessage(key, 0ms, mark)) {
                return {key, true};
            }
        }
        // Lost before the command was sent or while it ran: the window would wait for the
        // module to come back, a one-shot command ends here.
        if (lost()) {
            return {};
        }
        if (settled) {
            return {{}, true};
        }
        ui_.waitForMessage("\x01", 50ms, mark);  // a short sleep that wakes on news
    }
    // Out of time: the same empty ending as a loss, with settled false.
    return {};
}

Verb moduleVerb(std::string_view words, std::string_view summary, std::string_view help,
                std::function<ModuleBody(cli::Command)> define) {
    return {words, summary, help, [define](cli::Command command) -> VerbRun {
                // The options are declared now but filled by the parser later, when this function
                // has returned. The shared pointer keeps them alive and lets each copy of the
                // returned function see the same values.
                auto link = std::make_shared<LinkOptions>();
                link->addTo(command);
                // define runs here, at declaration, so the verb's own arguments are known before
                // parsing; only the body waits for the run.
                return [link, body = define(command)](Invocation& inv) {
                    if (!link->settleKey(inv.err)) {
                        return int(kExitFailure);
                    }
                    // Lives until the body has returned, and its destructor then stops the
                    // session, also when connect() failed.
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
