// Faults on the module link, seen by the communication task against nerim-emu module: each
// ends with its message, leaves the settings in memory as they were, and the same task
// instance connects again once the module is back. Faults the emulator cannot make on its
// own (a cut in the middle of a write, a line that NAKs or garbles everything) come from a
// transport between the block layer and the serial port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "../link/emulator_process.h"
#include "link/communication_task.h"
#include "link/headless_link_ui.h"
#include "link/serial_link.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kWait = 30s;
// A line that refuses every block is given up only after the repeats of several messages.
constexpr auto kStormWait = 90s;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;

// Between the block layer and the port: passes everything until told to misbehave.
class FaultyTransport final : public ByteTransport {
public:
    explicit FaultyTransport(ByteTransport& inner) : inner_(inner) {}

    // The line answers every block with NAK (the module still receives it).
    std::atomic<bool> nakStorm{false};
    // Every 40th byte from the module arrives with a bit flipped.
    std::atomic<bool> garble{false};
    // Runs once, on the task's thread, when the bytes written since arming pass `bytes`.
    void cutAfter(std::size_t bytes, std::function<void()> cut) {
        written_ = 0;
        cutAt_ = bytes;
        cut_ = std::move(cut);
        cutArmed_ = true;
    }

    bool write(std::span<const std::uint8_t> bytes) override {
        if (cutArmed_ && (written_ += bytes.size()) > cutAt_) {
            cutArmed_ = false;
            cut_();
        }
        lastWasBlock_ = bytes.size() > 64;
        return inner_.write(bytes);
    }
    int readByte(int polls, const Deadline& deadline) override {
        int b = inner_.readByte(polls, deadline);
        if (nakStorm && lastWasBlock_ && b == kAck) {
            b = kNak;
        }
        lastWasBlock_ = false;
        if (garble && b >= 0 && ++readCount_ % 40 == 0) {
            b ^= 0x10;
        }
        return b;
    }
    void purgeInput() override { inner_.purgeInput(); }
    void flushOutput() override { inner_.flushOutput(); }

private:
    ByteTransport& inner_;
    std::atomic<bool> cutArmed_{false};
    std::size_t written_ = 0;
    std::size_t cutAt_ = 0;
    std::function<void()> cut_;
    bool lastWasBlock_ = false;
    std::size_t readCount_ = 0;
};

// One emulated module (restartable under the same device name) and one engine instance.
class Session {
public:
    explicit Session(std::vector<std::string> args)
        : dir_(freshDir()), ports_(state, [this] { return discoverModulePort(linkPath()); }) {
        startModule(std::move(args));
    }
    ~Session() {
        task_.reset();
        emulator_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void startModule(std::vector<std::string> args) {
        emulator_.reset();
        args.insert(args.end(), {"--link", linkPath(), "--dump-dir", dir_.string()});
        emulator_ = std::make_unique<test::EmulatorProcess>(
            std::string(NERIM_BIN_DIR) + "/nerim-emu", args);
    }
    // The module unplugged: its process ends and the device disappears.
    void unplug() { emulator_.reset(); }
    bool moduleRunning() const { return emulator_ && emulator_->running(); }

    void startTask() {
        ports_.check();
        serial.attach(SerialLink::openPort(ports_.portName()));
        task_ = std::make_unique<CommunicationTask>(
            CommunicationTaskContext{link, &serial, state, queue, image, data, ui, steadyClock()});
        task_->start();
    }
    bool ready() { return ui.waitForIdentified(kWait) && ui.waitForStatus(kWait); }
    // Connected and polling, with settings the user has changed (a reset would show) and a
    // copy of them and of the image to compare with after the fault.
    bool connectWithEditedSettings() {
        ui.setRequestText(RequestField::CommunicationPassword, "123456");
        startTask();
        if (!ready()) {
            return false;
        }
        store.bytes(SectionId::Input)[40] ^= 0x5A;
        store.bytes(SectionId::Out)[3] ^= 0xA5;
        storeBefore = store;
        imageBefore = image.bytes();
        return true;
    }
    bool storeUnchanged() const { return store == storeBefore; }
    bool imageUnchanged() const { return image.bytes() == imageBefore; }

    // Reads the settings with the right password: the proof that the task works again.
    ::testing::AssertionResult readsSettingsAgain() {
        if (!ready()) {
            return ::testing::AssertionFailure() << "no identification " << trail();
        }
        const std::size_t mark = ui.messageCount();
        queue.enqueue(code(Command::ReadSettings));
        if (!ui.waitForMessage("IDS_133", kWait, mark) || !ui.waitForApplied(kWait)) {
            return ::testing::AssertionFailure() << "no settings read " << trail();
        }
        return ::testing::AssertionSuccess();
    }
    // Waits for the first of `keys` shown after `from`; the key, or "" on time-out.
    std::string waitForAny(std::initializer_list<std::string> keys, std::size_t from) {
        const auto end = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < end) {
            const auto all = ui.messages();
            for (std::size_t i = from; i < all.size(); ++i) {
                for (const auto& k : keys) {
                    if (all[i] == k || all[i].rfind(k + " ", 0) == 0) {
                        return k;
                    }
                }
            }
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }
    std::string trail() const { return ::testing::PrintToString(ui.messages()); }

    LinkState state;
    SerialLink serial{state, steadyClock()};
    FaultyTransport faults{serial};
    BlockMessageLink link{faults, state, steadyClock()};
    CommandQueue queue;
    SettingsImage image;
    SettingsStore store;
    LinkData data;
    SettingsStore storeBefore;
    SettingsImage::Bytes imageBefore{};

private:
    static fs::path freshDir() {
        char tmpl[] = "/tmp/nerim-faults-XXXXXX";
        return fs::path(::mkdtemp(tmpl));
    }
    std::string linkPath() const { return (dir_ / "tty").string(); }

    fs::path dir_;
    std::unique_ptr<test::EmulatorProcess> emulator_;
    PortMonitor ports_;

public:
    HeadlessLinkUi ui{store, image, data, &ports_};

private:
    std::unique_ptr<CommunicationTask> task_;
};

TEST(EngineFaults, LinkDroppedDuringSettingsReadKeepsSettingsAndReconnects) {
    Session s({"--fault", "drop:5"});
    ASSERT_TRUE(s.moduleRunning());
    ASSERT_TRUE(s.connectWithEditedSettings());
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_582", kWait)) << s.trail();
    EXPECT_FALSE(s.ui.applied());
    EXPECT_TRUE(s.storeUnchanged());
    EXPECT_TRUE(s.imageUnchanged());
    // The emulated device comes back under its name by itself.
    EXPECT_TRUE(s.readsSettingsAgain());
}

TEST(EngineFaults, LinkDroppedDuringSettingsWriteKeepsSettingsAndReconnects) {
    Session s({});
    ASSERT_TRUE(s.moduleRunning());
    ASSERT_TRUE(s.connectWithEditedSettings());
    const std::size_t mark = s.ui.messageCount();
    // Cut after the request and a few kilobytes of the image.
    s.faults.cutAfter(4000, [&s] { s.unplug(); });
    s.state.forceFullWrite = true;
    s.queue.enqueue(code(Command::WriteSettings));
    const std::string outcome = s.waitForAny({"IDS_578", "IDS_604"}, mark);
    ASSERT_FALSE(outcome.empty()) << s.trail();
    EXPECT_TRUE(s.ui.waitForMessage("IDS_604", kWait, mark)) << s.trail();
    EXPECT_TRUE(s.storeUnchanged());
    s.startModule({});
    ASSERT_TRUE(s.moduleRunning());
    EXPECT_TRUE(s.readsSettingsAgain());
}

TEST(EngineFaults, LinkDroppedDuringEventReadIsReportedAndReconnects) {
    // Status and identity fit in one block; the event messages take four.
    Session s({"--events", "600", "--fault", "drop:3"});
    ASSERT_TRUE(s.moduleRunning());
    ASSERT_TRUE(s.connectWithEditedSettings());
    s.queue.enqueue(code(Command::ReadEvents), 1);
    ASSERT_TRUE(s.ui.waitForMessage("IDS_561", kWait)) << s.trail();
    EXPECT_TRUE(s.storeUnchanged());
    EXPECT_TRUE(s.readsSettingsAgain());
    const std::size_t mark = s.ui.messageCount();
    s.queue.enqueue(code(Command::ReadEvents), 1);
    EXPECT_TRUE(s.ui.waitForMessage("IDS_563", kWait, mark)) << s.trail();
    EXPECT_EQ(s.data.eventCount, 600);
}

TEST(EngineFaults, NakStormEndsTheConnectionAndItComesBackWhenTheLineClears) {
    Session s({});
    ASSERT_TRUE(s.moduleRunning());
    ASSERT_TRUE(s.connectWithEditedSettings());
    const std::size_t mark = s.ui.messageCount();
    s.faults.nakStorm = true;
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_604", kStormWait, mark)) << s.trail();
    EXPECT_FALSE(s.ui.applied());
    EXPECT_TRUE(s.storeUnchanged());
    EXPECT_TRUE(s.imageUnchanged());
    s.faults.nakStorm = false;
    EXPECT_TRUE(s.readsSettingsAgain());
}

TEST(EngineFaults, CorruptedBlocksAreRepeatedOrTheReadFailsCleanly) {
    // One block with a wrong CRC: repeated, and the read succeeds.
    {
        Session s({"--fault", "badcrc:3"});
        ASSERT_TRUE(s.moduleRunning());
        s.ui.setRequestText(RequestField::CommunicationPassword, "123456");
        s.startTask();
        EXPECT_TRUE(s.readsSettingsAgain());
    }
    // A line that garbles every 40th byte: no block gets through; nothing is applied.
    Session s({});
    ASSERT_TRUE(s.moduleRunning());
    ASSERT_TRUE(s.connectWithEditedSettings());
    const std::size_t mark = s.ui.messageCount();
    s.faults.garble = true;
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_FALSE(s.waitForAny({"IDS_582", "IDS_604"}, mark).empty()) << s.trail();
    EXPECT_FALSE(s.ui.applied());
    EXPECT_TRUE(s.storeUnchanged());
    EXPECT_TRUE(s.imageUnchanged());
    s.faults.garble = false;
    EXPECT_TRUE(s.readsSettingsAgain());
}

TEST(EngineFaults, SilentModuleIsWaitedForUntilAnAnsweringOneIsPluggedIn) {
    Session s({"--fault", "silence"});
    ASSERT_TRUE(s.moduleRunning());
    s.ui.setRequestText(RequestField::CommunicationPassword, "123456");
    s.startTask();
    ASSERT_TRUE(s.ui.waitForMessage("IDS_571", kWait)) << s.trail();
    EXPECT_FALSE(s.ui.identifiedNow());
    s.startModule({});
    ASSERT_TRUE(s.moduleRunning());
    EXPECT_TRUE(s.readsSettingsAgain());
}

TEST(EngineFaults, WrongPasswordKeepsSettingsAndTheRightOneReads) {
    Session s({"--password", "654321"});
    ASSERT_TRUE(s.moduleRunning());
    ASSERT_TRUE(s.connectWithEditedSettings());
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_580", kWait)) << s.trail();
    EXPECT_FALSE(s.ui.applied());
    EXPECT_TRUE(s.storeUnchanged());
    EXPECT_TRUE(s.imageUnchanged());
    s.ui.setRequestText(RequestField::CommunicationPassword, "654321");
    EXPECT_TRUE(s.readsSettingsAgain());
}

}  // namespace
}  // namespace nerim
