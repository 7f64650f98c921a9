// A whole session of the communication task against a module whose replies are the fuzzer's
// bytes: identify, status, settings read (applied to the store), events, logs, the number
// list and a settings write, all on this thread and on a virtual clock. Afterwards the store
// is built into an image, and a settings file is saved only from an image the session
// applied; whatever is saved must load back.
//
// Input: one byte choosing the commands queued after identification, then the replies, each
// a 16-bit little-endian length and that many bytes (0xFFFF: a message that failed).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <stop_token>

#include "common/clock.h"
#include "configuration/settings_file.h"
#include "link/command_queue.h"
#include "link/commands.h"
#include "link/communication_task.h"
#include "link/headless_link_ui.h"

namespace {

using nerim::Command;

// Virtual time for one thread: a sleep only moves the time on (no yield to other threads).
class OneThreadClock final : public nerim::Clock {
public:
    Duration now() const override { return now_; }
    void sleepFor(Duration d) override { now_ += d; }

private:
    Duration now_{0};
};

class ReplayedModule final : public nerim::MessageLink {
public:
    ReplayedModule(std::span<const std::uint8_t> replies, nerim::LinkState& state,
                   nerim::Clock& clock, std::stop_source& end)
        : replies_(replies), state_(state), clock_(clock), end_(end) {}

    int sendMessage(std::span<const std::uint8_t> data) override {
        return static_cast<int>(data.size());
    }

    int receiveMessage(std::span<std::uint8_t> buffer) override {
        // Each message takes a little time, so that every wait on the clock comes to an end.
        clock_.sleepMs(10);
        if (replies_.size() < 2 || clock_.nowMs() > kSessionLimitMs) {
            end_.request_stop();
            return -1;
        }
        const std::size_t declared = replies_[0] | replies_[1] << 8;
        replies_ = replies_.subspan(2);
        if (declared == 0xFFFF) {
            return -1;
        }
        const std::size_t size = std::min(declared, replies_.size());
        const auto reply = replies_.first(size);
        replies_ = replies_.subspan(size);
        if (size > buffer.size()) {
            return -1;
        }
        std::copy(reply.begin(), reply.end(), buffer.begin());
        return static_cast<int>(size);
    }

    void purgeInput() override {}
    void cancelTransfer() override {}
    bool remote() const override { return false; }
    nerim::LinkState& state() override { return state_; }
    nerim::Clock& clock() override { return clock_; }

private:
    // An hour of virtual time: far beyond any wait of a session.
    static constexpr std::int64_t kSessionLimitMs = 3'600'000;

    std::span<const std::uint8_t> replies_;
    nerim::LinkState& state_;
    nerim::Clock& clock_;
    std::stop_source& end_;
};

// Queues the chosen commands once the module is identified, as a front end would.
class SessionUi final : public nerim::HeadlessLinkUi {
public:
    SessionUi(nerim::SettingsStore& store, nerim::SettingsImage& image, nerim::LinkData& data,
              nerim::CommandQueue& queue, std::uint8_t choice)
        : HeadlessLinkUi(store, image, data), queue_(queue), choice_(choice) {
        setRequestText(nerim::RequestField::CommunicationPassword, "1234");
        setWriteOverInvalid(true);
        setWriteOtherModules(true);
        setRetryInFull(true);
    }

    void onIdentified(const nerim::ModuleIdentity& identity) override {
        HeadlessLinkUi::onIdentified(identity);
        if (queued_) {
            return;
        }
        queued_ = true;
        static constexpr struct {
            Command command;
            int parameter;
        } kChoices[] = {
            {Command::ReadSettings, 0},  {Command::ReadEvents, 0},
            {Command::ReadLogs, 0},      {Command::ReadNumberList, 0},
            {Command::WriteSettings, 0}, {Command::ReadSettings, nerim::kReadToCompare},
            {Command::ReadEvents, 1},    {Command::ReadLogs, 1},
        };
        for (std::size_t bit = 0; bit < std::size(kChoices); ++bit) {
            if (choice_ & (1u << bit)) {
                queue_.enqueue(nerim::code(kChoices[bit].command), kChoices[bit].parameter);
            }
        }
    }

private:
    nerim::CommandQueue& queue_;
    std::uint8_t choice_;
    bool queued_ = false;
};

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = [] {
        char folder[] = "/tmp/nerim-fuzz-session-XXXXXX";
        if (!mkdtemp(folder)) {
            std::abort();
        }
        return std::filesystem::path(folder) / "read.nmc";
    }();
    return path;
}

// A file saved from an image must load back; anything else is a file the user cannot open.
void saveAndLoadBack(const nerim::SettingsFile& file) {
    const nerim::FileSecrets secrets = nerim::defaultFileSecrets();
    if (nerim::writeSettingsFile(scratchFile(), file, secrets).result != nerim::FileResult::Ok) {
        return;
    }
    nerim::SettingsImage image;
    nerim::SettingsStore store;
    if (nerim::loadSettingsFile(scratchFile(), secrets, std::nullopt, image, store).result !=
        nerim::FileResult::Ok) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    OneThreadClock clock;
    nerim::LinkState state;
    state.portPresent = true;
    nerim::CommandQueue queue;
    nerim::SettingsImage image;
    nerim::SettingsStore store;
    nerim::LinkData linkData;
    std::stop_source end;
    ReplayedModule module(std::span(data + 1, size - 1), state, clock, end);
    SessionUi ui(store, image, linkData, queue, data[0]);
    nerim::CommunicationTask task({module, nullptr, state, queue, image, linkData, ui, clock});
    task.runHere(end.get_token());

    if (ui.applied()) {
        nerim::SettingsFile file;
        file.model = linkData.identity.model;
        file.moduleId = nerim::moduleIdFrom(linkData.identity.moduleId);
        file.image = image.bytes();
        saveAndLoadBack(file);
    }
    // The store, whatever the module put into it, builds into an image that saves and loads.
    if (image.buildFromSettings(store) > 0) {
        nerim::SettingsFile built;
        built.model = store.model;
        built.image = image.bytes();
        saveAndLoadBack(built);
    }
    return 0;
}
