// The main window end to end against nerim-emu's module: start-up without config.ini,
// connecting, reading settings, events and the log, the backup before a write, the language
// switch and closing with EndSession before the port is let go.
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <sstream>

#include "demo_module.h"
#include "pages/events_page.h"
#include "pages/log_page.h"
#include "pages/online_page.h"
#include "settings/inputs.h"
#include "text/app_settings.h"
#include "tokno.h"
#include "ui_fixture.h"

#include <QLineSeries>

namespace nerim::test {
namespace {

using app::Tokno;

constexpr int kConnectMs = 15000;
constexpr int kCommandMs = 20000;

QAction* action(Tokno& w, const char* name) {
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
    Tokno w;
    EXPECT_EQ(uiLanguage(), Language::Polish);
    EXPECT_EQ(w.store().model, DeviceModel::Nerim);
    EXPECT_EQ(w.windowTitle(), "NerimManager v1.4");
    EXPECT_EQ(action(w, "module_read")->toolTip(), "Odczyt ustawień z pamięci modułu");
    EXPECT_FALSE(action(w, "module_read")->isEnabled());
    EXPECT_FALSE(action(w, "module_write")->isEnabled());
    EXPECT_FALSE(action(w, "open_comm")->isEnabled());  // no module port
    auto* nav = w.findChild<QListWidget*>("navigation");
    ASSERT_EQ(nav->count(), Tokno::PageCount);
    EXPECT_EQ(nav->item(Tokno::OnlinePage)->text(), "Podgląd Online");
    EXPECT_TRUE(nav->item(Tokno::ThermostatsPage)->isHidden());
    EXPECT_TRUE(nav->item(Tokno::LogPage)->isHidden());  // Quadrim only

    // File → New Quadrim switches the pages on the board-model timer.
    action(w, "new_quadrim")->trigger();
    EXPECT_EQ(w.store().model, DeviceModel::Quadrim);
    EXPECT_TRUE(waitFor([&] { return !nav->item(Tokno::LogPage)->isHidden(); }, 2000));
}

TEST_F(MainWindowTest, SessionWithAnEmulatedModule) {
    const QString dump = home() + "/dump";
    QDir().mkpath(dump);
    app::DemoModule module;
    std::string error;
    auto args = app::DemoModule::moduleArguments("quadrim");
    args.insert(args.end(), {"--dump-dir", dump.toStdString()});
    ASSERT_TRUE(module.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error)) << error;

    Tokno w;
    w.setDialog([](QMessageBox::Icon, const QString&, const QString&, bool) { return true; });
    w.setBackupDirectory(home() + "/backups");
    w.setPortOverride(module.devicePath());
    w.discoverModulePort();
    ASSERT_TRUE(action(w, "open_comm")->isEnabled());

    // Connected, then identified: reading and writing become possible.
    w.opencomm();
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

    // Reading the settings replaces the store and refreshes the pages.
    ASSERT_NE(userName(w.store(), 0), "Jan");
    action(w, "module_read")->trigger();
    ASSERT_TRUE(waitFor([&] { return userName(w.store(), 0) == "Jan"; }, kCommandMs));
    EXPECT_TRUE(w.askFileName());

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
    EXPECT_FALSE(w.taskRunning());
    const auto codes = commandsReceived(dump);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 77);
    const AppSettings saved = loadAppSettings().settings;
    EXPECT_EQ(saved.language(), Language::English);
    EXPECT_EQ(saved.model(), DeviceModel::Quadrim);
    setUiLanguage(Language::Polish);
}

}  // namespace
}  // namespace nerim::test
