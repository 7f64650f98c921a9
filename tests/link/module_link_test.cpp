// The engine against nerim-emu module on a real pseudo-terminal: the communication task
// with a headless front end, and the exchanges on their own where a table is clearer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "emulator_process.h"
#include "link/headless_link_ui.h"
#include "link/module_operations.h"
#include "link/module_session.h"
#include "voice/voice_upload.h"

namespace nerim {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The limit given to most waits here; the emulator is a separate process running in real time.
constexpr auto kWait = 30s;

fs::path freshDir() {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/nerim-link-XXXXXX";
    return fs::path(::mkdtemp(tmpl));
}

std::vector<std::uint8_t> readFile(const fs::path& p) {
    // A file that cannot be opened gives an empty vector, which then shows up as a mismatch with
    // the image.
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Returns the newest entry of the emulator's command log, where a command stands as its decimal
// code, or an empty string when there is no log.
std::string lastCommand(const fs::path& dir) {
    std::ifstream in(dir / "commands.log");
    std::string line, last;
    while (std::getline(in, line)) {
        last = line;
    }
    return last;
}

// One emulated module and the engine's session with it over USB.
class Session {
public:
    // The port lookup runs later through the lambda, which needs dir_ to be set by then; dir_ is
    // declared ahead of ports_ for that reason. The link and the dump directory both lie in the
    // fresh directory, so sessions do not see each other's files.
    explicit Session(std::vector<std::string> args)
        : dir_(freshDir()), ports_(state, [this] { return discoverModulePort(linkPath()); }) {
        args.insert(args.end(), {"--link", linkPath(), "--dump-dir", dir_.string()});
        emulator_ = std::make_unique<test::EmulatorProcess>(
            std::string(NERIM_BIN_DIR) + "/nerim-emu", args);
        session.setUi(ui);
    }
    // Members are destroyed in reverse order, so ui would go first while the task might still call
    // it; hence the explicit stop. The emulator ends before its directory is removed, and the
    // error_code overload keeps a failed removal from throwing out of a destructor.
    ~Session() {
        session.stop();  // before the front end below goes
        emulator_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string linkPath() const { return (dir_ / "tty").string(); }
    const fs::path& dir() const { return dir_; }
    // Identified and polling: a queued command now is not swept away by the queue clearing
    // that follows an identification.
    bool ready() { return ui.waitForIdentified(kWait) && ui.waitForStatus(kWait); }
    // Tests assert this themselves, because a fatal gtest assertion cannot be used in a
    // constructor.
    bool started() const { return emulator_->running(); }

    // Opens the port as the connect action does.
    void open() {
        ports_.check();
        session.openPort(ports_.portName());
    }
    void startTask() {
        open();
        // A failure here leaves startTask() but not the calling test, which goes on to its own
        // ready() check.
        ASSERT_TRUE(session.start(Transport::Usb));
    }

    // Has to come before the references below, which bind to its parts, and before ports_, whose
    // constructor takes state.
    ModuleSession session;
    LinkState& state = session.state();
    MessageLink& link = session.usbLink();
    CommandQueue& queue = session.queue();
    SettingsImage& image = session.image();
    SettingsStore& store = session.store();
    LinkData& data = session.data();

private:
    fs::path dir_;
    std::unique_ptr<test::EmulatorProcess> emulator_;
    PortMonitor ports_;

public:
    // Declared last because it is built from the store, image, data and port monitor above.
    HeadlessLinkUi ui{store, image, data, &ports_};
};

TEST(ModuleLinkTest, IdentifiesAndPollsTheStatus) {
    Session s({"--model", "quadrim", "--id", "QDR0000000000042"});
    ASSERT_TRUE(s.started());
    s.startTask();
    ASSERT_TRUE(s.ready());
    EXPECT_EQ(s.data.identity.model, DeviceModel::Quadrim);
    EXPECT_EQ(s.data.identity.moduleId, "QDR0000000000042");
    EXPECT_EQ(s.data.identity.firmwareVersion, 23);
    // Identification must reach three places: the identity record, the store's model and the
    // version fields of the image.
    EXPECT_EQ(s.store.model, DeviceModel::Quadrim);
    EXPECT_EQ(s.image.firmwareVersion(), 23);
    EXPECT_EQ(s.image.layoutVersion(), 14);
    ASSERT_TRUE(s.ui.waitForStatus(kWait));
    EXPECT_EQ(s.data.status.get().operatorName(), "Orange PL");
    EXPECT_TRUE(s.data.status.get().clockSet());
    // No waiting is needed: ready() has already seen the identification, so its message must be on
    // record.
    EXPECT_TRUE(s.ui.waitForMessage("IDS_558", 0s));
}

// The window reads the status off the task's thread (its board-model timer, the voice
// upload's worker) while the task keeps polling: every copy it gets is one whole reply.
TEST(ModuleLinkTest, TheStatusIsReadWholeWhileTheTaskPollsIt) {
    // A second thread copies the status in a tight loop while the task replaces it. An operator
    // name other than the expected one counts as a torn copy.
    Session s({"--model", "quadrim"});
    ASSERT_TRUE(s.started());
    s.startTask();
    ASSERT_TRUE(s.ready());
    std::atomic<bool> stop{false};
    int torn = 0;
    int refused = 0;
    std::thread reader([&] {
        while (!stop) {
            const ModuleStatus status = s.data.status.get();
            torn += status.operatorName() != "Orange PL" ? 1 : 0;
            // A queue of its own keeps these upload attempts away from the task. The file does not
            // exist, so a start is expected to be refused.
            CommandQueue queue;
            const VoiceUploadStart start =
                uploadVoiceSlot(1, s.dir() / "missing.amr", s.data, queue, Converter{});
            refused += start.queued ? 0 : 1;
        }
    });
    // The result is kept and checked after the join. An ASSERT at this point could leave the test
    // with the thread still joinable, and its destructor would end the process.
    const bool polled =
        s.ui.waitForStatus(kWait) && s.ui.waitForStatus(kWait) && s.ui.waitForStatus(kWait);
    stop = true;
    reader.join();
    EXPECT_TRUE(polled);
    EXPECT_EQ(torn, 0);
    // Shows that the reader completed at least one round; without it, zero torn copies could mean
    // that nothing was read.
    EXPECT_GT(refused, 0);
}

// Both ways of writing in one session: a single changed byte goes out as command 48, 70 changed
// bytes as command 2. After either one the emulator's dump must equal the engine's image byte for
// byte.
TEST(ModuleLinkTest, ReadsSettingsThenWritesOneByteShortAnd70BytesInFull) {
    Session s({});
    ASSERT_TRUE(s.started());
    s.ui.setRequestText(RequestField::CommunicationPassword, "123456");
    s.startTask();
    ASSERT_TRUE(s.ready());
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_133", kWait));
    ASSERT_TRUE(s.ui.waitForApplied(kWait));
    // The module's own communication password arrived inside COMM.
    EXPECT_EQ(std::memcmp(s.store.bytes(SectionId::Comm).data() + 2, "123456", 6), 0);

    // The edit is made in the store and not in the image, so the write has a difference to find.
    // XOR with a nonzero value changes the byte whatever it was.
    s.store.bytes(SectionId::Input)[40] ^= 0x5A;
    // Taken before the command is queued, so the wait below accepts a message from this write and
    // not one recorded earlier.
    std::size_t mark = s.ui.messageCount();
    s.queue.enqueue(code(Command::WriteSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_573", kWait, mark));
    EXPECT_EQ(lastCommand(s.dir()), "48");
    EXPECT_EQ(readFile(s.dir() / "settings.bin"),
              std::vector<std::uint8_t>(s.image.bytes().begin(), s.image.bytes().end()));

    for (int i = 0; i < 70; ++i) {
        s.store.bytes(SectionId::Out)[i] ^= 0xFF;
    }
    mark = s.ui.messageCount();
    s.queue.enqueue(code(Command::WriteSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_573", kWait, mark));
    EXPECT_EQ(lastCommand(s.dir()), "2");
    EXPECT_EQ(readFile(s.dir() / "settings.bin"),
              std::vector<std::uint8_t>(s.image.bytes().begin(), s.image.bytes().end()));
    EXPECT_FALSE(s.state.forceFullWrite);
}

// Gives the whole log rather than its last entry, so a test can show that a command was not sent
// at any point of the session.
std::vector<std::string> commandsOf(const fs::path& dir) {
    std::ifstream in(dir / "commands.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A write whose read brings no valid image of the module keeps no backup and builds no
// change list against the image it last had. A module that refused the password gets
// nothing, whatever the answers; a blank one the whole image, only when the user agrees.
TEST(ModuleLinkTest, AWriteWithoutTheModulesImageSendsTheWholeImageOnlyToABlankModule) {
    // Here shown is the message the write must report, agreed is the user's answer about writing
    // over invalid settings, and written tells whether the module may receive anything. The first
    // case agrees and still expects no write.
    const struct {
        const char* name;
        std::vector<std::string> module;
        const char* shown;
        bool agreed;
        bool written;
    } cases[] = {
        {"wrong password", {"--password", "654321"}, "IDS_580", true, false},
        {"blank, not agreed", {"--fault", "blank"}, "Komunikacja.no_valid_settings", false, false},
        {"blank, agreed", {"--fault", "blank"}, "Komunikacja.no_valid_settings", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.module);
        ASSERT_TRUE(s.started());
        s.ui.setRequestText(RequestField::CommunicationPassword, "123456");
        // A valid place is set so that the missing directory checked at the end means no backup
        // was made, not that there was nowhere to put one.
        s.ui.setBackupPlace(BackupPlace{s.dir() / "backups", defaultFileSecrets()});
        // Agreed to in all three cases, so a write that stays away cannot be blamed on the missing
        // backup.
        s.ui.setWriteWithoutBackup(true);
        s.ui.setWriteOverInvalid(c.agreed);
        s.startTask();
        ASSERT_TRUE(s.ready());
        // One byte away from the image the task holds: a short write, were it measured.
        s.store.bytes(SectionId::Input)[40] = 0x5A;
        const std::size_t mark = s.ui.messageCount();
        s.queue.enqueue(code(Command::WriteSettings));
        ASSERT_TRUE(s.ui.waitForMessage(c.shown, kWait, mark));
        if (c.written) {
            ASSERT_TRUE(s.ui.waitForMessage("IDS_573", kWait, mark));
            EXPECT_EQ(lastCommand(s.dir()), "2");
            EXPECT_EQ(readFile(s.dir() / "settings.bin"),
                      std::vector<std::uint8_t>(s.image.bytes().begin(), s.image.bytes().end()));
        } else {
            // Waiting for a status after the message lets the task move on before the log is read;
            // a write sent late would otherwise be missed.
            ASSERT_TRUE(s.ui.waitForStatus(kWait));
            const auto commands = commandsOf(s.dir());
            // Neither the full write, 2, nor the change list, 48, may appear anywhere in the log.
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "2"), 0);
            EXPECT_EQ(std::count(commands.begin(), commands.end(), "48"), 0);
        }
        EXPECT_FALSE(fs::exists(s.dir() / "backups"));
        EXPECT_TRUE(s.ui.lastBackup().empty());
    }
}

TEST(ModuleLinkTest, WrongPasswordIsReported) {
    Session s({"--password", "654321"});
    ASSERT_TRUE(s.started());
    s.ui.setRequestText(RequestField::CommunicationPassword, "123456");
    s.startTask();
    ASSERT_TRUE(s.ready());
    // A copy, taken after ready() because identification itself sets the versions in the image. A
    // refused read must leave these bytes as they were.
    const auto before = s.image.bytes();
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_580", kWait)) << ::testing::PrintToString(s.ui.messages());
    EXPECT_FALSE(s.ui.applied());
    EXPECT_EQ(s.image.bytes(), before);
}

// The link goes away during the first settings read. The failure has to be reported with nothing
// applied, and the same session must then find the port, identify again and complete a second read
// without being restarted.
TEST(ModuleLinkTest, LinkDroppedMidReadIsReportedAndRecovered) {
    Session s({"--fault", "drop:5"});
    ASSERT_TRUE(s.started());
    s.ui.setRequestText(RequestField::CommunicationPassword, "123456");
    s.startTask();
    ASSERT_TRUE(s.ready());
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_582", kWait));
    EXPECT_FALSE(s.ui.applied());
    // IDS_558 was already recorded by the first identification, so the waits below count from here
    // to catch the second one.
    const std::size_t mark = s.ui.messageCount();
    ASSERT_TRUE(s.ui.waitForMessage("IDS_604", kWait, mark));
    // The device came back under the same name: the task reopens it and identifies again.
    ASSERT_TRUE(s.ui.waitForMessage("IDS_558", kWait, mark));
    ASSERT_TRUE(s.ready()) << ::testing::PrintToString(s.ui.messages());
    s.queue.enqueue(code(Command::ReadSettings));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_133", kWait, mark));
    EXPECT_TRUE(s.ui.waitForApplied(kWait));
}

TEST(ModuleLinkTest, EventMemoryOfManySizes) {
    struct Case {
        int events;
        int scope;  // 1 all, 0 the last 100
        int count;
    };
    for (const Case c : {Case{0, 1, 0}, Case{100, 1, 100}, Case{120, 1, 120}, Case{150, 0, 100}}) {
        SCOPED_TRACE(c.events);
        Session s({"--events", std::to_string(c.events)});
        ASSERT_TRUE(s.started());
        // No task runs in this test; the exchange is called directly on the test's thread, so the
        // port is marked present by hand.
        s.state.portPresent = true;
        s.open();
        // Filled with a nonzero pattern so that the zero check on the tail proves receiveEvents()
        // cleared it, rather than finding memory that was zero before.
        std::fill(s.data.events.begin(), s.data.events.end(), 0xEE);
        ASSERT_TRUE(sendRequest(
            s.link, byteRequest(Command::ReadEvents, static_cast<std::uint8_t>(c.scope))));
        // Starts at -1 so that a callback that is not made is noticed even in the case with 0
        // events.
        int announced = -1;
        const ChunkedRead read =
            receiveEvents(s.link, s.data, [&](std::int32_t n) { announced = n; });
        EXPECT_EQ(read.outcome, ChunkedOutcome::Ok);
        EXPECT_EQ(read.count, c.count);
        EXPECT_EQ(announced, c.count);
        // The list begins with its marker when the whole memory was read; records past the
        // count are zero.
        if (c.scope == 1 && c.count > 0) {
            EXPECT_EQ(s.data.events[0], 255);
        }
        for (int i = 0; i < c.count; ++i) {
            // Records are 64 bytes long, so record 2 is tested at index 64 * 2 + 7 = 135.
            EXPECT_NE(s.data.events[64 * i + 7], 0) << "record " << i;
        }
        // The part after the last record starts at 64 * count: 7680 for 120 events, and index 0
        // for none, where the whole buffer must be zero.
        EXPECT_TRUE(std::all_of(s.data.events.begin() + 64 * c.count, s.data.events.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

TEST(ModuleLinkTest, QuadrimNumberListBothWays) {
    Session s({"--model", "quadrim", "--numbers", "3"});
    ASSERT_TRUE(s.started());
    s.startTask();
    ASSERT_TRUE(s.ready());
    s.queue.enqueue(code(Command::ReadNumberList));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_167", kWait));
    EXPECT_EQ(s.data.numberCount, 3);
    EXPECT_STREQ(s.data.numberEntries[1].name.data(), "Osoba 2");
    EXPECT_STREQ(s.data.numberEntries[1].phone.data(), "+48500001001");

    // 150 entries need two text messages.
    std::fill(s.data.numberEntries.begin(), s.data.numberEntries.end(), NumberListEntry{});
    // Entry 9 becomes "Nr 9" with phone +48600100009 and group 'b', since 9 % 8 is 1. The copies
    // carry no terminator and rely on the entries having been zeroed just above.
    for (int i = 0; i < 150; ++i) {
        const std::string name = "Nr " + std::to_string(i),
                          phone = "+48600" + std::to_string(100000 + i);
        auto& e = s.data.numberEntries[static_cast<std::size_t>(i)];
        std::memcpy(e.name.data(), name.data(), name.size());
        std::memcpy(e.phone.data(), phone.data(), phone.size());
        e.group[0] = static_cast<char>('a' + i % 8);
    }
    s.data.numberCount = 150;
    const std::string service = "+48700800900";
    std::memcpy(s.data.serviceNumber.data(), service.data(), service.size());
    // A copy of what is sent, because the entries themselves are cleared before the list is read
    // back.
    const auto written = s.data.numberEntries;
    std::size_t mark = s.ui.messageCount();
    s.queue.enqueue(code(Command::WriteNumberList));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_153", kWait, mark));

    // Emptied so that the comparison below can succeed only with data that came back from the
    // module.
    std::fill(s.data.numberEntries.begin(), s.data.numberEntries.end(), NumberListEntry{});
    s.data.serviceNumber.fill(0);
    // IDS_167 was already shown for the first read, so without a fresh mark the wait would accept
    // that old message.
    mark = s.ui.messageCount();
    s.queue.enqueue(code(Command::ReadNumberList));
    ASSERT_TRUE(s.ui.waitForMessage("IDS_167", kWait, mark));
    EXPECT_EQ(s.data.numberCount, 150);
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 150, s.data.numberEntries.begin()));
    // The entry just past the 150 written must come back blank.
    EXPECT_STREQ(s.data.numberEntries[150].name.data(), "");  // "1001,,,a"
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data.serviceNumber.data())), service);
}

}  // namespace
}  // namespace nerim
