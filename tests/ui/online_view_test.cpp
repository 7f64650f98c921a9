// The online view's rules on crafted status replies (no module needed): the engine's status
// rows in the grid, the failure list, analog inputs, the memo limit and the output buttons; and the
// Qt link port carrying the task's calls onto the UI thread.
#include <QPushButton>
#include <QThread>

#include <cstring>
#include <thread>

#include "pages/online_page.h"
#include "pages/online_status.h"
#include "qt_link_ui.h"
#include "settings/inputs.h"
#include "ui_fixture.h"

namespace nerim::test {
namespace {

// Builds a status from pairs of byte offset and value; bytes not listed keep their default.
// Offsets must lie inside raw, and if one is listed twice the later value wins.
ModuleStatus statusWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    ModuleStatus s;
    for (auto [at, value] : bytes) {
        s.raw[at] = value;
    }
    return s;
}

// Copies the four bytes of v in the host's byte order. memcpy is used because the offset need not
// be aligned for a float; at + 3 must still lie inside raw.
void putFloat(ModuleStatus& s, std::size_t at, float v) {
    std::memcpy(&s.raw[at], &v, 4);
}

TEST(OnlineStatus, ArmAndAlarmRowsShowAnIcon) {
    // Bit 0x02 of byte 7 marks the module as armed without touching the alarm row. Status is a
    // text row, so it has no icon at all.
    EXPECT_EQ(app::statusRowIcon(statusWith({{7, 0x02}}), StatusRow::Armed), app::StatusIcon::Yes);
    EXPECT_EQ(app::statusRowIcon(statusWith({{7, 0x02}}), StatusRow::Alarm), app::StatusIcon::No);
    EXPECT_EQ(app::statusRowIcon(statusWith({{7, 0x02}}), StatusRow::Status),
              app::StatusIcon::None);
    // Byte 50 holds the level, but it counts only when bit 0x02 of byte 48 is set: the same 3
    // gives no bars with 0x01 and three bars with 0x03.
    EXPECT_EQ(app::signalBarLevel(statusWith({{48, 0x01}, {50, 3}})), 0);
    EXPECT_EQ(app::signalBarLevel(statusWith({{48, 0x03}, {50, 3}})), 3);
}

// The grid shows the engine's rows: each label as its row header, each text in its cell.
void expectGridShows(const app::OnlinePage& page, const ModuleStatus& s, DeviceModel model,
                     Language lang) {
    // The expected texts come from the engine itself, so this checks that the grid copies them
    // faithfully, not that the wording is right.
    const auto lines = statusLines(s, model, lang);
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the loop from
    // reading rows that don't exist.
    ASSERT_EQ(page.statusGrid()->rowCount(), kStatusGridRows);
    for (int r = 0; r < kStatusGridRows; ++r) {
        const StatusLine& line = lines[static_cast<std::size_t>(r)];
        EXPECT_EQ(page.statusGrid()->verticalHeaderItem(r)->text().toStdString(), line.label);
        EXPECT_EQ(page.statusGrid()->item(r, 0)->text().toStdString(), line.value) << line.label;
    }
}

class OnlinePageTest : public UiTest {};

TEST_F(OnlinePageTest, ShowsStatusFailuresAndAnalogInputs) {
    SettingsStore store;
    auto inputs = store.get<InputSection>();
    inputs.inputs[7].hardwareType = 2;  // input 8 analog
    inputs.inputs[0].setName("Drzwi");
    // The edits above were made to a local copy, so they have to be stored before the page is
    // built on this store.
    store.set(inputs);
    CommandQueue queue;
    app::OnlinePage page(queue, store);
    setUiLanguage(Language::English);
    page.retranslate();

    ModuleStatus s = statusWith({{0, 0x01}, {1, 0x02}, {2, 0x05}, {3, 0x0A}, {48, 0x03}});
    // Offset 24 feeds input 8, the one set to analog above, and turns up as 1,234.5 in row 7
    // below.
    putFloat(s, 24, 1234.5f);
    putFloat(s, 40, 21.25f);
    page.applyStatus(s, "");
    EXPECT_EQ(page.failureList()->count(), 1);
    EXPECT_EQ(page.failureList()->item(0)->text(), "Error/No SIMCARD");
    EXPECT_EQ(page.inputsGrid()->item(0, 1)->text(), "Drzwi");
    EXPECT_EQ(page.inputsGrid()->item(7, 2)->text(), "1,234.5");
    // An analog input shows its value as text and no icon; input 2, left as it was, shows an icon.
    EXPECT_TRUE(page.inputsGrid()->item(7, 2)->icon().isNull());
    EXPECT_FALSE(page.inputsGrid()->item(1, 2)->icon().isNull());
    // The on or off state of an output is kept as a bool in the cell's user data, so it can be
    // checked without comparing pictures.
    EXPECT_TRUE(page.outputsGrid()->item(0, 2)->data(Qt::UserRole).toBool());
    EXPECT_FALSE(page.outputsGrid()->item(1, 2)->data(Qt::UserRole).toBool());
    EXPECT_EQ(page.statusGrid()->item(0, 0)->text(), "Logged in");
    EXPECT_EQ(page.statusGrid()->verticalHeaderItem(7)->text(), "Modem status");
    expectGridShows(page, s, DeviceModel::Nerim, Language::English);

    // Polish at once, from the same status.
    setUiLanguage(Language::Polish);
    // No new status is applied here: the page must keep the last one and redraw it in the new
    // language.
    page.retranslate();
    EXPECT_EQ(page.failureList()->item(0)->text(), "Błąd/brak karty SIM");
    // Polish groups thousands with a no-break space and uses a decimal comma. An ordinary space in
    // the expected text would not match.
    EXPECT_EQ(page.inputsGrid()->item(7, 2)->text(), QString::fromUtf8("1\u00a0234,5"));
    expectGridShows(page, s, DeviceModel::Nerim, Language::Polish);

    // All bits clear empty the list.
    page.applyStatus(statusWith({{48, 0x03}}), "");
    EXPECT_EQ(page.failureList()->count(), 0);
}

TEST_F(OnlinePageTest, NetMonitorMemoAndButtons) {
    SettingsStore store;
    CommandQueue queue;
    app::OnlinePage page(queue, store);
    // Fills the memo exactly to its limit, which must not clear it yet: all 2000 lines are still
    // there, with no empty block at the end.
    for (int i = 1; i <= app::OnlinePage::kMemoLineLimit; ++i) {
        page.addNetMonitorLine(QString("line %1").arg(i));
    }
    EXPECT_EQ(page.memo()->document()->blockCount(), 2000);
    // The line beyond the limit empties the whole memo instead of pushing out the oldest line, and
    // is not kept itself.
    page.applyStatus(statusWith({{48, 0x03}}), "one more");
    EXPECT_TRUE(page.memo()->toPlainText().isEmpty());

    page.addNetMonitorLine("+QENG: 260,03");
    const QString path = home() + "/netmonitor.txt";
    QString error;
    ASSERT_TRUE(page.saveNetMonitor(path, &error)) << error.toStdString();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "+QENG: 260,03\n");
    // Saving doesn't create missing folders; it fails, and the error names the path.
    EXPECT_FALSE(page.saveNetMonitor(home() + "/missing/dir/x.txt", &error));
    EXPECT_TRUE(error.contains("missing/dir")) << error.toStdString();

    // "ON" in the third row replaces what was waiting with OutputOn for output index 2.
    queue.enqueue(code(Command::SetClock));
    page.findChild<QPushButton*>("output3_on")->click();
    // One command left, although SetClock was queued before the click, shows that the button
    // cleared the queue first.
    ASSERT_EQ(queue.count(), 1u);
    // Taking the command out also leaves the queue empty, so the zero count after the restart
    // click proves that nothing was added.
    const QueuedCommand next = queue.dequeue();
    EXPECT_EQ(next.code, code(Command::OutputOn));
    EXPECT_EQ(next.parameter, 2);

    // Over a remote link the restart only beeps.
    page.setRemote(true);
    page.findChild<QPushButton*>("modulerestart")->click();
    EXPECT_EQ(queue.count(), 0u);
}

// Records the thread of every call it receives.
class ThreadProbe final : public LinkUi {
public:
    // Has no lock: the calls are expected on a single thread, and the test reads the list after
    // joining the task.
    std::vector<QThread*> threads;
    void note() { threads.push_back(QThread::currentThread()); }
    void showMessage(const LinkMessage&, bool) override { note(); }
    void showPopup(const LinkMessage&) override { note(); }
    void beep(Beep) override { note(); }
    bool askYesNo(const LinkMessage&, const LinkMessage&) override {
        note();
        return true;
    }
    void messageBox(const LinkMessage&, const LinkMessage&) override { note(); }
    void showReadProgress() override { note(); }
    void showWriteProgress() override { note(); }
    void hideProgress() override { note(); }
    void setBusy(bool) override { note(); }
    void setActivity(Activity) override { note(); }
    void onIdentified(const ModuleIdentity&) override { note(); }
    void onConnectionLost() override { note(); }
    void setPortCheck(bool) override { note(); }
    std::string modulePortName() override {
        note();
        // The port name, size and password returned by this class are recognisable values, so the
        // test can tell that results travel back to the calling thread.
        return "/dev/pts/7";
    }
    int buildImage() override {
        note();
        return 12300;
    }
    bool applyImage() override {
        note();
        return true;
    }
    void compareModuleSettings() override { note(); }
    void applyStatus() override { note(); }
    std::string requestText(RequestField) override {
        note();
        return "123456";
    }
    void addVirtualSmsAnswer(const std::string&) override { note(); }
    void addNetMonitorLine(const std::string&) override { note(); }
    void showEvents() override { note(); }
    void showLogs() override { note(); }
    void collectNumberList() override { note(); }
    void showNumberList() override { note(); }
    std::optional<BackupPlace> backupPlace() override {
        note();
        return std::nullopt;
    }
    void backupSaved(const std::filesystem::path&) override { note(); }
    bool writeWithoutBackup(const std::string&) override {
        note();
        return false;
    }
    ModuleId settingsModuleId() override {
        note();
        return {};
    }
    bool writeOtherModulesSettings(const std::string&, const std::string&) override {
        note();
        return false;
    }
    bool writeOverInvalidSettings(const std::string&) override {
        note();
        return false;
    }
    bool retryRefusedChangesInFull() override {
        note();
        return false;
    }
};

// Calls the port from a second thread, as the communication task does, and checks both the thread
// on which the probe was called and the values that came back.
TEST_F(OnlinePageTest, TaskCallsRunOnTheUiThreadWhileTheUiKeepsRunning) {
    QObject context;
    ThreadProbe probe;
    app::QtLinkUi ui(&context, probe);
    std::atomic<bool> done{false};
    std::string password, port;
    int size = 0;
    // Starts as true because the probe answers false; the value can change only if the answer
    // really arrives.
    bool writeAnyway = true;
    // The first call returns nothing and the other four need a result, so the task can't finish
    // until the UI thread has served them.
    std::thread task([&] {
        ui.showMessage({"IDS_558", {}}, false);
        password = ui.requestText(RequestField::CommunicationPassword);
        size = ui.buildImage();
        port = ui.modulePortName();
        writeAnyway = ui.writeWithoutBackup("no folder for backups");
        done = true;
    });
    // Events must be processed before the join. Joining at once would block the very thread that
    // has to answer the task.
    EXPECT_TRUE(waitFor([&] { return done.load(); }, 5000));
    task.join();
    EXPECT_EQ(password, "123456");
    EXPECT_EQ(size, 12300);
    EXPECT_EQ(port, "/dev/pts/7");
    EXPECT_FALSE(writeAnyway);
    // One entry for each of the five calls above, so none was dropped or delivered twice.
    ASSERT_EQ(probe.threads.size(), 5u);
    for (QThread* t : probe.threads) {
        EXPECT_EQ(t, QThread::currentThread());
    }
}

}  // namespace
}  // namespace nerim::test
