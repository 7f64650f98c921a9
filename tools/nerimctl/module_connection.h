// One connection of nerimctl to a module: over the port (from --port, NERIM_PORT, the app
// settings or discovery) or over TCP (--bridge/--listen), the communication task running
// headless, its messages printed.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "book/book_journal.h"
#include "link/headless_link_ui.h"
#include "link/module_session.h"
#include "options.h"
#include "remote_link_session.h"
#include "text/app_settings.h"
#include "verb.h"

namespace nerim::ctl {

class ModuleConnection {
public:
    ModuleConnection(Invocation& inv, const LinkOptions& options);
    ~ModuleConnection();

    // Opens the link and waits for the identification and a first status.
    bool connect();
    // Queues a command (after emptying the queue unless `keepQueue`) and waits for the first
    // of the outcome keys; the key, or empty when the command ended without one of them or
    // the connection was lost (the module is not waited for).
    std::string run(int code, int parameter, std::initializer_list<std::string> outcomes,
                    std::chrono::seconds wait = std::chrono::seconds(120), bool keepQueue = false);
    // Waits for an outcome of a command queued by other means.
    std::string await(std::size_t mark, std::initializer_list<std::string> outcomes,
                      std::chrono::seconds wait = std::chrono::seconds(120));
    // Queues a command without a shown outcome; true once it has ended.
    bool runQuiet(int code, int parameter = 0);

    HeadlessLinkUi& ui() { return ui_; }
    LinkData& data() { return session_.data(); }
    CommandQueue& queue() { return session_.queue(); }
    SettingsImage& image() { return session_.image(); }
    SettingsStore& store() { return session_.store(); }
    LinkState& state() { return session_.state(); }
    const AppSettings& settings() const { return settings_; }

private:
    // How a command ended: its outcome key, and whether the task went on polling after it.
    struct Ending {
        std::string outcome;
        bool settled = false;
    };
    Ending runUntilEnd(int code, int parameter, std::initializer_list<std::string> outcomes,
                       std::chrono::seconds wait, bool keepQueue);
    Ending awaitEnd(std::size_t mark, std::initializer_list<std::string> outcomes,
                    std::chrono::seconds wait);
    bool startTask(Transport transport);
    // Records the session in the module book; a book that cannot be had is reported once.
    void openBook(const LinkOptions& options);
    // The task has shown that it lost the module since the task started.
    bool lost();
    // The task has refused a reply since it started that no retry would mend: one without
    // end, or one past its time.
    bool repliesRefused();
    // False, and the user told, when the identified module's ID is not text.
    bool identityIsText();

    Invocation& inv_;
    AppSettings settings_;
    std::string override_;
    // Before the session, so that they outlive its task.
    std::unique_ptr<ModuleBook> book_;
    std::unique_ptr<BookJournal> journal_;
    ModuleSession session_;
    PortMonitor ports_;
    HeadlessLinkUi ui_{session_.store(), session_.image(), session_.data(), &ports_};
    // A malformed app setting the connection needs.
    std::string settingsError_;
    bool viaBridge_ = false;
    std::unique_ptr<RemoteLinkSession> remote_;
    // The task's messages before this index came before the task started.
    std::size_t startedAt_ = 0;
};

// What a module verb does on the connected module.
using ModuleBody = std::function<int(ModuleConnection&, Invocation&)>;

// A verb that connects to a module and runs a body; `define` declares the verb's own
// arguments on its command and returns the body. The link options are added to every one.
Verb moduleVerb(std::string_view words, std::string_view summary, std::string_view help,
                std::function<ModuleBody(cli::Command)> define);
// The same for a verb without arguments of its own.
Verb moduleVerb(std::string_view words, std::string_view summary, std::string_view help,
                ModuleBody body);

// The composed text of a task's message in the UI language.
std::string messageText(const LinkMessage& message);

}  // namespace nerim::ctl
