// The main window end to end against nerim-emu's module: start-up without config.ini,
// connecting, reading settings, events and the log, the backup before a write, the language
// switch and closing with EndSession before the port is let go.
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <sstream>

#include "../link/trace_secrets.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_file.h"
#include "demo_module.h"
#include "link/link_trace.h"
#include "main_window.h"
#include "pages/comm_page.h"
#include "pages/events_page.h"
#include "pages/log_page.h"
#include "pages/online_page.h"
#include "settings/communication.h"
#include "settings/inputs.h"
#include "text/app_settings.h"
#include "ui_fixture.h"

#include <QLineSeries>

namespace nerim::test {
namespace {

using app::MainWindow;

constexpr int kConnectMs = 15000;
constexpr int kCommandMs = 20000;

QAction* action(MainWindow& w, const char* name) {
    return w.findChild<QAction*>(name);
}

QString cell(QTableWidget* grid, int row, int column = 0) {
    return grid->item(row, column)->text();
}

std::string userName(const SettingsStore& store, int user) {
    return store.get<UsersSection>().users[static_cast<std::size_t>(user)].nameUtf8();
}

class MainWindowTest : public UiTest {};

TEST_F(MainWindowTest, StartsInPolishAsNerimWithoutConfigFile) {
    ASSERT_FALSE(QFile::exists(home() + "/config/NerimManager/config.ini"));
    MainWindow w;
    EXPECT_EQ(uiLanguage(), Language::Polish);
    EXPECT_EQ(w.store().model, DeviceModel::Nerim);
    // The marker of unsaved changes, shown as "*" only while there are some.
    EXPECT_EQ(w.windowTitle(), "NerimManager v1.4[*]");
    EXPECT_FALSE(w.isWindowModified());
    EXPECT_EQ(action(w, "module_read")->toolTip(), "Odczyt ustawień z pamięci modułu");
    EXPECT_FALSE(action(w, "module_read")->isEnabled());
    EXPECT_FALSE(action(w, "module_write")->isEnabled());
    EXPECT_FALSE(action(w, "open_comm")->isEnabled());  // no module port
    auto* nav = w.findChild<QListWidget*>("navigation");
    ASSERT_EQ(nav->count(), MainWindow::PageCount);
    EXPECT_EQ(nav->item(MainWindow::OnlinePage)->text(), "Podgląd Online");
    EXPECT_TRUE(nav->item(MainWindow::ThermostatsPage)->isHidden());
    EXPECT_TRUE(nav->item(MainWindow::LogPage)->isHidden());  // Quadrim only

    // File → New Quadrim switches the pages on the board-model timer.
    action(w, "new_quadrim")->trigger();
    EXPECT_EQ(w.store().model, DeviceModel::Quadrim);
    EXPECT_TRUE(waitFor([&] { return !nav->item(MainWindow::LogPage)->isHidden(); }, 2000));
}

// A file's notes are its own: loading one shows its notes alone, however often and after
// whatever was shown; File → New starts without notes.
TEST_F(MainWindowTest, NotesAreReplacedByEachFileAndByANewConfiguration) {
    MainWindow w;
    QStringList told;
    w.setDialog([&](QMessageBox::Icon, const QString&, const QString& text, bool) {
        told << text;
        return true;
    });
    auto* notes = w.findChild<QPlainTextEdit*>("notatki");
    const QString gate = home() + "/brama.nmc";
    const QString garage = home() + "/garaz.nmc";
    const auto write = [&](const QString& path, const std::string& text) {
        SettingsStore store = w.store();
        SettingsImage image;
        image.reset(0, 0);
        ASSERT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
        SettingsFile file;
        file.image = image.bytes();
        file.model = store.model;
        file.notes = text;
        ASSERT_EQ(writeSettingsFile(path.toStdString(), file, defaultFileSecrets()).result,
                  FileResult::Ok);
    };
    write(gate, "Brama od ulicy\nkod 1234");
    write(garage, "Garaż");

    const struct {
        const QString& file;
        const char* shown;
    } loads[] = {{gate, "Brama od ulicy\nkod 1234"},
                 {garage, "Garaż"},
                 {garage, "Garaż"},
                 {gate, "Brama od ulicy\nkod 1234"}};
    for (const auto& l : loads) {
        ASSERT_TRUE(w.loadSettingsFile(l.file)) << told.join("; ").toStdString();
        EXPECT_EQ(notes->toPlainText(), l.shown) << l.file.toStdString();
    }
    // Saved again over itself, the file holds the notes it held.
    ASSERT_TRUE(w.saveSettingsFile(false));
    ASSERT_TRUE(w.loadSettingsFile(garage));
    ASSERT_TRUE(w.loadSettingsFile(gate));
    EXPECT_EQ(notes->toPlainText(), "Brama od ulicy\nkod 1234");

    action(w, "new_nerim")->trigger();
    EXPECT_EQ(notes->toPlainText(), "");
}

TEST_F(MainWindowTest, SessionWithAnEmulatedModule) {
    const QString dump = home() + "/dump";
    QDir().mkpath(dump);
    app::DemoModule module;
    std::string error;
    auto args = app::DemoModule::moduleArguments("quadrim");
    args.insert(args.end(), {"--dump-dir", dump.toStdString()});
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error)) << error;

    MainWindow w;
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    w.setBackupDirectory(home() + "/backups");
    w.setPortOverride(module.devicePath());
    w.discoverModulePort();
    ASSERT_TRUE(action(w, "open_comm")->isEnabled());

    // Connected, then identified: reading and writing become possible.
    w.openComm();
    EXPECT_TRUE(w.taskRunning());
    EXPECT_TRUE(action(w, "Odczytmenu")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return action(w, "module_read")->isEnabled(); }, kConnectMs));
    EXPECT_TRUE(action(w, "module_write")->isEnabled());
    EXPECT_EQ(w.store().model, DeviceModel::Quadrim);
    EXPECT_EQ(w.findChild<QLineEdit*>("boardid")->text(), "NRM0001A2B3C4D5E");

    // The status poll fills the online view.
    QTableWidget* status = w.onlinePage()->statusGrid();
    ASSERT_TRUE(waitFor([&] { return cell(status, 1) == "Orange PL"; }, kConnectMs));
    EXPECT_EQ(cell(status, 0), "Zalogowany");

    // Reading the settings replaces the store and refreshes the pages, and the notes of
    // the settings shown before go with them.
    ASSERT_NE(userName(w.store(), 0), "Jan");
    auto* notes = w.findChild<QPlainTextEdit*>("notatki");
    notes->setPlainText("Notatki innej konfiguracji");
    action(w, "module_read")->trigger();
    ASSERT_TRUE(waitFor([&] { return userName(w.store(), 0) == "Jan"; }, kCommandMs));
    EXPECT_TRUE(w.askFileName());
    EXPECT_EQ(notes->toPlainText(), "");

    // Events and the log land in their grids.
    w.eventsPage()->findChild<QPushButton*>("ReadEvents")->click();
    ASSERT_TRUE(waitFor([&] { return w.eventsPage()->table().rowCount() == 120; }, kCommandMs));
    EXPECT_EQ(w.eventsPage()->view()->model()->rowCount(), 120);
    w.logPage()->findChild<QPushButton*>("readlogbutton")->click();
    ASSERT_TRUE(waitFor([&] { return w.logPage()->table().rowCount() == 1000; }, kCommandMs));
    EXPECT_EQ(w.logPage()->view()->model()->rowCount(), 1000);
    EXPECT_GT(w.logPage()->series(0)->count(), 900);

    // The events as CSV: the header and one line per event.
    const QString csv = home() + "/events.csv";
    QString why;
    ASSERT_TRUE(w.eventsPage()->saveCsv(csv, &why)) << why.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 121);
    EXPECT_TRUE(lines[0].contains("Data i czas"));

    // English at once: toolbar hints, grid headers and the status texts.
    w.setLanguage(2);
    EXPECT_EQ(action(w, "module_read")->toolTip(), "Read settings from module memory");
    EXPECT_EQ(cell(status, 0), "Logged in");
    EXPECT_EQ(status->verticalHeaderItem(2)->text(), "RSSI network level");
    EXPECT_EQ(w.eventsPage()->view()->model()->headerData(1, Qt::Horizontal).toString(),
              "Date and time");

    // A write first keeps the module's settings as a backup file.
    action(w, "module_write")->trigger();
    ASSERT_TRUE(waitFor([&] { return !w.lastBackup().isEmpty(); }, kCommandMs));
    EXPECT_TRUE(QFile::exists(w.lastBackup()));
    EXPECT_TRUE(w.lastBackup().startsWith(home() + "/backups/NRM0001A2B3C4D5E_"));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto c = commandsReceived(dump);
            return !c.empty() && (c.back() == 2 || c.back() == 48);
        },
        kCommandMs));

    // Closing sends EndSession while the port is still open and keeps both keys.
    w.close();
    ASSERT_TRUE(waitFor([&] { return w.closed(); }, kCommandMs));
    EXPECT_FALSE(w.taskRunning());
    const auto codes = commandsReceived(dump);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 77);
    const AppSettings saved = loadAppSettings().settings;
    EXPECT_EQ(saved.language(), Language::English);
    EXPECT_EQ(saved.model(), DeviceModel::Quadrim);
    setUiLanguage(Language::Polish);
}

// A password typed on the communication page and saved nowhere is the one the module gets
// with the settings read: the emulated module answers only to its own password.
// A disconnect whose stop outlives its bound (the task still waits to reopen the port
// after the module restart) leaves the port to the task, which reopens it and ends at the
// next stop instead of using a port taken from under it.
TEST_F(MainWindowTest, ADisconnectKeepsThePortForATaskThatOutlivesTheStop) {
    app::DemoModule module;
    std::string error;
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu", app::DemoModule::moduleArguments("nerim"),
                             5000, &error))
        << error;
    MainWindow w;
    w.setPortOverride(module.devicePath());
    w.discoverModulePort();
    w.openComm();
    ASSERT_TRUE(waitFor([&] { return w.identified(); }, kConnectMs));

    w.setCloseTimeout(std::chrono::milliseconds(1));
    w.openComm();  // the module restart, then a stop too short for the task
    EXPECT_FALSE(action(w, "module_read")->isEnabled());
    EXPECT_TRUE(w.session().hasTask());
    EXPECT_NE(w.session().serial().comm(), nullptr);
    app::runUiFor(300);
    w.setCloseTimeout(std::chrono::milliseconds(10000));
    w.stopTask(true);
    EXPECT_FALSE(w.session().hasTask());
    EXPECT_EQ(w.session().serial().comm(), nullptr);
}

TEST_F(MainWindowTest, TheModuleGetsThePasswordTypedOnThePage) {
    constexpr const char* kPassword = "Q7x9Zp";
    app::DemoModule module;
    std::string error;
    auto args = app::DemoModule::moduleArguments("nerim");
    args.insert(args.end(), {"--password", kPassword});
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error)) << error;

    MainWindow w;
    QStringList told;
    answerYes(w, &told);
    w.setPortOverride(module.devicePath());
    w.discoverModulePort();
    auto* field =
        w.findChild<app::SettingsPagesUi*>()->commPage()->findChild<QLineEdit*>("commpassword");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->text(), kPassword);
    field->selectAll();
    QTest::keyClicks(field, kPassword);
    EXPECT_EQ(showComm(w.store().bytes(SectionId::Comm)).commPassword, kPassword);

    w.openComm();
    ASSERT_TRUE(waitFor([&] { return action(w, "module_read")->isEnabled(); }, kConnectMs));
    ASSERT_NE(userName(w.store(), 0), "Jan");
    action(w, "module_read")->trigger();
    ASSERT_TRUE(waitFor([&] { return userName(w.store(), 0) == "Jan"; }, kCommandMs))
        << told.join("\n").toStdString();
    EXPECT_TRUE(told.isEmpty()) << told.join("\n").toStdString();
    w.close();
}

bool traceHas(const std::string& text) {
    for (const auto& line : linkTrace().recentLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(MainWindowTest, ConnectionLogIsSavedWithTheBlocksAndWithoutSecrets) {
    constexpr std::string_view kPassword = "Vb7Jq2";
    constexpr std::string_view kKey = "Hq3Ws8Ex5Rd2Tf9G";
    SettingsStore secret;
    newConfiguration(secret, DeviceModel::Quadrim);
    const auto comm = secret.bytes(SectionId::Comm);
    std::copy(kPassword.begin(), kPassword.end(), comm.begin() + comm::kCommPassword);
    std::copy(kKey.begin(), kKey.end(), comm.begin() + comm::kTransmissionKey);
    const QString file = home() + "/secret.nmc";
    ASSERT_TRUE(writeStoreFile(secret, file));

    app::DemoModule module;
    std::string error;
    auto args = app::DemoModule::moduleArguments("quadrim");
    args.insert(args.end(), {"--password", std::string(kPassword)});
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error)) << error;
    MainWindow w;
    QString told;
    w.setDialog([&](QMessageBox::Icon, const QString&, const QString& text, bool) {
        told = text;
        return true;
    });
    w.setBackupDirectory(home() + "/backups");
    w.setPortOverride(module.devicePath());
    w.discoverModulePort();
    ASSERT_TRUE(w.loadSettingsFile(file));
    w.openComm();
    ASSERT_TRUE(waitFor([&] { return action(w, "module_write")->isEnabled(); }, kConnectMs));
    // The write reads the module first (the password goes out), then sends the secrets.
    action(w, "module_write")->trigger();
    ASSERT_TRUE(waitFor(
        [&] {
            return traceHas("< cmd 2 message of 4 bytes received") ||
                   traceHas("< cmd 48 message of 4 bytes received");
        },
        kCommandMs));

    const QString log = home() + "/connection.log";
    ASSERT_TRUE(w.saveConnectionLog(log));
    QFile saved(log);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const std::string text = saved.readAll().toStdString();
    for (const char* line :
         {"opened at 115200", "> cmd 1 block 1 len 64 try 1: 19 01 FE 01 1A",
          "> cmd 3 block 1 len 64 try 1: 19 01 FE 03 ** ** ** ** ** ** 1A",
          "< cmd 3 block 1 len 1024 crc ok: 02 01 FE", "< cmd 3 message of 12300 bytes received"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_TRUE(text.find("> cmd 2 block 1 len 1024 try 1: 02 01 FE") != std::string::npos ||
                text.find("> cmd 48 block 1 len 64 try 1:") != std::string::npos)
        << text;
    test::expectNoSecret(text, {kPassword, kKey});
    EXPECT_TRUE(w.findChild<QLabel*>("status0")->text().endsWith(log)) << text;

    // A folder that does not exist: nothing is written and the user is told which file.
    const QString missing = home() + "/no/such/folder/connection.log";
    EXPECT_FALSE(w.saveConnectionLog(missing));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(told.contains("Nie udało się zapisać dziennika połączenia.")) << told.toStdString();
    EXPECT_TRUE(told.contains("connection.log")) << told.toStdString();
}

}  // namespace
}  // namespace nerim::test
