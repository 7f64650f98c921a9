// Every button and menu action of the window that talks to the module, clicked against
// nerim-emu module of both models with its questions answered: the command codes the module
// received and what the user sees. A walk over every button and action of the window, its
// pages and its windows finds any control that is in neither the table nor the short list
// of controls that send nothing, so that a control wired to nothing cannot go unnoticed.
#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fstream>
#include <map>
#include <set>

#include "../remote/stand_in_process.h"
#include "control_texts.h"
#include "demo_module.h"
#include "logs/event_table.h"
#include "logs/log_table.h"
#include "main_window.h"
#include "pages/book_page.h"
#include "pages/events_page.h"
#include "pages/log_page.h"
#include "pages/online_page.h"
#include "pages/page.h"
#include "pages/phones_page.h"
#include "settings/inputs.h"
#include "settings/options.h"
#include "settings_pages.h"
#include "text/app_settings.h"
#include "ui_fixture.h"
#include "window_extras.h"

namespace nerim::test {
namespace {

using namespace std::chrono_literals;
using app::ids;
using app::MainWindow;

constexpr int kCommandMs = 20000;
constexpr const char* kModuleId = "NRM0001A2B3C4D5E";
constexpr int kEvents = 120;
constexpr int kLogs = 1200;

// A control as the walk names it: the objectName of its window, "/", its own objectName.
// An action in a menu belongs to the menu's window.
QString controlKey(QObject* control) {
    QObject* o = control;
    while (o && (!o->isWidgetType() || qobject_cast<QMenu*>(o))) {
        o = o->parent();
    }
    const QString window = o ? static_cast<QWidget*>(o)->window()->objectName() : QString("?");
    return window + "/" + control->objectName();
}

// Every button and action of the window and of the windows it owns.
std::vector<QObject*> everyControl(MainWindow& w) {
    std::vector<QObject*> controls;
    for (auto* b : w.findChildren<QAbstractButton*>()) {
        // A tool bar's button is the action it shows, walked as that.
        auto* tool = qobject_cast<QToolButton*>(b);
        if (!tool || !tool->defaultAction()) {
            controls.push_back(b);
        }
    }
    for (auto* a : w.findChildren<QAction*>()) {
        controls.push_back(a);
    }
    return controls;
}

// Builds every page and window, as a user who opened each one would.
void buildEverything(MainWindow& w) {
    buildAllPages(w);
    app::SettingsPagesUi* pages = w.pagesUi();
    pages->notificationWindow();
    pages->analogWindow();
    pages->screenEditor();
    pages->appCardWindow();
    w.findChild<app::WindowExtras*>()->setServiceMode(true);
}

bool inside(QObject* control, const std::function<bool(QObject*)>& holds) {
    for (QObject* o = control; o; o = o->parent()) {
        if (holds(o)) {
            return true;
        }
    }
    return false;
}

// The controls that send nothing to the module, each with why.
struct Quiet {
    const char* why;
    std::function<bool(QObject*)> matches;
};

std::function<bool(QObject*)> named(std::initializer_list<const char*> keys) {
    std::set<QString> set;
    for (const char* k : keys) {
        set.insert(k);
    }
    return [set](QObject* c) { return set.count(controlKey(c)) > 0; };
}

const std::vector<Quiet>& quietControls() {
    static const std::vector<Quiet> list = {
        {"edits a setting on a settings page or window; it reaches the module only with a "
         "settings write, which is in the table",
         [](QObject* c) {
             return inside(c, [](QObject* o) {
                 return qobject_cast<app::SettingsPage*>(o) ||
                        QStringList{"Tsendreqwindow", "Tanalogwin", "Twinscreen", "Tandroidscreen",
                                    "page_logic"}
                            .contains(o->objectName());
             });
         }},
        {"Qt's own: the tool and menu bar overflow, a tab bar's scroll arrows, a table's "
         "select-all corner, the tool bar's show/hide item",
         [](QObject* c) {
             auto* bar = qobject_cast<QToolBar*>(c->parent());
             return c->objectName().startsWith("qt_") || qobject_cast<QTabBar*>(c->parent()) ||
                    QByteArray(c->metaObject()->className()) == "QTableCornerButton" ||
                    (bar && bar->toggleViewAction() == c);
         }},
        {"opens its menu or separates items",
         [](QObject* c) {
             auto* a = qobject_cast<QAction*>(c);
             return a && (a->menu() || a->isSeparator());
         }},
        {"works on files: settings files, the events, log, number list and net monitor as CSV "
         "or text, the connection log",
         named({"Tokno/file_read", "Tokno/file_write", "Tokno/file_open", "Tokno/file_save",
                "Tokno/file_save_as", "Tokno/file_compare", "Tokno/save_log", "Tokno/savetofile",
                "Tokno/exportlogcsv", "Tokno/exportlogtocsvbutton", "Tokno/netmonitor_save",
                "Tokno/numbers_csv_export", "Tokno/numbers_csv_import"})},
        {"changes only what the window shows: a new configuration, the language, the log "
         "columns, the number search, the net monitor memo, the service tools",
         named({"Tokno/new_nerim",       "Tokno/new_quadrim",      "Tokno/lang_pl",
                "Tokno/lang_en",         "Tokno/lang_it",          "Tokno/lang_de",
                "Tokno/lang_cs",         "Tokno/lang_sv",          "Tokno/lang_sk",
                "Tokno/showhidecolumns", "Tokno/CheckBox5",        "Tokno/CheckBox6",
                "Tokno/CheckBox7",       "Tokno/CheckBox8",        "Tokno/CheckBox9",
                "Tokno/CheckBox10",      "Tokno/CheckBox11",       "Tokno/CheckBox12",
                "Tokno/numbers_find",    "Tokno/netmonitor_clear", "Tokno/service_mode"})},
        {"opens a window or the help; the SMS console's own buttons are in the table",
         named({"Tokno/help", "Tokno/help_menu", "Tokno/home_page", "Tokno/about",
                "Tokno/sms_control", "Tokno/smsemulator"})},
        {"asks the update server, not the module", named({"Tokno/check_update"})},
        {"works on the module book of this PC: a module's description, the table read again or "
         "its search cleared, a history entry opened, compared or saved as a file; the entry "
         "written back is in the table",
         named({"Tokno/book_describe", "Tokno/book_refresh", "Tokno/_q_qlineeditclearaction",
                "Tokno/book_open", "Tokno/book_compare", "Tokno/book_compare_entries",
                "Tokno/book_save"})},
        {"talks to the relay: pairing and the direct server are proved against nerim-emu "
         "bridge in remote_ui_test; the registry's check and removal send the module nothing",
         named({"Tokno/remoteconnect", "Tokno/direct_server", "Tokno/sprawdzid", "Tokno/usunid",
                "Tokno/fileload"})},
    };
    return list;
}

// The window of one test, connected to an emulated module of its model, its modal
// dialogs answered as a user would.
class Harness {
public:
    Harness(DeviceModel model, const QString& home, int registryPort)
        : model_(model), home_(home), dump_(home + "/dump") {
        QDir().mkpath(dump_);
        if (registryPort > 0) {
            AppSettings settings = loadAppSettings().settings;
            settings.setValue("Remote", "BridgeHost", "127.0.0.1");
            settings.setValue("Remote", "RegistryPort", std::to_string(registryPort));
            EXPECT_TRUE(saveAppSettings(settings).ok);
        }
        const std::vector<std::string> args = {"module",
                                               "--model",
                                               quadrim() ? "quadrim" : "nerim",
                                               "--events",
                                               std::to_string(kEvents),
                                               "--logs",
                                               std::to_string(kLogs),
                                               "--dump-dir",
                                               dump_.toStdString()};
        std::string error;
        started_ = module_.start(NERIM_BIN_DIR "/nerim-emu", args, 5000, &error);
        EXPECT_TRUE(started_) << error;
        modals_.setInterval(20);
        QObject::connect(&modals_, &QTimer::timeout, [this] { answerModal(); });
        modals_.start();
    }

    // A fresh window, connected by its USB button.
    bool openWindow() {
        w_ = std::make_unique<MainWindow>();
        w_->setDialog([this](QMessageBox::Icon, const QString&, const QString& text, bool) {
            asked_ << text;
            return true;
        });
        w_->setBackupDirectory(home_ + "/backups");
        w_->setCloseTimeout(10s);
        w_->newConfigurationFor(model_);
        buildEverything(*w_);
        w_->setPortOverride(module_.devicePath());
        w_->discoverModulePort();
        return started_;
    }

    MainWindow& w() { return *w_; }
    bool quadrim() const { return model_ == DeviceModel::Quadrim; }
    const QString& dump() const { return dump_; }
    const QString& home() const { return home_; }
    QStringList& asked() { return asked_; }
    QStringList& dialogsSeen() { return dialogsSeen_; }
    void chooseFile(const QString& path) { fileToChoose_ = path; }

    QObject* control(const QString& key) {
        QObject* found = nullptr;
        for (QObject* c : everyControl(*w_)) {
            if (controlKey(c) == key) {
                EXPECT_EQ(found, nullptr) << "two controls are " << key.toStdString();
                found = c;
            }
        }
        return found;
    }
    template <class T>
    T* find(const char* name) {
        return w_->findChild<T*>(name);
    }
    QString shown(const char* key) const { return ids(key); }

    // The codes the module received, in order (the status polls are not logged).
    std::vector<int> received() const { return commandsReceived(dump_); }

private:
    // The window's own questions go through its dialog hook; what a page or window opens
    // itself is answered here: a file dialog takes the file chosen, anything else is looked
    // at and closed.
    void answerModal() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        dialogsSeen_ << dialog->objectName();
        if (auto* files = qobject_cast<QFileDialog*>(dialog); files && !fileToChoose_.isEmpty()) {
            // Typed as a user would, the whole path: the dialog need not list its folder first.
            auto* name = files->findChild<QLineEdit*>("fileNameEdit");
            if (name) {
                name->setText(fileToChoose_);
                dialog->accept();
            }
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            asked_ << box->text();
        }
        dialog->reject();
    }

    DeviceModel model_;
    QString home_;
    QString dump_;
    app::DemoModule module_;
    bool started_ = false;
    std::unique_ptr<MainWindow> w_;
    QTimer modals_;
    QStringList asked_;
    QStringList dialogsSeen_;
    QString fileToChoose_;
};

// Settings the emulated module holds now, as a store.
std::optional<SettingsStore> moduleSettings(const Harness& h) {
    QFile file(h.dump() + "/settings.bin");
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    SettingsImage image;
    if (bytes.size() != static_cast<int>(kImageSize)) {
        return std::nullopt;
    }
    std::copy(bytes.begin(), bytes.end(), image.bytes().begin());
    SettingsStore store;
    store.model = h.quadrim() ? DeviceModel::Quadrim : DeviceModel::Nerim;
    if (!image.applyToSettings(store)) {
        return std::nullopt;
    }
    return store;
}

std::string firstUserName(const SettingsStore& store) {
    return store.get<UsersSection>().users[0].nameUtf8();
}

// The first user's name as the phones page shows it (Quadrim: the e-mail recipients).
QString shownUserName(Harness& h) {
    auto* phones = h.w().pagesUi()->phonesPage();
    return h.quadrim() ? phones->emails()->cell(0, app::PhonesPage::EmailName)
                       : phones->users()->cell(0, app::PhonesPage::UserName);
}

void typeUserName(Harness& h, const QString& name) {
    auto* phones = h.w().pagesUi()->phonesPage();
    if (h.quadrim()) {
        phones->emails()->setCell(0, app::PhonesPage::EmailName, name);
    } else {
        phones->users()->setCell(0, app::PhonesPage::UserName, name);
    }
}

bool outputShownOn(Harness& h, int output) {
    auto* grid = h.find<QTableWidget>("outputsgrid");
    return grid && grid->item(output, 2)->data(Qt::UserRole).toBool();
}

QString memo(Harness& h) {
    return h.find<QPlainTextEdit>("netmonitor_memo")->toPlainText();
}

QString smsAnswers(Harness& h) {
    return h.find<QTextEdit>("sms_box")->toPlainText();
}

QStringList numberNames(Harness& h) {
    auto* grid = h.w().pagesUi()->phonesPage()->numbers();
    QStringList names;
    for (int r = 0; r < grid->table()->rowCount(); ++r) {
        names << grid->cell(r, app::PhonesPage::NumberName);
    }
    return names;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool moduleReadEnabled(Harness& h) {
    return h.w().action("module_read")->isEnabled();
}

// Identified: the queue the identification empties takes clicks again.
bool connected(Harness& h) {
    return h.w().identified() && moduleReadEnabled(h);
}

// The book page shows the module's history with its oldest entry selected.
void selectFirstBookEntry(Harness& h) {
    h.w().bookPage()->reload();
    auto* table = h.find<QTableView>("book_table");
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        const QModelIndex id = table->model()->index(r, 0);
        if (id.data().toString() == kModuleId) {
            table->setCurrentIndex(id);
        }
    }
    auto* history = h.find<QTableView>("book_history");
    history->selectRow(0);
}

enum class Models { Both, Quadrim };

// One click and what follows it.
struct ModuleAction {
    const char* control;  // as the walk names it
    std::vector<Command> sent;
    // What the user sees (or the module holds) once the module got the codes.
    std::function<bool(Harness&)> shown;
    std::function<void(Harness&)> prepare = {};
    Models models = Models::Both;
};

QString voiceFile(const QString& folder) {
    const QString path = folder + "/message.amr";
    QByteArray amr(1500, '\0');
    for (int i = 0; i < amr.size(); ++i) {
        amr[i] = static_cast<char>(i * 7);
    }
    amr.replace(0, 6, "#!AMR\n");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(amr);
    }
    return path;
}

// An updater that leaves a mark when the window hands over to it.
QString markingUpdater(const QString& folder) {
    const QString path = folder + "/updater.sh";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/updater-started\"\n");
    }
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

ModuleAction voiceSlot(const char* control, int slot) {
    return {control,
            {Command::WriteVoiceFile},
            [slot](Harness& h) {
                return fileBytes(h.dump() + QString("/voice-%1.amr").arg(slot)) ==
                       fileBytes(h.home() + "/message.amr");
            },
            [](Harness& h) { h.chooseFile(voiceFile(h.home())); }};
}

ModuleAction output(const char* control, int index, bool on) {
    return {control, {on ? Command::OutputOn : Command::OutputOff}, [index, on](Harness& h) {
                return outputShownOn(h, index) == on;
            }};
}

ModuleAction smsButton(const char* control, const char* expectedAnswer) {
    return {control,
            {Command::VirtualSms},
            [expectedAnswer](Harness& h) { return smsAnswers(h).startsWith(expectedAnswer); },
            [](Harness& h) {
                OptRecord opt = h.w().store().get<OptRecord>();
                opt.setUssdCode("*101#");
                h.w().store().set(opt);
                h.find<QLineEdit>("sms_input")->setText("1234 stan");
                h.find<QTextEdit>("sms_box")->clear();
            }};
}

// In the order they run on one window; the module's state carries from one to the next.
std::vector<ModuleAction> moduleActions() {
    const auto status = [](const char* key) {
        return [key](Harness& h) { return h.w().statusText() == ids(key); };
    };
    return {
        {"Tokno/open_comm",
         {Command::Identify},
         [](Harness& h) { return connected(h) && h.w().boardId() == kModuleId; }},
        {"Tokno/module_read",
         {Command::ReadSettings},
         [](Harness& h) { return shownUserName(h) == "Jan"; },
         [](Harness& h) { h.w().newConfigurationFor(h.w().store().model); }},
        {"Tokno/Odczytmenu",
         {Command::ReadSettings},
         [](Harness& h) { return shownUserName(h) == "Jan"; },
         [](Harness& h) { h.w().newConfigurationFor(h.w().store().model); }},
        // A write identifies the module again and reads it first (for the backup). The first
        // also carries the logic program the wizard generates, which the emulated module
        // lacks: too many changes for a short write, so it goes whole; the next is short.
        {"Tokno/module_write",
         {Command::Identify, Command::ReadSettings, Command::WriteSettings},
         [](Harness& h) {
             const auto module = moduleSettings(h);
             return module && firstUserName(*module) == "Ewa";
         },
         [](Harness& h) { typeUserName(h, "Ewa"); }},
        {"Tokno/Zapismenu",
         {Command::Identify, Command::ReadSettings, Command::WriteChanges},
         [](Harness& h) {
             const auto module = moduleSettings(h);
             return module && firstUserName(*module) == "Iza";
         },
         [](Harness& h) { typeUserName(h, "Iza"); }},
        // The first read, written back from the book: the module had Iza since.
        {"Tokno/book_write",
         {Command::Identify, Command::ReadSettings, Command::WriteChanges},
         [](Harness& h) {
             const auto module = moduleSettings(h);
             return module && firstUserName(*module) == "Jan" && shownUserName(h) == "Jan";
         },
         [](Harness& h) { selectFirstBookEntry(h); }},
        {"Tokno/file_compare_module",
         {Command::ReadSettings},
         [](Harness& h) { return h.dialogsSeen().contains("compare_dialog"); },
         [](Harness& h) { h.dialogsSeen().clear(); }},
        {"Tokno/setclock", {Command::SetClock}, status("IDS_590")},
        {"Tokno/setpin", {Command::SetPin}, status("IDS_589")},
        {"Tokno/sendtestsms",
         {Command::TestSms},
         status("IDS_86"),
         [](Harness& h) { h.find<QLineEdit>("testsms")->setText("Test"); }},
        {"Tokno/sendtestemail", {Command::TestEmail}, status("IDS_86a")},
        output("Tokno/output1_on", 0, true),
        output("Tokno/output2_on", 1, true),
        output("Tokno/output3_on", 2, true),
        output("Tokno/output4_on", 3, true),
        output("Tokno/output1_off", 0, false),
        output("Tokno/output2_off", 1, false),
        output("Tokno/output3_off", 2, false),
        output("Tokno/output4_off", 3, false),
        {"Tokno/netmonitor_check", {Command::NetMonitorOn}, status("IDS_585")},
        {"Tokno/netmonitor_check", {Command::NetMonitorOff}, status("IDS_586")},
        {"Tokno/boardtest",
         {Command::BoardTest},
         [](Harness& h) { return memo(h).contains("Test plyty"); }},
        {"Tokno/inputtest",
         {Command::InputTest},
         [](Harness& h) { return memo(h).contains("Rezystancja wejsc"); }},
        {"Tokno/modemrestart", {Command::ModemRestart}, status("IDS_602")},
        {"Tokno/modulerestart", {Command::ModuleRestart, Command::Identify}, connected},
        {"Tokno/ReadEvents",
         {Command::ReadEvents},
         [](Harness& h) { return h.w().eventsPage()->table().rowCount() == kEvents; }},
        {"Tokno/readlast100",
         {Command::ReadEvents},
         [](Harness& h) { return h.w().eventsPage()->table().rowCount() == 100; }},
        {"Tokno/clearallevents",
         {Command::EraseEvents},
         [](Harness& h) {
             return h.w().statusText() == ids("IDS_600") &&
                    h.w().eventsPage()->table().rowCount() == 0;
         },
         [](Harness&) { answerEraseQuestion(true); }},
        {"Tokno/readlogbutton",
         {Command::ReadLogs},
         [](Harness& h) { return h.w().logPage()->table().rowCount() == kLogs; },
         {},
         Models::Quadrim},
        {"Tokno/last1000logs",
         {Command::ReadLogs},
         [](Harness& h) { return h.w().logPage()->table().rowCount() == 1000; },
         {},
         Models::Quadrim},
        {"Tokno/deletelogbutton",
         {Command::DeleteLogs},
         [](Harness& h) {
             return h.w().statusText() == ids("IDS_173") &&
                    h.w().logPage()->table().rowCount() == 0;
         },
         [](Harness&) { answerEraseQuestion(true); },
         Models::Quadrim},
        {"Tokno/numbers_read",
         {Command::ReadNumberList},
         [](Harness& h) {
             return numberNames(h) == QStringList{"Osoba 1", "Osoba 2", "Osoba 3"};
         },
         {},
         Models::Quadrim},
        {"Tokno/numbers_write",
         {Command::WriteNumberList},
         [](Harness& h) {
             const QString list = QString::fromUtf8(fileBytes(h.dump() + "/numbers.txt"));
             return h.w().statusText() == ids("IDS_153") && list.contains("1,Ala,+48600700800,c") &&
                    !list.contains("Osoba");
         },
         [](Harness& h) {
             NumberGrid grid;
             grid.rows = {{"Ala", "+48600700800", 'c'}};
             grid.serviceNumber = "+48111222333";
             h.w().pagesUi()->phonesPage()->setNumberGrid(grid);
             h.asked().clear();
         },
         Models::Quadrim},
        {"Tokno/numbers_clear",
         {Command::ClearNumberList},
         [](Harness& h) {
             return h.asked().contains(ids("IDS_113")) && numberNames(h) == QStringList{""};
         },
         [](Harness& h) { h.asked().clear(); },
         Models::Quadrim},
        // The module's list is empty now: a read leaves one entry row, whatever the grid held.
        {"Tokno/numbers_read",
         {Command::ReadNumberList},
         [](Harness& h) {
             return h.w().statusText() == ids("IDS_167") && numberNames(h).size() == 1 &&
                    !numberNames(h).contains("Zenon");
         },
         [](Harness& h) {
             NumberGrid grid;
             grid.rows = {{"Zenon", "+48600700900", 'b'}};
             h.w().pagesUi()->phonesPage()->setNumberGrid(grid);
         },
         Models::Quadrim},
        {"Tokno/locktest", {Command::LockTest}, status("IDS_772"), {}, Models::Quadrim},
        voiceSlot("Tokno/amrbutton1", 1),
        voiceSlot("Tokno/amrbutton2", 2),
        voiceSlot("Tokno/amrbutton3", 3),
        voiceSlot("Tokno/amrbutton4", 4),
        voiceSlot("Tokno/amrbutton5", 5),
        voiceSlot("Tokno/amrbutton6", 6),
        voiceSlot("Tokno/amrbutton7", 7),
        voiceSlot("Tokno/amrbutton8", 8),
        smsButton("Tvirtualsms/sendquery", "Stan: czuwanie"),
        smsButton("Tvirtualsms/arm_all_button", "Czuwanie zalaczone"),
        smsButton("Tvirtualsms/disarm_all_button", "Czuwanie wylaczone"),
        smsButton("Tvirtualsms/checkprepaidbutton", "Nieznane polecenie: doladuj*101#"),
        {"Tokno/DodajID",
         {Command::WriteModuleId},
         status("Komunikacja.id_written"),
         [](Harness& h) { h.find<QLineEdit>("boardid_service")->setText("NRM0009A2B"); }},
        // Each USB control disconnects (a module restart first) and connects in turn.
        {"Tokno/connect_menu",
         {Command::ModuleRestart},
         [](Harness& h) { return !h.w().taskRunning() && !moduleReadEnabled(h); }},
        {"Tokno/open_comm", {Command::Identify}, connected},
        {"Tokno/open_comm",
         {Command::ModuleRestart},
         [](Harness& h) { return !h.w().taskRunning() && !moduleReadEnabled(h); }},
        {"Tokno/connect_menu", {Command::Identify}, connected},
    };
}

// The hand-over to the updater ends the program's event loop: the last on its window.
std::vector<ModuleAction> lastActions() {
    return {
        {"Tokno/update_firmware",
         {Command::EndForUpdate},
         [](Harness& h) {
             return QFile::exists(h.home() + "/updater-started") && !h.w().taskRunning();
         },
         [](Harness& h) { h.w().setUpdaterProgram(markingUpdater(h.home())); }},
    };
}

// The USB button on a fresh window.
const ModuleAction kConnect = {"Tokno/open_comm", {Command::Identify}, connected};

// Each on a window of its own: they close it.
std::vector<ModuleAction> closingActions() {
    const auto closed = [](Harness& h) { return h.w().closed(); };
    return {{"Tokno/exit", {Command::EndSession}, closed},
            {"Tokno/file_exit", {Command::EndSession}, closed}};
}

// Clicks the control and waits for the module to get exactly these codes and for the user
// to see the outcome.
void run(Harness& h, const ModuleAction& a) {
    SCOPED_TRACE(a.control);
    // Only status polls wait here: the task queues one after each command, so over a long
    // table they pile up, 800 ms each, ahead of the click the row is about.
    h.w().queue().clear();
    if (a.prepare) {
        a.prepare(h);
    }
    QObject* control = h.control(a.control);
    ASSERT_NE(control, nullptr) << "no control " << a.control;
    const std::size_t before = h.received().size();
    auto sent = [&] {
        const auto all = h.received();
        return std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        ASSERT_TRUE(button->isEnabled());
        button->click();
    } else {
        auto* action = qobject_cast<QAction*>(control);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
    }
    std::vector<int> expected;
    for (Command c : a.sent) {
        expected.push_back(code(c));
    }
    EXPECT_TRUE(waitFor([&] { return sent().size() >= expected.size(); }, kCommandMs));
    EXPECT_TRUE(waitFor([&] { return a.shown(h); }, kCommandMs))
        << "not shown; the status line says " << h.w().statusText().toStdString();
    EXPECT_EQ(sent(), expected);
}

// The program asked its event loop to end (as the updater hand-over does); a test that
// goes on needs the loops of this thread to run again, which a started and ended
// application loop gives.
void leaveEndedEventLoop() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

bool applies(const ModuleAction& a, DeviceModel model) {
    return a.models == Models::Both || model == DeviceModel::Quadrim;
}

class ModuleActionsTest : public UiTest, public ::testing::WithParamInterface<DeviceModel> {};

TEST_P(ModuleActionsTest, EachControlReachesTheModuleAndShowsItsOutcome) {
    StandInProcess bridge({"bridge", "--port-base", "0"});
    const BridgePorts ports = bridgePorts(bridge, 15s);
    ASSERT_GT(ports.registryPort, 0);
    Harness h(GetParam(), home(), ports.registryPort);
    ASSERT_TRUE(h.openWindow());
    for (const ModuleAction& a : moduleActions()) {
        if (applies(a, GetParam())) {
            run(h, a);
        }
    }
    for (const ModuleAction& a : closingActions()) {
        ASSERT_TRUE(h.openWindow());
        run(h, kConnect);
        run(h, a);
    }
    ASSERT_TRUE(h.openWindow());
    run(h, kConnect);
    for (const ModuleAction& a : lastActions()) {
        run(h, a);
    }
    leaveEndedEventLoop();
}

INSTANTIATE_TEST_SUITE_P(BothModels, ModuleActionsTest,
                         ::testing::Values(DeviceModel::Nerim, DeviceModel::Quadrim),
                         [](const auto& info) {
                             return info.param == DeviceModel::Quadrim ? "Quadrim" : "Nerim";
                         });

// Every control of every page and window, built for both models, is in the table or on the
// quiet list, and every entry of both names a control that is there.
class ControlCoverageTest : public UiTest {};

TEST_F(ControlCoverageTest, EveryControlIsInTheTableOrSendsNothingForAReason) {
    std::set<QString> tabled;
    for (const auto& list : {moduleActions(), closingActions(), lastActions()}) {
        for (const ModuleAction& a : list) {
            tabled.insert(a.control);
        }
    }
    for (DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        SCOPED_TRACE(model == DeviceModel::Quadrim ? "Quadrim" : "Nerim");
        MainWindow w;
        w.newConfigurationFor(model);
        buildEverything(w);
        std::set<QString> seen;
        std::map<QString, int> quietUse;
        for (QObject* c : everyControl(w)) {
            const QString key = controlKey(c);
            seen.insert(key);
            if (tabled.count(key)) {
                continue;
            }
            bool quiet = false;
            for (const Quiet& q : quietControls()) {
                if (q.matches(c)) {
                    quiet = true;
                    ++quietUse[q.why];
                    break;
                }
            }
            const auto* action = qobject_cast<QAction*>(c);
            EXPECT_TRUE(quiet) << key.toStdString() << " (" << c->metaObject()->className() << " "
                               << (action ? action->text().toStdString() : "") << " in "
                               << c->parent()->metaObject()->className() << " "
                               << c->parent()->objectName().toStdString()
                               << ") is in neither the table nor the quiet list";
        }
        for (const QString& key : tabled) {
            EXPECT_TRUE(seen.count(key)) << key.toStdString() << " matches no control";
        }
        for (const Quiet& q : quietControls()) {
            EXPECT_GT(quietUse[q.why], 0) << "quiet for nothing: " << q.why;
        }
    }
}

}  // namespace
}  // namespace nerim::test
