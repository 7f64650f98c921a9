// The SMS console and the voice slots against nerim-emu module over a real pseudo-terminal,
// through the communication task; and the update check's answers to version files.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <fstream>
#include <iterator>

#include "../link/emulator_process.h"
#include "link/headless_link_ui.h"
#include "link/module_session.h"
#include "link/port_discovery.h"
#include "text/app_settings.h"
#include "text/ui_text.h"
#include "ui_fixture.h"
#include "update_check.h"
#include "voice/voice_group.h"
#include "windows/sms_console.h"

namespace nerim::test {
namespace {

namespace fs = std::filesystem;

// The task's front end: the console gives the SMS text and takes the answers, on the UI
// thread, as the main window's port does.
class ConsoleLinkUi : public HeadlessLinkUi {
public:
    using HeadlessLinkUi::HeadlessLinkUi;
    // Null until a test sets it. While it is null, SMS text requests go to the base class and
    // answers go no further than the base class.
    app::SmsConsole* console = nullptr;

    std::string requestText(RequestField field) override {
        if (field != RequestField::VirtualSmsText || !console) {
            return HeadlessLinkUi::requestText(field);
        }
        std::string text;
        // The console is a widget, so the task's thread must not read it directly. The blocking
        // call runs the lambda on the console's thread and holds the task until it returns, which
        // is why capturing the local text by reference works. The test thread has to keep
        // processing events meanwhile, and calling this from that thread itself would deadlock.
        QMetaObject::invokeMethod(
            console, [&] { text = console->messageText().toStdString(); },
            Qt::BlockingQueuedConnection);
        return text;
    }
    void addVirtualSmsAnswer(const std::string& text) override {
        HeadlessLinkUi::addVirtualSmsAnswer(text);
        // This call doesn't wait, so the lambda takes copies of the pointer and the text: the
        // caller's string may be gone by the time the UI thread runs it.
        if (console) {
            QMetaObject::invokeMethod(
                console, [c = console, text] { c->addAnswer(QString::fromStdString(text)); },
                Qt::QueuedConnection);
        }
    }
};

// Runs a session against an emulator process of its own for each test. Members are built in
// declaration order, and the later ones refer to the earlier ones: the references need session,
// ports needs state, and ui needs store, image, data and ports.
class ModuleConsoleTest : public UiTest {
protected:
    // The order matters: the emulator must be up before ports.check() looks for its link, the port
    // name found goes to the session, and the UI is attached before start() so that the task has
    // someone to call. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        UiTest::SetUp();
        dir = home().toStdString() + "/emu";
        fs::create_directories(dir);
        emulator = std::make_unique<EmulatorProcess>(
            std::string(NERIM_BIN_DIR) + "/nerim-emu",
            std::vector<std::string>{"--link", (dir / "tty").string(), "--dump-dir", dir.string()});
        ASSERT_TRUE(emulator->running());
        ports.check();
        session.openPort(ports.portName());
        session.setUi(ui);
        ASSERT_TRUE(session.start(Transport::Usb));
        // Wait for identification and a first status, so that test bodies start with a module that
        // is already answering.
        ASSERT_TRUE(waitFor([&] { return ui.identifiedNow() && ui.statusCount() > 0; }, 30000));
    }
    void TearDown() override {
        // The task may be inside a call to the UI: keep it running until the end.
        std::atomic<bool> done{false};
        // stop() runs on a helper thread because the task may be blocked in a call that needs this
        // thread. Stopping from here directly could leave both waiting for each other.
        std::thread stopper([&] {
            session.stop();
            done = true;
        });
        // Processing events here lets such a call finish. The join comes after it, and the
        // emulator goes last, so the module stays present until the session has stopped.
        waitFor([&] { return done.load(); }, 30000);
        stopper.join();
        emulator.reset();
    }
    // Reads the emulator's command log from the start on each call, one entry per line. A log that
    // can't be opened gives an empty list.
    std::vector<std::string> commandsReceived() const {
        std::ifstream in(dir / "commands.log");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) {
            lines.push_back(l);
        }
        return lines;
    }

    fs::path dir;
    std::unique_ptr<EmulatorProcess> emulator;
    ModuleSession session;
    LinkState& state = session.state();
    CommandQueue& queue = session.queue();
    SettingsImage& image = session.image();
    SettingsStore& store = session.store();
    LinkData& data = session.data();
    // The lambda reads dir when the port is looked up, not when it is created, so it sees the path
    // that SetUp assigns later.
    PortMonitor ports{state, [this] { return discoverModulePort((dir / "tty").string()); }};
    ConsoleLinkUi ui{store, image, data, &ports};
};

// Follows one SMS through the whole loop: the console queues a request, the task fetches the text
// through requestText, the emulator replies, and addVirtualSmsAnswer brings the reply back to the
// console.
TEST_F(ModuleConsoleTest, ConsoleComposesACommandAndTheModuleAnswersIt) {
    app::SmsConsole console;
    ui.console = &console;
    console.userPassword = [] { return QString("1234"); };
    // Clearing first leaves this request as the one waiting command. The text isn't queued with
    // it; the task asks the console for it later.
    console.queueRequest = [this] {
        queue.clear();
        queue.enqueue(code(Command::VirtualSms));
    };
    auto* input = console.findChild<QLineEdit*>("sms_input");
    auto* answers = console.findChild<QTextEdit*>("sms_box");
    console.chooseCommand("stan");
    // The password and the word are each followed by a space: 4 + 1 + 4 + 1 = 10 characters, which
    // leaves 150 of 160.
    EXPECT_EQ(input->text(), "1234 stan ");
    EXPECT_EQ(console.findChild<QLabel*>("charsleft")->text(), "Pozostało znaków: 150");

    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !answers->toPlainText().isEmpty(); }, 20000));
    // The emulator knows the password and the word: it answers with the module's state.
    EXPECT_TRUE(answers->toPlainText().startsWith("Stan: czuwanie"))
        << answers->toPlainText().toStdString();
    const auto commands = commandsReceived();
    // The whole log line must equal "25"; a longer line that contains it would not match.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "25"), commands.end());

    // The arm button sends the Polish word at once; each send clears the answers first.
    QTest::mouseClick(console.findChild<QPushButton*>("arm_all_button"), Qt::LeftButton);
    EXPECT_EQ(input->text(), "1234 zal");
    // Comparing the whole text also proves the clearing: had the earlier "Stan" answer stayed in
    // the box, this would time out.
    ASSERT_TRUE(waitFor([&] { return answers->toPlainText() == "Czuwanie zalaczone"; }, 20000))
        << answers->toPlainText().toStdString();
}

TEST_F(ModuleConsoleTest, VoiceSlotUploadIsReceivedByTheModule) {
    std::vector<char> amr(1500);
    // Times seven, cut to one byte, the pattern repeats only after 256 bytes (i = 36 gives 252, i
    // = 37 gives 3), so lost or shifted bytes show up in the final comparison.
    for (std::size_t i = 0; i < amr.size(); ++i) {
        amr[i] = static_cast<char>(i * 7);
    }
    const char magic[] = "#!AMR\n";
    // Six characters are copied, which leaves out the literal's terminating zero; an AMR file
    // starts with exactly these six.
    std::copy(magic, magic + 6, amr.begin());
    const fs::path file = dir / "message.amr";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the upload reads it.
    std::ofstream(file, std::ios::binary)
        .write(amr.data(), static_cast<std::streamsize>(amr.size()));

    int asked = 0;
    QStringList popups;
    app::VoiceContext context;
    context.data = &data;
    context.queue = &queue;
    context.popup = [&](const QString& t) { popups << t; };
    // Stands in for the file dialog and counts how often it would have opened.
    context.chooseFile = [&](int) {
        ++asked;
        return QString::fromStdString(file.string());
    };
    app::VoiceGroup group(context);
    // The upload is refused until bit 0 of the modem flags is set, so wait for a status that
    // carries it before clicking.
    ASSERT_TRUE(waitFor([&] { return (data.status.get().modemFlags() & 1) != 0; }, 10000));
    QTest::mouseClick(group.findChild<QPushButton*>("amrbutton3"), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(popups, QStringList{QString::fromStdString(uiText("IDS_304"))});

    const fs::path received = dir / "voice-3.amr";
    // The file can exist before its last block arrives, so its size is checked too. Testing for
    // existence first keeps file_size from throwing on a missing file.
    ASSERT_TRUE(waitFor(
        [&] { return fs::exists(received) && fs::file_size(received) == amr.size(); }, 30000));
    std::ifstream in(received, std::ios::binary);
    const std::vector<char> got((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(got, amr);
    EXPECT_TRUE(ui.waitForMessage("IDS_190", std::chrono::seconds(10)));
}

// Needs no emulator: with a default status the slot must refuse at once, leaving the file chooser
// uncalled and the queue empty, and tell the user why in one popup.
TEST(VoiceSlots, ModemNotReadyRefusesBeforeAnyDialog) {
    ensureApplication();
    LinkData data;  // no status yet: the modem is not initialised
    CommandQueue queue;
    int asked = 0;
    QStringList popups;
    app::VoiceContext context;
    context.data = &data;
    context.queue = &queue;
    context.popup = [&](const QString& t) { popups << t; };
    context.chooseFile = [&](int) {
        ++asked;
        return QString();
    };
    app::VoiceGroup group(context);
    EXPECT_FALSE(group.uploadSlot(1));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(popups, QStringList{QString::fromStdString(uiText("IDS_305"))});
    EXPECT_EQ(queue.count(), 0u);
}

// ---- update check ------------------------------------------------------------------------

struct Asked {
    QString caption;
    QString text;
    // True for a question with yes and no, false for a plain notice.
    bool yesNo;
};

// Runs the update check once per table row with network, dialog and browser replaced by lambdas,
// then compares what was asked, what was opened and how it ended.
TEST(UpdateCheck, AnswersTheVersionFile) {
    ensureApplication();
    setUiLanguage(Language::English);
    const struct {
        const char* name;
        QByteArray body;
        // Empty when the fetch succeeded; otherwise the text that must turn up in the error
        // notice.
        QString fetchError;
        // The reply the fake dialog gives. It is true in the failing rows as well, which shows
        // that a yes doesn't open a page there.
        bool yes;
        app::UpdateCheck::Outcome outcome;
        QString caption;
        // A description in the version file is shown in place of the bare number: the first row
        // reads "1.10 (2026-05-01)", while the second has none and reads "2.0".
        QString text;
        QString opened;
    } cases[] = {
        {"newer, yes",
         "version=1.10\ndescription=1.10 (2026-05-01)\ndownload=https://example.org/get\n",
         {},
         true,
         app::UpdateCheck::Outcome::Newer,
         "New version available",
         "New version of Nerim Manager 1.10 (2026-05-01) is available, update ?",
         "https://example.org/get"},
        {"newer, no",
         "version=2.0\ndownload=https://example.org/get\n",
         {},
         false,
         app::UpdateCheck::Outcome::Newer,
         "New version available",
         "New version of Nerim Manager 2.0 is available, update ?",
         ""},
        {"same",
         "version=1.4\ndownload=https://example.org/get\n",
         {},
         true,
         app::UpdateCheck::Outcome::Current,
         "Information",
         "New version not available.",
         ""},
        {"older",
         "version=1.3.9\ndownload=https://example.org/get\n",
         {},
         true,
         app::UpdateCheck::Outcome::Current,
         "Information",
         "New version not available.",
         ""},
        {"page not https",
         "version=9.0\ndownload=http://example.org/get\n",
         {},
         true,
         app::UpdateCheck::Outcome::Failed,
         "Error",
         "Cannot check for update: download: http://example.org/get",
         ""},
        {"no version",
         "download=https://example.org/get\n",
         {},
         true,
         app::UpdateCheck::Outcome::Failed,
         "Error",
         "Cannot check for update: version",
         ""},
        {"network",
         {},
         "Host not found",
         true,
         app::UpdateCheck::Outcome::Failed,
         "Error",
         "Cannot check for update: Host not found",
         ""},
    };
    const char* address = "https://updates.test/NerimManager/update.INF";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.setValue(app::kUpdateSection, app::kVersionUrlKey, address);
        app::UpdateCheck check(settings, nullptr);
        // Fixed here so that the rows keep their meaning when the program's own version changes:
        // 1.10 is newer than 1.4, and 1.3.9 is older.
        check.currentVersion = "1.4";
        std::vector<Asked> asked;
        QString opened;
        QUrl fetched;
        // Calls done before returning, so run() has its result by the time it returns and the
        // checks below need no waiting.
        check.fetch = [&](const QUrl& url, std::function<void(QByteArray, QString)> done) {
            fetched = url;
            done(c.body, c.fetchError);
        };
        check.ask = [&](const QString& caption, const QString& text, bool yesNo) {
            asked.push_back({caption, text, yesNo});
            return c.yes;
        };
        check.openUrl = [&](const QUrl& url) {
            opened = url.toString();
            return true;
        };
        std::optional<app::UpdateCheck::Outcome> outcome;
        // Must be connected before run(), because the signal is emitted during that call.
        QObject::connect(&check, &app::UpdateCheck::finished,
                         [&](app::UpdateCheck::Outcome o) { outcome = o; });
        check.run();
        EXPECT_EQ(fetched.toString(), address);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, c.caption);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(asked[0].yesNo, c.outcome == app::UpdateCheck::Outcome::Newer);
        // When no page was opened the string is still null, which Qt treats as equal to the empty
        // text in the table.
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(outcome, c.outcome);
    }
}

// Without an address nothing is fetched: the menu and the answer say where to set one.
TEST(UpdateCheck, WithoutAnAddressTellsWhereToSetOne) {
    ensureApplication();
    setUiLanguage(Language::English);
    AppSettings settings;
    app::UpdateCheck check(settings, nullptr);
    bool fetched = false;
    // Only notes the call and never calls done, since reaching it is already a failure.
    check.fetch = [&](const QUrl&, std::function<void(QByteArray, QString)>) { fetched = true; };
    std::vector<Asked> asked;
    check.ask = [&](const QString& caption, const QString& text, bool yesNo) {
        asked.push_back({caption, text, yesNo});
        return true;
    };
    std::optional<app::UpdateCheck::Outcome> outcome;
    QObject::connect(&check, &app::UpdateCheck::finished,
                     [&](app::UpdateCheck::Outcome o) { outcome = o; });
    check.run();
    EXPECT_FALSE(fetched);
    EXPECT_EQ(outcome, app::UpdateCheck::Outcome::NotConfigured);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Information");
    EXPECT_EQ(asked[0].text, "No address to check for updates is set. Enter one in the file " +
                                 QString::fromStdString(appSettingsPath().string()) +
                                 ", in the [Update] section, as VersionUrl=https://…");
    QAction item;
    item.setText("Check for update");
    // The menu item keeps its own text and gets the hint appended.
    check.showOn(&item);
    EXPECT_EQ(item.text(), "Check for update (set an address first)");
    setUiLanguage(Language::Polish);
}

// A file: address must end as Failed before fetch is called, so a settings entry can't make the
// check read a local file.
TEST(UpdateCheck, OnlyAnHttpsAddressIsFetched) {
    ensureApplication();
    AppSettings settings;
    settings.setValue(app::kUpdateSection, app::kVersionUrlKey, "file:///etc/passwd");
    app::UpdateCheck check(settings, nullptr);
    bool fetched = false;
    check.fetch = [&](const QUrl&, std::function<void(QByteArray, QString)>) { fetched = true; };
    check.ask = [](const QString&, const QString&, bool) { return true; };
    std::optional<app::UpdateCheck::Outcome> outcome;
    QObject::connect(&check, &app::UpdateCheck::finished,
                     [&](app::UpdateCheck::Outcome o) { outcome = o; });
    check.run();
    EXPECT_FALSE(fetched);
    EXPECT_EQ(outcome, app::UpdateCheck::Outcome::Failed);
}

TEST(UpdateCheck, VersionsCompareNumerically) {
    // Parts compare as numbers, so 10 beats 9 although "1.10" sorts before "1.9" as text. A
    // missing part counts as zero, which makes 1.4 equal to 1.4.0.
    EXPECT_GT(app::compareVersions("1.10", "1.9"), 0);
    EXPECT_EQ(app::compareVersions("1.4", "1.4.0"), 0);
    EXPECT_LT(app::compareVersions("1.4", "2"), 0);
    // Pins the built-in version, so this line has to change together with it.
    EXPECT_EQ(app::programVersion(), "1.4");
}

}  // namespace
}  // namespace nerim::test
