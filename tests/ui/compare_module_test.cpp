// The main window against nerim-emu module over USB and through the relay stand-in:
// "compare with the module" shows exactly what differs from the window's settings and takes
// the chosen values over without touching the window's image, and writing back what was
// read sends nothing unasked and then only the bytes the user changed. A blank module and
// another module's settings are written only when the user agrees, and then in whole.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "configuration/settings_file.h"
#include "control_texts.h"
#include "demo_module.h"
#include "main_window.h"
#include "pages/online_page.h"
#include "pages/phones_page.h"
#include "settings/inputs.h"
#include "settings_pages.h"
#include "text/app_settings.h"
#include "ui_fixture.h"
#include "windows/compare_dialog.h"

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

enum class Link { Usb, Relay };

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool polling(MainWindow& w) {
    const QTableWidget* status = w.onlinePage()->statusGrid();
    return w.findChild<QAction*>("module_write")->isEnabled() && status->item(1, 0) &&
           !status->item(1, 0)->text().isEmpty();
}

bool nextStatus(MainWindow& w) {
    QSignalSpy statuses(&w, &MainWindow::statusApplied);
    return waitFor([&] { return statuses.count() > 0; }, kLinkMs);
}

// The emulated module on a pseudo-terminal, or waiting at the relay stand-in.
class EmulatedModule {
public:
    // faults: further arguments of the module on a pseudo-terminal.
    EmulatedModule(Link link, const QString& dump, const std::vector<std::string>& faults = {})
        : link_(link) {
        QDir().mkpath(dump);
        if (link == Link::Usb) {
            auto args = app::DemoModule::moduleArguments("nerim");
            args.insert(args.end(), {"--dump-dir", dump.toStdString()});
            args.insert(args.end(), faults.begin(), faults.end());
            std::string error;
            started_ = usb_.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error);
            return;
        }
        bridge_ = std::make_unique<StandInProcess>(
            std::vector<std::string>{"bridge", "--port-base", "0", "--register", kId});
        const auto [operatorPort, modulePort, registryPort] = bridgePorts(*bridge_, kEmuWait);
        module_ = std::make_unique<StandInProcess>(std::vector<std::string>{
            "module", "--bridge", "127.0.0.1:" + std::to_string(modulePort), "--id", kId, "--key",
            kKey, "--dump-dir", dump.toStdString()});
        started_ =
            modulePort > 0 && bridge_->waitFor(std::string("module ") + kId + ": OK", kEmuWait);
        AppSettings settings = loadAppSettings().settings;
        settings.setValue("Remote", "BridgeHost", "127.0.0.1");
        settings.setValue("Remote", "OperatorPort", std::to_string(operatorPort));
        settings.setValue("Remote", "RegistryPort", std::to_string(registryPort));
        settings.setValue("Remote", "SmsWaitSeconds", "2");
        started_ = started_ && saveAppSettings(settings).ok;
    }

    bool started() const { return started_; }

    // Connects the window (created after this object) and waits for the status polls.
    bool connect(MainWindow& w) {
        if (link_ == Link::Usb) {
            w.setPortOverride(usb_.devicePath());
            w.discoverModulePort();
            w.openComm();
        } else {
            w.page(MainWindow::CommunicationPage);
            w.findChild<QLineEdit*>("boardid")->setText(kId);
            w.findChild<QLineEdit*>("tcpippassword")->setText(kKey);
            w.findChild<QLineEdit*>("userpassword")->setText("1234");
            w.findChild<QAction*>("remoteconnect")->trigger();
        }
        return waitFor([&] { return polling(w); }, 2 * kLinkMs);
    }

    void disconnect(MainWindow& w) {
        if (link_ == Link::Relay) {
            w.findChild<QAction*>("remoteconnect")->trigger();
        }
    }

private:
    Link link_;
    bool started_ = false;
    app::DemoModule usb_;
    std::unique_ptr<StandInProcess> bridge_, module_;
};

struct CompareRow {
    std::string path, current, compared;
    bool operator==(const CompareRow&) const = default;
};

void PrintTo(const CompareRow& r, std::ostream* os) {
    *os << r.path << ": " << r.current << " / " << r.compared;
}

// What the dialog says above its rows: its caption, and the "no differences" line if shown.
struct CompareHeading {
    QString caption;
    QString empty;
};

// Compares with the module and, once the (modal) dialog is open, keeps its rows and takes
// the checked ones over or closes it.
std::vector<CompareRow> compareWithModule(MainWindow& w, bool takeAll,
                                          CompareHeading* heading = nullptr) {
    std::vector<CompareRow> rows;
    bool seen = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<app::CompareDialog*>(QApplication::activeModalWidget());
        if (!dialog || seen) {
            return;
        }
        seen = true;
        poll.stop();
        if (heading) {
            heading->caption = dialog->findChild<QLabel*>("compare_caption")->text();
            auto* empty = dialog->findChild<QLabel*>("compare_empty");
            heading->empty = empty->isVisibleTo(dialog) ? empty->text() : QString();
        }
        const QStandardItemModel* table = dialog->table();
        for (int r = 0; r < table->rowCount(); ++r) {
            rows.push_back({table->item(r, 0)->text().toStdString(),
                            table->item(r, 1)->text().toStdString(),
                            table->item(r, 2)->text().toStdString()});
        }
        if (takeAll) {
            dialog->findChild<QPushButton*>("compare_all")->click();
            dialog->findChild<QPushButton*>("compare_take")->click();
        } else {
            dialog->findChild<QPushButton*>("compare_close")->click();
        }
    });
    poll.start();
    w.findChild<QAction*>("file_compare_module")->trigger();
    EXPECT_TRUE(waitFor([&] { return seen; }, kLinkMs)) << w.statusText().toStdString();
    return rows;
}

std::string firstUserName(MainWindow& w) {
    return w.store().get<UsersSection>().users[0].nameUtf8();
}

class CompareModuleTest : public UiTest {};

TEST_F(CompareModuleTest, ComparesWithTheModuleAndWritesBackOnlyWhatChanged) {
    for (const Link link : {Link::Usb, Link::Relay}) {
        SCOPED_TRACE(link == Link::Usb ? "USB" : "relay");
        const QString dump = home() + (link == Link::Usb ? "/usb" : "/relay");
        EmulatedModule module(link, dump);
        ASSERT_TRUE(module.started());
        QStringList dialogs;
        bool answer = false;
        MainWindow w;
        w.setDialog([&](QMessageBox::Icon, const QString&, const QString& text, bool) {
            dialogs << text;
            return answer;
        });
        w.setBackupDirectory(home() + "/backups");
        w.show();
        // Whatever the outcome, the session ends before the window and the module go.
        const std::unique_ptr<MainWindow, std::function<void(MainWindow*)>> closer(
            &w, [&](MainWindow* t) {
                module.disconnect(*t);
                t->close();
            });
        auto* users = w.findChild<app::SettingsPagesUi*>()->phonesPage()->users();

        // Without a module the comparison says so and reads nothing.
        w.findChild<QAction*>("file_compare_module")->trigger();
        ASSERT_EQ(dialogs, QStringList{ids("IDS_604")});
        EXPECT_EQ(w.queue().count(), 0u);
        dialogs.clear();

        ASSERT_TRUE(module.connect(w));
        w.findChild<QAction*>("module_read")->trigger();
        ASSERT_TRUE(waitFor([&] { return firstUserName(w) == "Jan"; }, kLinkMs));
        if (link == Link::Relay) {
            // The module's own key, which its frames use, is shown after the read.
            EXPECT_EQ(w.findChild<QLineEdit*>("tcpippassword")->text(), kKey);
        }
        // Nothing differs: the dialog says so and names the module by its ID.
        CompareHeading heading;
        EXPECT_EQ(compareWithModule(w, false, &heading), std::vector<CompareRow>{});
        EXPECT_EQ(heading.empty, "Brak różnic: ustawienia są takie same.");
        EXPECT_TRUE(heading.caption.endsWith("moduł NRM0001A2B3C4D5E"))
            << heading.caption.toStdString();

        // Writing back unchanged settings asks first; "No" sends nothing.
        w.findChild<QAction*>("module_write")->trigger();
        ASSERT_TRUE(waitFor([&] { return !dialogs.isEmpty(); }, kLinkMs));
        EXPECT_TRUE(dialogs[0].startsWith(ids("IDS_559"))) << dialogs[0].toStdString();
        // The task has gone past the write once the next status arrives.
        ASSERT_TRUE(nextStatus(w));
        EXPECT_FALSE(received(dump, 2));
        EXPECT_FALSE(received(dump, 48));
        dialogs.clear();

        // An edit in the window is the one difference; closing the dialog takes nothing, and
        // the window's image (the base of the next change list) is not the module's copy.
        users->setCell(0, app::PhonesPage::UserName, "Janek");
        const SettingsImage::Bytes image = w.image().bytes();
        // Under the page's title, by the label of the page's column and the user's number.
        EXPECT_EQ(compareWithModule(w, false, &heading),
                  (std::vector<CompareRow>{{"Numery telefonów, adresy e-mail", "", ""},
                                           {"Nazwa (1)", "Janek", "Jan"}}));
        EXPECT_EQ(heading.empty, "");
        EXPECT_EQ(w.image().bytes(), image);
        EXPECT_EQ(users->cell(0, app::PhonesPage::UserName), "Janek");

        // The write sends the two changed bytes as a change list.
        w.findChild<QAction*>("module_write")->trigger();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(dump + "/changes.bin"); }, 2 * kLinkMs));
        ASSERT_TRUE(waitFor(
            [&] {
                return fileBytes(dump + "/settings.bin").mid(294, 6) == QByteArray("Janek\0", 6);
            },
            kLinkMs));
        EXPECT_EQ(fileBytes(dump + "/changes.bin"), QByteArray("\x03\x00"
                                                               "e"
                                                               "\x04\x00"
                                                               "k",
                                                               6));
        EXPECT_FALSE(received(dump, 2));
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join("|").toStdString();

        // Taking the module's value over puts it into the window.
        users->setCell(0, app::PhonesPage::UserName, "Ola");
        EXPECT_EQ(compareWithModule(w, true),
                  (std::vector<CompareRow>{{"Numery telefonów, adresy e-mail", "", ""},
                                           {"Nazwa (1)", "Ola", "Janek"}}));
        EXPECT_EQ(firstUserName(w), "Janek");
        EXPECT_EQ(users->cell(0, app::PhonesPage::UserName), "Janek");
        EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join("|").toStdString();

        EXPECT_TRUE(nextStatus(w));
    }
}

// The window's questions before a write: each "No" sends nothing, each "Yes" the whole image.
class WriteQuestionsTest : public UiTest {
protected:
    // Starts the module on a pseudo-terminal with these faults, keeping what it receives in
    // dump(), and a window that collects every dialog's text and answers with `answer`.
    void open(const std::vector<std::string>& faults = {}) {
        module_ = std::make_unique<EmulatedModule>(Link::Usb, dump(), faults);
        ASSERT_TRUE(module_->started());
        window_ = std::make_unique<MainWindow>();
        window_->setDialog([this](QMessageBox::Icon, const QString&, const QString& text, bool) {
            dialogs << text;
            return answer;
        });
        window_->setBackupDirectory(home() + "/backups");
        window_->show();
    }

    // The session ends before the window and the module go.
    void TearDown() override {
        if (window_) {
            window_->close();
        }
        window_.reset();
        module_.reset();
    }

    QString dump() const { return home() + "/dump"; }
    bool connect() { return module_->connect(*window_); }

    // Triggers a write and waits until the task has gone past it.
    void writeAndSettle(MainWindow& w) {
        w.findChild<QAction*>("module_write")->trigger();
        ASSERT_TRUE(nextStatus(w));
        ASSERT_TRUE(nextStatus(w));
    }

    bool asked(const QString& start) const {
        return std::any_of(dialogs.begin(), dialogs.end(),
                           [&](const QString& d) { return d.startsWith(start); });
    }

    QStringList dialogs;
    bool answer = false;
    std::unique_ptr<EmulatedModule> module_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(WriteQuestionsTest, ABlankModuleGetsTheWholeConfigurationOnlyWhenTheUserAgrees) {
    ASSERT_NO_FATAL_FAILURE(open({"--fault", "blank"}));
    MainWindow& w = *window_;
    // The window's own settings, as a file it loads and saves to.
    ASSERT_TRUE(writeStoreFile(w.store(), home() + "/mine.nmc"));
    ASSERT_TRUE(w.loadSettingsFile(home() + "/mine.nmc"));
    ASSERT_TRUE(connect());

    // The zeros read replace nothing: File → Save still writes a file that loads.
    const SettingsImage::Bytes before = w.image().bytes();
    w.findChild<QAction*>("module_read")->trigger();
    ASSERT_TRUE(nextStatus(w));
    ASSERT_TRUE(nextStatus(w));
    EXPECT_EQ(w.image().bytes(), before);
    ASSERT_TRUE(w.saveSettingsFile(false));
    EXPECT_TRUE(w.loadSettingsFile(home() + "/mine.nmc"));

    const QString question = ids("Komunikacja.write_whole_question").section('(', 0, 0);
    writeAndSettle(w);
    EXPECT_TRUE(asked(question)) << dialogs.join("|").toStdString();
    EXPECT_FALSE(received(dump(), 2));
    EXPECT_FALSE(received(dump(), 48));

    dialogs.clear();
    answer = true;
    w.findChild<QAction*>("module_write")->trigger();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dump() + "/settings.bin"); }, 2 * kLinkMs));
    EXPECT_TRUE(asked(question)) << dialogs.join("|").toStdString();
    EXPECT_FALSE(received(dump(), 48));
    const SettingsImage::Bytes& written = w.image().bytes();
    EXPECT_EQ(fileBytes(dump() + "/settings.bin"),
              QByteArray(reinterpret_cast<const char*>(written.data()),
                         static_cast<qsizetype>(written.size())));
}

TEST_F(WriteQuestionsTest, AnotherModulesSettingsAreWrittenOnlyWhenTheUserAgrees) {
    ASSERT_NO_FATAL_FAILURE(open());
    MainWindow& w = *window_;
    ASSERT_TRUE(connect());
    w.findChild<QAction*>("module_read")->trigger();
    ASSERT_TRUE(waitFor([&] { return firstUserName(w) == "Jan"; }, kLinkMs));

    // The module's own settings, saved as another module's and opened.
    constexpr const char* kOther = "NRM0002F6E5D4C3B";
    SettingsFile file;
    file.model = DeviceModel::Nerim;
    file.moduleId = moduleIdFrom(kOther);
    file.image = w.image().bytes();
    const QString path = home() + "/other.nmc";
    ASSERT_EQ(writeSettingsFile(path.toStdString(), file, defaultFileSecrets()).result,
              FileResult::Ok);
    ASSERT_TRUE(w.loadSettingsFile(path));

    const QString question = ids("Komunikacja.other_module_question").arg(kOther, kId);
    dialogs.clear();
    writeAndSettle(w);
    EXPECT_EQ(dialogs, QStringList{question});
    EXPECT_FALSE(received(dump(), 2));
    EXPECT_FALSE(received(dump(), 48));

    // Yes, and yes to writing settings the module already holds: the whole image goes.
    dialogs.clear();
    answer = true;
    w.findChild<QAction*>("module_write")->trigger();
    ASSERT_TRUE(waitFor([&] { return received(dump(), 2); }, 2 * kLinkMs));
    ASSERT_FALSE(dialogs.isEmpty());
    EXPECT_EQ(dialogs[0], question);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(dump() + "/settings.bin"); }, kLinkMs));
    EXPECT_EQ(fileBytes(dump() + "/settings.bin").mid(294, 4), QByteArray("Jan\0", 4));
}

}  // namespace
}  // namespace nerim::test
