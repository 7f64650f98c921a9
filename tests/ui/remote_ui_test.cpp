// Remote access from the main window against nerim-emu bridge and nerim-emu module: pairing
// through the relay with its progress, reading and writing settings, closing; a module on
// the direct server; the refusal of a short module ID; the ID registry of the service group.
#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "control_texts.h"
#include "demo_module.h"
#include "main_window.h"
#include "pages/online_page.h"
#include "pages/phones_page.h"
#include "remote/tcp_socket.h"
#include "remote_ui.h"
#include "settings/communication.h"
#include "settings/inputs.h"
#include "settings_pages.h"
#include "text/app_settings.h"
#include "ui_fixture.h"
#include "window_extras.h"

#include "../remote/stand_in_process.h"

namespace nerim::test {
namespace {

using namespace std::chrono_literals;
using app::ids;
using app::MainWindow;

constexpr const char* kId = "NRM0001A2B3C4D5E";
constexpr const char* kKey = "a1b2c3d4e5f60718";
constexpr int kLinkMs = 30000;
constexpr auto kEmuWait = 15s;

QAction* action(MainWindow& w, const char* name) {
    return w.findChild<QAction*>(name);
}

QLineEdit* field(MainWindow& w, const char* name) {
    // The password fields are on the communication page, built when first shown.
    w.page(MainWindow::CommunicationPage);
    return w.findChild<QLineEdit*>(name);
}

std::string userName(const SettingsStore& store, int user) {
    return store.get<UsersSection>().users[static_cast<std::size_t>(user)].nameUtf8();
}

// [Remote] keys written to config.ini before the window reads it.
void writeRemoteSettings(const std::vector<std::pair<std::string, std::string>>& keys) {
    AppSettings settings = loadAppSettings().settings;
    for (const auto& [key, value] : keys) {
        settings.setValue("Remote", key, value);
    }
    ASSERT_TRUE(saveAppSettings(settings).ok);
}

int freePort() {
    TcpListener probe;
    EXPECT_TRUE(probe.listen("127.0.0.1", 0));
    return probe.port();
}

// The two antenna images take turns while a session stands.
bool antennasBlink(MainWindow& w) {
    auto* a = w.findChild<QLabel*>("antenna_a");
    auto* b = w.findChild<QLabel*>("antenna_b");
    return waitFor([&] { return !a->isHidden() && b->isHidden(); }, 3000) &&
           waitFor([&] { return a->isHidden() && !b->isHidden(); }, 3000);
}

bool antennasHidden(MainWindow& w) {
    return w.findChild<QLabel*>("antenna_a")->isHidden() &&
           w.findChild<QLabel*>("antenna_b")->isHidden();
}

// Pictures for checking the layout by eye, when NERIM_SCREENSHOT_DIR names a folder.
void screenshot(MainWindow& w, const char* name) {
    if (const char* dir = std::getenv("NERIM_SCREENSHOT_DIR")) {
        w.grab().save(QString("%1/%2.png").arg(dir, name));
    }
}

struct Dialogs {
    QStringList captions, texts;
    MainWindow::Dialog recorder() {
        return [this](QMessageBox::Icon, const QString& caption, const QString& text, bool) {
            captions << caption;
            texts << text;
            return true;
        };
    }
};

// What the window beeps, with the status line it showed at the time.
struct Beeps {
    std::vector<std::pair<Beep, QString>> heard;
    void listen(MainWindow& w) {
        w.setBeeper([this, &w](Beep kind) { heard.emplace_back(kind, w.statusText()); });
    }
    int count(Beep kind) const {
        return static_cast<int>(std::count_if(heard.begin(), heard.end(),
                                              [&](const auto& b) { return b.first == kind; }));
    }
};

class RemoteUiTest : public UiTest {};

TEST_F(RemoteUiTest, RefusesAShortModuleIdAndStartsIdle) {
    MainWindow w;
    Dialogs dialogs;
    w.setDialog(dialogs.recorder());
    QAction* remote = action(w, "remoteconnect");
    EXPECT_TRUE(remote->isEnabled());
    EXPECT_EQ(remote->toolTip(), "Połączenie zdalne z modułem poprzez gprs");
    EXPECT_EQ(remote->property("image").toString(), "idle");

    // The direct server is off until switched on, in the module menu.
    QAction* direct = action(w, "direct_server");
    ASSERT_TRUE(direct);
    EXPECT_TRUE(w.findChild<QMenu*>("menu_module")->actions().contains(direct));
    EXPECT_TRUE(direct->isCheckable());
    EXPECT_FALSE(direct->isChecked());
    EXPECT_EQ(direct->text(), "Nasłuchuj modułów na porcie 8085");
    EXPECT_FALSE(w.remoteUi()->directServerListening());
    w.setLanguage(2);
    EXPECT_EQ(direct->text(), "Listen for modules on port 8085");
    w.setLanguage(1);

    // A module ID takes at most 16 printable characters.
    QLineEdit* boardId = field(w, "boardid");
    EXPECT_FALSE(boardId->isReadOnly());
    EXPECT_EQ(boardId->maxLength(), 16);

    boardId->setText("NRM0001A2B3C4D5");  // 15 characters
    remote->trigger();
    ASSERT_EQ(dialogs.texts.size(), 1);
    EXPECT_EQ(dialogs.captions[0], ids("IDS_748"));
    EXPECT_EQ(dialogs.texts[0], ids("IDS_749"));
    EXPECT_FALSE(w.remoteUi()->busy());
    EXPECT_EQ(remote->property("image").toString(), "idle");
    EXPECT_FALSE(w.findChild<QProgressBar*>("progress")->isVisible());
}

TEST_F(RemoteUiTest, PairsThroughTheRelayReadsWritesAndCloses) {
    StandInProcess bridge({"bridge", "--port-base", "0", "--register", kId});
    const BridgePorts ports = bridgePorts(bridge, kEmuWait);
    ASSERT_GT(ports.modulePort, 0);
    const QString dump = home() + "/dump";
    QDir().mkpath(dump);
    StandInProcess module({"module", "--bridge", "127.0.0.1:" + std::to_string(ports.modulePort),
                           "--id", kId, "--key", kKey, "--dump-dir", dump.toStdString()});
    ASSERT_TRUE(bridge.waitFor(std::string("module ") + kId + ": OK", kEmuWait));
    writeRemoteSettings({{"BridgeHost", "127.0.0.1"},
                         {"OperatorPort", std::to_string(ports.operatorPort)},
                         {"RegistryPort", std::to_string(ports.registryPort)},
                         {"SmsWaitSeconds", "2"}});

    MainWindow w;
    Dialogs dialogs;
    w.setDialog(dialogs.recorder());
    Beeps beeps;
    beeps.listen(w);
    w.setBackupDirectory(home() + "/backups");
    w.show();
    field(w, "boardid")->setText(kId);
    field(w, "tcpippassword")->setText(kKey);
    field(w, "userpassword")->setText("1234");
    QAction* remote = action(w, "remoteconnect");
    auto* progress = w.findChild<QProgressBar*>("progress");

    // Pairing: the SMS the user sends, the progress bar, USB connect locked.
    remote->trigger();
    EXPECT_TRUE(w.remoteUi()->pairing());
    EXPECT_FALSE(action(w, "open_comm")->isEnabled());
    EXPECT_EQ(remote->property("image").toString(), "connecting");
    const QString sms = ids("IDS_101") + "1234 connect";
    ASSERT_TRUE(waitFor([&] { return w.statusText() == sms; }, 2000));
    ASSERT_TRUE(waitFor([&] { return progress->isVisible(); }, 2000));
    ASSERT_TRUE(waitFor([&] { return progress->value() >= 1; }, 3000));
    EXPECT_EQ(w.statusText(), sms);        // kept for the whole wait
    action(w, "connect_menu")->trigger();  // F3 cannot take the link meanwhile
    EXPECT_TRUE(w.remoteUi()->pairing());

    // Paired and identified over the relay.
    ASSERT_TRUE(waitFor([&] { return action(w, "module_read")->isEnabled(); }, kLinkMs));
    EXPECT_TRUE(w.remoteUi()->remoteSession());
    EXPECT_TRUE(w.remoteUi()->access().flags().viaBridge);
    EXPECT_FALSE(w.remoteUi()->pairing());
    EXPECT_EQ(field(w, "boardid")->text(), kId);
    EXPECT_TRUE(action(w, "Odczytmenu")->isEnabled());
    EXPECT_TRUE(remote->isEnabled());  // pressing it again closes the session
    EXPECT_FALSE(action(w, "open_comm")->isEnabled());
    EXPECT_TRUE(antennasBlink(w));
    // The task's start over the link said so with the information beep.
    const std::pair<Beep, QString> started{Beep::Info, ids("IDS_478")};
    EXPECT_NE(std::find(beeps.heard.begin(), beeps.heard.end(), started), beeps.heard.end());

    // Restarts, PIN, test SMS and e-mail only beep over a remote link: the module gets none.
    const int errorsBefore = beeps.count(Beep::Error);
    for (const char* name : {"modulerestart", "modemrestart", "setpin", "sendtestsms"}) {
        w.onlinePage()->findChild<QPushButton*>(name)->click();
    }
    EXPECT_EQ(beeps.count(Beep::Error), errorsBefore + 4);
    EXPECT_LE(w.queue().count(), 1u);  // at most the status poll
    app::runUiFor(2000);               // time for anything queued to go out
    for (Command c :
         {Command::ModuleRestart, Command::ModemRestart, Command::SetPin, Command::TestSms}) {
        EXPECT_FALSE(received(dump, code(c))) << code(c);
    }

    // Read the settings, then write them back (after the backup read).
    ASSERT_NE(userName(w.store(), 0), "Jan");
    action(w, "module_read")->trigger();
    ASSERT_TRUE(waitFor([&] { return userName(w.store(), 0) == "Jan"; }, kLinkMs));
    w.findChild<app::WindowExtras*>()->setServiceMode(true);
    w.showPage(MainWindow::OnlinePage);
    screenshot(w, "remote_session_pl");
    w.setLanguage(2);
    screenshot(w, "remote_session_en");
    if (auto* tabs = w.onlinePage()->findChild<QTabWidget*>()) {
        tabs->setCurrentIndex(1);  // the net monitor with the service group
        screenshot(w, "remote_service_en");
        tabs->setCurrentIndex(0);
    }
    w.setLanguage(1);
    // The module's own key came with its settings; one edit goes out as a change list.
    EXPECT_EQ(field(w, "tcpippassword")->text(), kKey);
    w.findChild<app::SettingsPagesUi*>()->phonesPage()->users()->setCell(
        0, app::PhonesPage::UserName, "Janek");
    action(w, "module_write")->trigger();
    ASSERT_TRUE(waitFor([&] { return !w.lastBackup().isEmpty(); }, kLinkMs));
    const QString written = dump + "/settings.bin";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(written); }, 2 * kLinkMs));
    EXPECT_TRUE(received(dump, 48));
    EXPECT_FALSE(received(dump, 2));
    QFile image(written);
    ASSERT_TRUE(image.open(QIODevice::ReadOnly));
    EXPECT_EQ(image.readAll().mid(294, 6), QByteArray("Janek\0", 6));
    EXPECT_TRUE(dialogs.texts.isEmpty()) << dialogs.texts.join("|").toStdString();

    // The button again ends the session: EndRemote, the relay let go, the controls idle.
    remote->trigger();
    EXPECT_FALSE(w.remoteUi()->busy());
    EXPECT_FALSE(w.taskRunning());
    EXPECT_TRUE(received(dump, 59)) << ::testing::PrintToString(commandsReceived(dump));
    EXPECT_TRUE(bridge.waitFor("uncoupled", kEmuWait));
    EXPECT_EQ(remote->property("image").toString(), "idle");
    EXPECT_FALSE(action(w, "module_read")->isEnabled());
    EXPECT_FALSE(action(w, "Odczytmenu")->isEnabled());
    EXPECT_TRUE(antennasHidden(w));
    EXPECT_TRUE(remote->isEnabled());
}

TEST_F(RemoteUiTest, ServesAModuleOnTheDirectServerUntilItHangsUp) {
    const int port = freePort();
    writeRemoteSettings({{"DirectPort", std::to_string(port)}, {"DirectServer", "1"}});
    MainWindow w;
    w.setDialog(Dialogs().recorder());
    QAction* direct = action(w, "direct_server");
    EXPECT_TRUE(direct->isChecked());
    ASSERT_TRUE(w.remoteUi()->directServerListening());
    EXPECT_EQ(w.remoteUi()->access().server().port(), port);
    EXPECT_EQ(direct->text(), QString("Nasłuchuj modułów na porcie %1").arg(port));

    {
        StandInProcess module(
            {"module", "--tcp", "127.0.0.1:" + std::to_string(port), "--id", kId});
        ASSERT_TRUE(waitFor([&] { return action(w, "module_read")->isEnabled(); }, kLinkMs));
        EXPECT_TRUE(w.remoteUi()->access().flags().viaServer);
        EXPECT_FALSE(action(w, "open_comm")->isEnabled());
        EXPECT_TRUE(antennasBlink(w));
        action(w, "module_read")->trigger();
        ASSERT_TRUE(waitFor([&] { return userName(w.store(), 0) == "Jan"; }, kLinkMs));
    }
    // The module hung up: the task ends and the controls go back.
    ASSERT_TRUE(
        waitFor([&] { return !w.remoteUi()->remoteSession() && !w.taskRunning(); }, kLinkMs));
    ASSERT_TRUE(waitFor([&] { return !action(w, "module_read")->isEnabled(); }, 2000));
    EXPECT_TRUE(antennasHidden(w));
    EXPECT_TRUE(w.remoteUi()->directServerListening());  // ready for the next module

    // Switched off from the menu, and kept so in config.ini.
    direct->trigger();
    EXPECT_FALSE(direct->isChecked());
    EXPECT_FALSE(w.remoteUi()->directServerListening());
    EXPECT_EQ(loadAppSettings().settings.value("Remote", "DirectServer", ""), "0");
    TcpSocket probe;
    EXPECT_NE(probe.connect("127.0.0.1", port, 500), NetError::None);
}

// The window's direct server listens on the address of its settings only, and lets in only
// the module of the settings shown: another that knows the handshake gets no command.
TEST_F(RemoteUiTest, TheDirectServerListensWhereSetAndLetsInTheModuleOfTheSettingsShown) {
    const int port = freePort();
    writeRemoteSettings({{"DirectPort", std::to_string(port)}, {"DirectBind", "127.0.0.2"}});
    const QString dir = QString::fromStdString(::testing::TempDir()) + "/direct_expected";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + "/impostor");
    QDir().mkpath(dir + "/module");
    SettingsImage image;
    image.reset(23, 10);
    SettingsStore store;
    newConfiguration(store, DeviceModel::Nerim);
    image.buildFromSettings(store);
    SettingsFile file;
    file.model = DeviceModel::Nerim;
    file.moduleId = moduleIdFrom(kId);
    file.image = image.bytes();
    ASSERT_EQ(
        writeSettingsFile((dir + "/module.nmc").toStdString(), file, defaultFileSecrets()).result,
        FileResult::Ok);

    MainWindow w;
    w.setDialog(Dialogs().recorder());
    ASSERT_TRUE(w.loadSettingsFile(dir + "/module.nmc"));
    action(w, "direct_server")->trigger();
    ASSERT_TRUE(w.remoteUi()->directServerListening());
    TcpSocket elsewhere;
    EXPECT_NE(elsewhere.connect("127.0.0.1", port, 500), NetError::None);

    const std::string at = "127.0.0.2:" + std::to_string(port);
    StandInProcess impostor({"module", "--tcp", at, "--id", "NRM0009F0F0F0F0F", "--dump-dir",
                             (dir + "/impostor").toStdString()});
    StandInProcess module(
        {"module", "--tcp", at, "--id", kId, "--dump-dir", (dir + "/module").toStdString()});
    ASSERT_TRUE(waitFor([&] { return action(w, "module_read")->isEnabled(); }, kLinkMs));
    EXPECT_TRUE(w.remoteUi()->access().flags().viaServer);
    EXPECT_TRUE(QFile::exists(dir + "/module/commands.log"));
    EXPECT_FALSE(QFile::exists(dir + "/impostor/commands.log"));
}

TEST_F(RemoteUiTest, TakenDirectPortIsReportedAndTheItemStaysOff) {
    TcpListener taken;
    ASSERT_TRUE(taken.listen("", 0));
    writeRemoteSettings({{"DirectPort", std::to_string(taken.port())}});
    MainWindow w;
    QAction* direct = action(w, "direct_server");
    direct->trigger();
    EXPECT_FALSE(direct->isChecked());
    EXPECT_FALSE(w.remoteUi()->directServerListening());
    EXPECT_EQ(w.statusText(), ids("Tokno.msg_direct_server_failed.text").arg(taken.port()));
    EXPECT_EQ(loadAppSettings().settings.value("Remote", "DirectServer", ""), "0");
}

TEST_F(RemoteUiTest, ClosesWithinItsBoundWhileTheRelayHangsMidExchange) {
    // A relay that takes the connection and never says a word.
    TcpListener relay;
    ASSERT_TRUE(relay.listen("127.0.0.1", 0));
    writeRemoteSettings({{"BridgeHost", "127.0.0.1"},
                         {"OperatorPort", std::to_string(relay.port())},
                         {"SmsWaitSeconds", "0"}});
    Dialogs dialogs;
    auto w = std::make_unique<MainWindow>();
    w->setDialog(dialogs.recorder());
    w->show();
    field(*w, "boardid")->setText(kId);
    field(*w, "tcpippassword")->setText(kKey);
    action(*w, "remoteconnect")->trigger();
    ASSERT_TRUE(w->remoteUi()->pairing());
    int held = -1;
    ASSERT_TRUE(waitFor([&] { return (held = relay.accept(10)) >= 0; }, 10000));

    // The pairing waits in its handshake; closing ends it and the window goes within the
    // bound, and so does everything the window owned.
    const auto started = std::chrono::steady_clock::now();
    w->close();
    EXPECT_FALSE(w->closed());  // a state: the close runs on without blocking the window
    EXPECT_TRUE(
        waitFor([&] { return w->closed(); }, static_cast<int>(kSessionStopTimeout.count()) + 1000));
    EXPECT_FALSE(w->isVisible());
    w.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kSessionStopTimeout);
    ::close(held);
}

TEST_F(RemoteUiTest, RegistryAddsAnIdAndWritesItIntoTheConnectedModule) {
    StandInProcess bridge({"bridge", "--port-base", "0"});
    const BridgePorts ports = bridgePorts(bridge, kEmuWait);
    ASSERT_GT(ports.registryPort, 0);
    writeRemoteSettings(
        {{"BridgeHost", "127.0.0.1"}, {"RegistryPort", std::to_string(ports.registryPort)}});
    const QString dump = home() + "/dump";
    QDir().mkpath(dump);
    app::DemoModule usb;
    std::string error;
    auto args = app::DemoModule::moduleArguments("nerim");
    args.insert(args.end(), {"--dump-dir", dump.toStdString()});
    ASSERT_TRUE(usb.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error)) << error;

    MainWindow w;
    w.setDialog(Dialogs().recorder());
    w.findChild<app::WindowExtras*>()->setServiceMode(true);
    w.setPortOverride(usb.devicePath());
    w.discoverModulePort();
    w.openComm();
    ASSERT_TRUE(waitFor([&] { return action(w, "module_read")->isEnabled(); }, kLinkMs));
    EXPECT_FALSE(action(w, "remoteconnect")->isEnabled());  // the USB link holds the module

    auto* group = w.findChild<QGroupBox*>("service_group");
    ASSERT_TRUE(group && !group->isHidden());
    auto* serviceId = group->findChild<QLineEdit*>("boardid_service");
    ASSERT_NE(serviceId, nullptr);
    EXPECT_EQ(serviceId->maxLength(), 16);
    auto storedKey = [&] { return showComm(w.store().bytes(SectionId::Comm)).transmissionKey; };
    const std::string key = storedKey();
    ASSERT_FALSE(w.pageBuilt(MainWindow::CommunicationPage));

    // A short scanned ID gets today's date; the service takes it; the module gets it too.
    serviceId->setText("NRM0009A2B");
    group->findChild<QPushButton*>("DodajID")->click();
    const QString id = serviceId->text();
    ASSERT_EQ(id.size(), 16);
    EXPECT_TRUE(id.startsWith("NRM0009A2B"));
    EXPECT_EQ(id.mid(10), QDate::currentDate().toString("yyMMdd"));
    EXPECT_TRUE(bridge.waitFor("registry ADD_DEVICE " + id.toStdString() + ": OK", kEmuWait));
    // A fresh key for the next write, in the store; the page built later shows it.
    EXPECT_NE(storedKey(), key);
    EXPECT_EQ(storedKey().size(), 16u);
    EXPECT_FALSE(w.pageBuilt(MainWindow::CommunicationPage));
    EXPECT_EQ(field(w, "tcpippassword")->text().toStdString(), storedKey());
    ASSERT_TRUE(waitFor([&] { return received(dump, 76); }, kLinkMs));
    ASSERT_TRUE(waitFor([&] { return w.statusText() == ids("Komunikacja.id_written"); }, kLinkMs));

    // The check asks about the module ID field, not the service field.
    group->findChild<QPushButton*>("sprawdzid")->click();
    EXPECT_TRUE(
        bridge.waitFor(std::string("registry CHECK_DEVICE ") + kId + ": NOT_REGISTERED", kEmuWait));
    // The ID and the words after it are apart: "… w bazie: NOT_REGISTERED".
    EXPECT_TRUE(w.statusText().endsWith(QString(kId) + " w bazie: NOT_REGISTERED"))
        << w.statusText().toStdString();

    // Removing twice: the second time the service no longer knows the ID.
    group->findChild<QPushButton*>("usunid")->click();
    EXPECT_TRUE(bridge.waitFor("registry REMOVE_DEVICE " + id.toStdString() + ": OK", kEmuWait));
    EXPECT_TRUE(w.statusText().endsWith(id)) << w.statusText().toStdString();
    group->findChild<QPushButton*>("usunid")->click();
    EXPECT_TRUE(bridge.waitFor("registry REMOVE_DEVICE " + id.toStdString() + ": NOT_REGISTERED",
                               kEmuWait));

    // A list file: every line as it is, then the end of the adding.
    const QString list = home() + "/ids.txt";
    {
        std::ofstream out(list.toStdString());
        out << "NRM0100000000001\r\nNRM0100000000002\r\n";
    }
    w.remoteUi()->addIdsFromFile(list);
    EXPECT_TRUE(bridge.waitFor("registry ADD_DEVICE NRM0100000000002: OK", kEmuWait));
    EXPECT_EQ(w.statusText(), ids("IDS_283"));

    // With the communication page built, the next key lands in the store and in its field.
    const std::string firstKey = storedKey();
    serviceId->setText("NRM0009A2C");
    group->findChild<QPushButton*>("DodajID")->click();
    EXPECT_TRUE(bridge.waitFor("registry ADD_DEVICE " + serviceId->text().toStdString() + ": OK",
                               kEmuWait));
    EXPECT_NE(storedKey(), firstKey);
    EXPECT_EQ(field(w, "tcpippassword")->text().toStdString(), storedKey());
    usb.stop();
}

}  // namespace
}  // namespace nerim::test
