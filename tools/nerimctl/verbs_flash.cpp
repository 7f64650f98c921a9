// nerimctl flash: programs a module's firmware through its bootloader, with the updater
// window's log lines and a text progress bar.
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>

#include "options.h"
#include "updater/default_transport.h"
#include "updater/updater_flow.h"
#include "updater/updater_texts.h"
#include "verb.h"

namespace nerim::ctl {
namespace {

using namespace nerim::updater;

// The engine's events, brought from its worker to the verb's thread.
class EventQueue {
public:
    // Called on the engine's worker. The lock ends before notify_one, so the woken thread does not
    // run straight into a held mutex.
    void push(BootEvent event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        ready_.notify_one();
    }
    // Gives the oldest event, or nullopt when none came within wait. The condition is tested
    // before sleeping too, so an event pushed earlier is not missed, and a wake-up without an
    // event does not end the wait.
    std::optional<BootEvent> pop(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [&] { return !events_.empty(); })) {
            return std::nullopt;
        }
        BootEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<BootEvent> events_;
};

// Puts the flow's log on out, and its errors and the progress bar on err. Both can be the same
// terminal, so each line wipes the bar before it is printed.
class TerminalView final : public UpdaterView {
public:
    TerminalView(std::ostream& out, std::ostream& err, bool drawBar)
        : out_(out), err_(err), drawBar_(drawBar) {}

    void appendLog(const std::string& text) override {
        clearBar();
        out_ << text << std::endl;
    }
    // Lines already printed stay on the terminal.
    void clearLog() override {}
    void showError(const std::string& text) override {
        clearBar();
        err_ << text << std::endl;
    }
    // There are no buttons to draw; flash asks flow.buttons() when it needs their state.
    void showButtons(const ButtonStates&) override {}

    void showProgress(const Progress& p) {
        if (!drawBar_) {
            return;
        }
        constexpr int kWidth = 40;
        // A maximum of 0 would divide by zero below. With value 30 of 120 the bar gets 30 * 40 /
        // 120 = 10 of its 40 marks and reads 25%.
        const int maximum = std::max(p.maximum, 1);
        const int value = std::clamp(p.value, 0, maximum);
        const int filled = value * kWidth / maximum;
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
             << value * 100 / maximum << "% " << std::flush;
        barShown_ = true;
    }
    void clearBar() {
        if (barShown_) {
            // The bar ends without a line break, so the cursor is still on its line: the carriage
            // return goes to the start and the escape sequence erases the rest.
            err_ << "\r\033[K" << std::flush;
            barShown_ = false;
        }
    }

private:
    std::ostream& out_;
    std::ostream& err_;
    bool drawBar_;
    bool barShown_ = false;
};

struct FlashArgs {
    std::string file;
    std::optional<std::string> socket;
    bool progress = false;
};

int flash(Invocation& inv, const FlashArgs& args) {
    const std::string& path = args.file;
    // Refuse an unreadable or malformed file before the user power-cycles the module for
    // nothing; the product can only be checked against the bootloader.
    std::string whyNot;
    // Only the check uses this object; the flow opens path again once a bootloader is connected.
    const auto file = FlashFile::open(path, &whyNot);
    if (!file) {
        inv.err << "nerimctl: " << path << ": " << text::kOpenFailed << ": " << whyNot << '\n';
        return kExitFailure;
    }
    if (!file->problem().empty()) {
        inv.err << "nerimctl: " << path << ": " << file->problem() << '\n';
        return kExitFailure;
    }

    TerminalView view(inv.out, inv.err, args.progress || ::isatty(STDERR_FILENO));
    // Declared before flow, whose callback pushes into it: locals are destroyed in reverse order,
    // so the queue outlives the flow.
    EventQueue events;
    const auto& socket = args.socket;
    UpdaterFlow flow(
        view, steadyClock(), [&] { return makeBootTransport(steadyClock(), socket); },
        [&](BootEvent e) { events.push(std::move(e)); });

    flow.connectClicked();
    if (!flow.linkOpen()) {
        return kExitFailure;
    }
    bool updating = false;
    while (flow.linkOpen()) {
        // The bar is drawn when 300 ms pass without an event; while events are waiting, they are
        // handled first.
        const auto event = events.pop(std::chrono::milliseconds(300));
        if (!event) {
            if (const auto p = flow.progress()) {
                view.showProgress(*p);
            }
            continue;
        }
        flow.handleEvent(*event);
        if (!updating) {
            if (flow.connected()) {
                flow.openFile(path);
                // The update button tells whether the flow took the file. If it is off, the loop
                // ends with no update started.
                if (!flow.buttons().update) {
                    break;
                }
                flow.updateClicked();
                // From here on the end of the sequence ends the loop. Testing sequenceRunning
                // earlier could leave before the update had begun.
                updating = true;
            } else if (flow.outcome() == UpdateOutcome::NoResponse) {
                break;
            }
        } else if (!flow.sequenceRunning()) {
            break;
        }
    }
    flow.shutdown();
    view.clearBar();
    // Whatever ended the loop, a lost link included, only Verified counts as success.
    return flow.outcome() == UpdateOutcome::Verified ? kExitOk : kExitFailure;
}

}  // namespace

std::vector<Verb> flashVerbs() {
    return {
        {"flash", "program a module's firmware through its bootloader",
         "Connects to the bootloader (USB HID 04d8:003c, or the socket of 'nerim-emu boot'\n"
         "given by --socket or NERIM_BOOT_SOCKET), checks that the file is for the connected\n"
         "product, erases, writes, verifies the CRC and starts the new firmware. The log\n"
         "lines are those of Nerim2Update; --progress draws the progress bar on standard\n"
         "error also when it is not a terminal. Exit code 0 only after a verified update.",
         [](cli::Command command) -> VerbRun {
             // The parser fills the fields after this function has returned; the shared_ptr keeps
             // them in one place until flash runs.
             auto args = std::make_shared<FlashArgs>();
             command.option("FILE.flsh", args->file, "the firmware file").required();
             command.option("--socket", args->socket, "the socket of 'nerim-emu boot'")
                 .typeName("PATH");
             command.flag("--progress", args->progress,
                          "draw the progress bar also when standard error is no terminal");
             return [args](Invocation& inv) { return flash(inv, *args); };
         }},
    };
}

}  // namespace nerim::ctl
