/*
 * Builds the program's main window and ties the settings being edited to files, to the module and
 * to the book of modules. Settings live in store_, image_ holds their binary form, and saved_ is
 * the snapshot against which unsaved edits are found. User commands for the module go into queue_;
 * the task of session_ works on them and calls back through qtUi_ into the methods near the end,
 * which move data between data_, the store and the pages. Timers poll the port, the progress and
 * the model, so several changes show up a moment after they happen. Construction and closing both
 * depend on a fixed order of steps.
 */
#include "main_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

#include "book_actions.h"
#include "configuration/new_configuration.h"
#include "control_texts.h"
#include "link/link_trace.h"
#include "link/port_discovery.h"
#include "link/status_rows.h"
#include "link/timeout_settings.h"
#include "logs/link_records.h"
#include "os/file_writer.h"
#include "pages/book_page.h"
#include "pages/events_page.h"
#include "pages/log_page.h"
#include "pages/online_page.h"
#include "pages/page.h"
#include "progress_window.h"
#include "remote_ui.h"
#include "settings/communication.h"
#include "settings/device_model.h"
#include "settings/number_list.h"
#include "settings_pages.h"
#include "text/paths.h"
#include "text/text_format.h"
#include "text/ui_text.h"
#include "timers/timers.h"
#include "ui_wait.h"
#include "window_extras.h"
#include "windows/compare_dialog.h"

namespace nerim::app {
namespace {

// Indexed by Page, so the names must stand in the order of that enumeration. A page that brings
// its own object name keeps it.
constexpr const char* kPageNames[MainWindow::PageCount] = {
    "page_sim",    "page_phones",  "page_inputs",      "page_outputs",     "page_timers",
    "page_comm",   "page_options", "page_temperature", "page_thermostats", "page_logic",
    "page_events", "page_online",  "page_log",         "page_doorphone",   "page_book",
};

// Menu "Język" lists the languages in this order.
constexpr int kLanguageMenuOrder[] = {1, 3, 2, 4, 6, 5, 7};

// Activity indicator colours: idle, reading, writing, tests.
constexpr const char* kActivityColours[] = {"rgb(0,207,238)", "rgb(0,238,0)", "rgb(238,0,0)",
                                            "rgb(238,207,0)"};

constexpr const char* kDefaultHomePage = "https://nerim-manager.example.org/";
// With rounds of kRoundMs this lets a closing window wait 100 x 100 ms, about 10 s, for the task
// to end the session by itself.
constexpr int kEndSessionRounds = 100;
constexpr std::size_t kConnectionLogLines = 2000;
constexpr int kRoundMs = 100;
constexpr int kDisconnectGraceMs = 1000;
constexpr int kUpdaterGraceMs = 4000;

// Replaces the printf-style placeholder by hand: everything from "%" through the next letter gives
// way to the value. For "Firmware: %1.1f" and 25 tenths the result is "Firmware: 2.5". A text
// without "%" gets the value at its end.
QString versionText(const char* key, std::uint8_t tenths) {
    // "Firmware: %1.1f" and "Hardware : %1.1f" take one value with one decimal.
    QString format = ids(key);
    const QString value = QString::number(tenths / 10.0, 'f', 1);
    const qsizetype at = format.indexOf('%');
    if (at < 0) {
        return format + value;
    }
    qsizetype end = at + 1;
    while (end < format.size() && !format[end].isLetter()) {
        ++end;
    }
    return format.left(at) + value + format.mid(end + 1);
}

// The reason closes the message, as the Polish text has it.
QString timerFaultText(const TimerFault& fault) {
    return ids("Tokno.msg_timer_fault.text")
        .arg(fault.timer)
        .arg(fault.row)
        .arg(ids(fault.reason == TimerFault::Reason::InvalidTime ? "Tokno.msg_invalid_time.text"
                                                                 : "Tokno.msg_invalid_day.text"));
}

}  // namespace

// The order matters: messages during startUp need the status bar and the pop-up, the pages need
// the loaded settings, and retranslate needs the menus and the online page. markSaved comes after
// the pages and pagesUi_, because the snapshot asks pagesUi_ for the number list shown.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), qtUi_(this, *this) {
    setObjectName("Tokno");
    session_.setUi(qtUi_);
    setWindowIcon(QIcon(":/icons/app.svg"));

    navigation_ = new QListWidget;
    pages_ = new QStackedWidget;
    buildNavigation();
    notes_ = new QPlainTextEdit;
    notes_->setObjectName("notatki");
    auto* notesBox = new QGroupBox;
    notesBox->setObjectName("notes_group");
    (new QVBoxLayout(notesBox))->addWidget(notes_);
    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(navigation_);
    left->addWidget(notesBox);
    left->setStretchFactor(0, 4);
    left->setStretchFactor(1, 1);
    auto* splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(pages_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 1020});
    setCentralWidget(splitter);

    // Enough for a few failed sessions, so that the log can be saved after one.
    linkTrace().keepRecent(kConnectionLogLines);
    buildToolBar();
    buildMenus();
    buildStatusBar();
    popUp_ = new PopUp(this);
    progressWindow_ = new ProgressWindow(this);
    buildTimers();
    startUp();
    // Pages built from here on take the model of the settings just loaded.
    shownModel_ = store_.model;
    buildPages();
    pagesUi_ = new SettingsPagesUi(this);
    installWindowExtras(*this);
    remote_ = std::make_unique<RemoteUi>(*this);
    remote_->expectModule(moduleId_);
    retranslate();
    switchModel(store_.model);
    fitToScreen();
    markSaved();
    // Edits end with a click or a key; the comparison waits for a pause.
    modifiedCheck_.setSingleShot(true);
    modifiedCheck_.setInterval(300);
    connect(&modifiedCheck_, &QTimer::timeout, this, &MainWindow::checkModified);
    // Installed on the application so that clicks and keys in child widgets reach eventFilter too,
    // without a connection for each field.
    qApp->installEventFilter(this);
}

// Centres the window together with its frame and returns the inner rectangle, as setGeometry
// expects. If the screen offers 800 x 600 from (0,0), the frame is 4, 28, 4, 4 and the opening
// size is larger than the screen, the inner size is 792 x 568 and its corner (4,28).
QRect openingGeometry(const QRect& available, const QMargins& frame) {
    const QSize room = available.size().shrunkBy(frame);
    const QSize size = kOpeningSize.boundedTo(room);
    const QSize outer = size.grownBy(frame);
    const QPoint corner(available.left() + (available.width() - outer.width()) / 2,
                        available.top() + (available.height() - outer.height()) / 2);
    return QRect(corner + QPoint(frame.left(), frame.top()), size);
}

void MainWindow::fitToScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    QMargins frame;
    if (isVisible()) {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    } else {
        // Before the first show the window manager's frame is unknown: a title bar's worth.
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frame = QMargins(4, title + 4, 4, 4);
    }
    const QRect available = screen->availableGeometry();
    // The minimum size is cut to the screen as well; otherwise it would force the window beyond a
    // small screen whatever geometry follows.
    setMinimumSize(kWorkingSize.boundedTo(available.size().shrunkBy(frame)));
    setGeometry(openingGeometry(available, frame));
    // showEvent compares with this size to see whether someone else has resized the window since.
    fittedSize_ = size();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Now the real frame is known; a frame larger than assumed must still fit. A size given
    // since (by the program) stays.
    if (std::exchange(fittedShown_, true) || size() != fittedSize_) {
        return;
    }
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    if (available.isValid() && !available.contains(frameGeometry())) {
        fitToScreen();
    }
}

MainWindow::~MainWindow() {
    // A close still ending the session must not take its next step from the waits below.
    closeStep_.stop();
    closeDeadline_.stop();
    // A close past its bound may still be ending the session, which uses this window's parts.
    if (closeWork_.isRunning()) {
        // An event loop waits here instead of a blocking wait, because the work on the other
        // thread may need this thread to answer its calls.
        QEventLoop loop;
        connect(&closeWork_, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (remote_) {
        remote_->shutdown();
    }
    // Last, so that the port is released after remote access has been shut down and no background
    // close is using the session.
    stopTask(true);
}

// ---- building ---------------------------------------------------------------------------

QAction* MainWindow::makeAction(const char* name, const char* icon) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    if (icon) {
        a->setIcon(QIcon(QString(":/icons/%1.svg").arg(icon)));
    }
    return a;
}

QAction* MainWindow::action(const char* name) const {
    return findChild<QAction*>(name);
}

void MainWindow::buildToolBar() {
    auto* bar = addToolBar(QString());
    bar->setObjectName("toolbar");
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    bar->addAction(makeAction("file_read", "file_read"));
    bar->addAction(makeAction("file_write", "file_write"));
    bar->addSeparator();
    bar->addAction(makeAction("open_comm", "usb_off"));
    bar->addAction(makeAction("remoteconnect", "remote"));
    bar->addAction(makeAction("module_read", "module_read"));
    bar->addAction(makeAction("module_write", "module_write"));
    bar->addSeparator();
    bar->addAction(makeAction("exit", "exit"));
    bar->addAction(makeAction("help", "help"));
    // Reading and writing are enabled by onIdentified, the connect button by discoverModulePort
    // once a port is found.
    action("module_read")->setEnabled(false);
    action("module_write")->setEnabled(false);
    action("open_comm")->setEnabled(false);
    connect(action("exit"), &QAction::triggered, this, &QWidget::close);
    connect(action("file_read"), &QAction::triggered, this, &MainWindow::openSettingsFile);
    // askFileName_ is true while the settings have no file of their own, for instance after a read
    // from the module; then a plain save asks for a name as well.
    connect(action("file_write"), &QAction::triggered, this,
            [this] { saveSettingsFile(askFileName_); });
    connect(action("open_comm"), &QAction::triggered, this, [this] {
        if (remoteBusy()) {
            errorBeep();
            return;
        }
        // Remote access is told before the port is opened or closed, and a busy remote connection
        // refuses the command altogether.
        remote_->access().usbConnectCommand();
        openComm();
    });
    connect(action("module_read"), &QAction::triggered, this, &MainWindow::readFromModule);
    connect(action("module_write"), &QAction::triggered, this, &MainWindow::writeToModule);
    connect(action("help"), &QAction::triggered, this, &MainWindow::openHelp);
}

void MainWindow::buildMenus() {
    auto* file = menuBar()->addMenu(QString());
    file->setObjectName("menu_file");
    auto* fresh = file->addMenu(QString());
    fresh->setObjectName("menu_new");
    auto* newNerim = makeAction("new_nerim");
    auto* newQuadrim = makeAction("new_quadrim");
    fresh->addAction(newNerim);
    fresh->addAction(newQuadrim);
    connect(newNerim, &QAction::triggered, this,
            [this] { newConfigurationFor(DeviceModel::Nerim); });
    connect(newQuadrim, &QAction::triggered, this,
            [this] { newConfigurationFor(DeviceModel::Quadrim); });
    auto* open = makeAction("file_open");
    auto* save = makeAction("file_save");
    auto* saveAs = makeAction("file_save_as");
    connect(open, &QAction::triggered, this, &MainWindow::openSettingsFile);
    connect(save, &QAction::triggered, this, [this] { saveSettingsFile(askFileName_); });
    connect(saveAs, &QAction::triggered, this, [this] {
        // Set before the save and cleared by a successful one, so a cancelled "save as" leaves the
        // next plain save asking for a name.
        askFileName_ = true;
        saveSettingsFile(true);
    });
    file->addAction(open);
    file->addAction(save);
    file->addAction(saveAs);
    file->addAction(makeAction("file_compare"));
    auto* compareModule = makeAction("file_compare_module");
    connect(compareModule, &QAction::triggered, this, &MainWindow::compareWithModule);
    file->addAction(compareModule);
    file->addSeparator();
    auto* quit = makeAction("file_exit");
    connect(quit, &QAction::triggered, this, &QWidget::close);
    file->addAction(quit);

    auto* module = menuBar()->addMenu(QString());
    module->setObjectName("menu_module");
    auto* connectItem = makeAction("connect_menu");
    connectItem->setShortcut(Qt::Key_F3);
    connect(connectItem, &QAction::triggered, this, [this] {
        // With nothing connected the user is told that no module is there. In the second case
        // something else is going on, such as a task whose port has vanished, and a beep is the
        // whole answer.
        if (!state_.portPresent && !taskRunning() && !remoteBusy()) {
            errorBeep();
            showMessage(ids("Tokno.msg_no_module.text"));
            return;
        }
        if (!state_.portPresent || remoteBusy()) {
            errorBeep();
            return;
        }
        remote_->access().usbConnectCommand();
        openComm();
    });
    module->addAction(connectItem);
    auto* read = makeAction("Odczytmenu");
    read->setShortcut(Qt::Key_F4);
    read->setEnabled(false);
    connect(read, &QAction::triggered, this, &MainWindow::readFromModule);
    module->addAction(read);
    auto* write = makeAction("Zapismenu");
    write->setShortcut(Qt::Key_F5);
    write->setEnabled(false);
    connect(write, &QAction::triggered, this, &MainWindow::writeToModule);
    module->addAction(write);
    auto* update = makeAction("update_firmware");
    connect(update, &QAction::triggered, this, &MainWindow::startFirmwareUpdater);
    module->addAction(update);
    auto* sms = makeAction("sms_control");
    connect(sms, &QAction::triggered, this, &MainWindow::virtualSmsWanted);
    module->addAction(sms);

    languageMenu_ = menuBar()->addMenu(QString());
    languageMenu_->setObjectName("menu_language");
    auto* group = new QActionGroup(this);
    for (int number : kLanguageMenuOrder) {
        const auto lang = static_cast<Language>(number);
        // The name is "lang_" and the language code. retranslate cuts off those 5 characters to
        // find which item to tick, so the prefix must not change length alone.
        auto* item = makeAction(qPrintable(QString("lang_%1").arg(languageCode(lang).data())));
        item->setCheckable(true);
        item->setChecked(uiLanguage() == lang);
        group->addAction(item);
        languageMenu_->addAction(item);
        connect(item, &QAction::triggered, this, [this, number] { setLanguage(number); });
    }

    auto* help = menuBar()->addMenu(QString());
    help->setObjectName("menu_help");
    auto* check = makeAction("check_update");
    // The update check belongs to remote access, which this build does not have.
    check->setEnabled(false);
    help->addAction(check);
    auto* helpItem = makeAction("help_menu");
    helpItem->setShortcut(Qt::Key_F1);
    connect(helpItem, &QAction::triggered, this, &MainWindow::openHelp);
    help->addAction(helpItem);
    auto* saveLog = makeAction("save_log");
    connect(saveLog, &QAction::triggered, this, &MainWindow::saveConnectionLogAs);
    help->addAction(saveLog);
    auto* home = makeAction("home_page");
    connect(home, &QAction::triggered, this, &MainWindow::openHomePage);
    help->addAction(home);
    auto* about = makeAction("about");
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    help->addAction(about);
}

void MainWindow::buildNavigation() {
    navigation_->setObjectName("navigation");
    navigation_->setMinimumWidth(220);
    // Empty widgets take the places of the pages, so that a row of the navigation list equals the
    // index in the stack and the Page value from the start. setPage later swaps the real page in
    // at the same index.
    for (int p = 0; p < PageCount; ++p) {
        auto* page = new QWidget;
        page->setObjectName(kPageNames[p]);
        pages_->addWidget(page);
        navigation_->addItem(QString());
    }
    // Hidden instead of left out, which would shift the rows after it away from their pages.
    navigation_->item(ThermostatsPage)->setHidden(true);
    connect(navigation_, &QListWidget::currentRowChanged, this, [this](int row) {
        // The book changes under the page with every session and other programs' writes.
        if (row == BookPage && bookPage_) {
            bookPage_->reload();
        }
        if (row >= 0 && row < PageCount) {
            // The page is built before the stack turns to it. The range test covers row -1, which
            // the list reports when no row is current.
            page(static_cast<Page>(row));
        }
        pages_->setCurrentIndex(row);
    });
    // No builders are registered yet, so this shows the empty widget. setPageBuilder builds at
    // once if its page is the current one.
    navigation_->setCurrentRow(SimPage);
}

void MainWindow::buildStatusBar() {
    status0_ = new QLabel;
    status0_->setObjectName("status0");
    status0_->setMinimumWidth(200);
    statusBar()->addWidget(status0_, 1);
    demoLabel_ = new QLabel;
    demoLabel_->setObjectName("demo_label");
    demoLabel_->setStyleSheet("color:#7d3c98; font-weight:bold;");
    demoLabel_->hide();
    statusBar()->addWidget(demoLabel_);
    progressBar_ = new QProgressBar;
    progressBar_->setObjectName("progress");
    progressBar_->setRange(0, 100);
    progressBar_->setMaximumWidth(220);
    progressBar_->hide();
    statusBar()->addPermanentWidget(progressBar_);
    antennaA_ = new QLabel;
    antennaA_->setObjectName("antenna_a");
    antennaA_->setPixmap(QIcon(":/icons/antenna_a.svg").pixmap(18, 18));
    antennaA_->hide();
    antennaB_ = new QLabel;
    antennaB_->setObjectName("antenna_b");
    antennaB_->setPixmap(QIcon(":/icons/antenna_b.svg").pixmap(18, 18));
    antennaB_->hide();
    statusBar()->addPermanentWidget(antennaA_);
    statusBar()->addPermanentWidget(antennaB_);
    activity_ = new QLabel;
    activity_->setObjectName("activity");
    const int side = fontMetrics().height();
    activity_->setFixedSize(side, side);
    activity_->hide();
    statusBar()->addPermanentWidget(activity_);
    modelLabel_ = new QLabel;
    modelLabel_->setObjectName("model_label");
    statusBar()->addPermanentWidget(modelLabel_);
    doorPhone_ = new QLabel;
    doorPhone_->setObjectName("doorphone_state");
    doorPhone_->hide();
    statusBar()->addPermanentWidget(doorPhone_);
    bookLabel_ = new QLabel;
    bookLabel_->setObjectName("book_entry");
    statusBar()->addPermanentWidget(bookLabel_);
    auto* idLabel = new QLabel;
    idLabel->setObjectName("boardid_label");
    statusBar()->addPermanentWidget(idLabel);
    boardId_ = new QLineEdit;
    boardId_->setObjectName("boardid");
    // Typed by the user for a remote connection; filled by identification and settings files.
    boardId_->setMaxLength(16);
    // Accepts 0 to 16 printable ASCII characters without spaces, the range 0x21 to 0x7E.
    boardId_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[\\x21-\\x7E]{0,16}"), boardId_));
    boardId_->setMinimumWidth(fontMetrics().horizontalAdvance("NRM0001A2B3C4D5E") +
                              4 * fontMetrics().averageCharWidth());
    statusBar()->addPermanentWidget(boardId_);
    firmware_ = new QLabel;
    firmware_->setObjectName("firmware_label");
    hardware_ = new QLabel;
    hardware_->setObjectName("hardware_label");
    statusBar()->addPermanentWidget(firmware_);
    statusBar()->addPermanentWidget(hardware_);
}

void MainWindow::buildPages() {
    // The online page stays: status, remote access and the service tools live on it.
    online_ = new ::nerim::app::OnlinePage(queue_, store_);
    setPage(OnlinePage, online_);
    const auto show = [this](const QString& text) { showMessage(text); };
    connect(online_, &::nerim::app::OnlinePage::message, this, show);
    connect(online_, &::nerim::app::OnlinePage::errorBeep, this, &MainWindow::errorBeep);
    connect(online_, &::nerim::app::OnlinePage::virtualSmsWanted, this,
            &MainWindow::virtualSmsWanted);
    // Pages given as builders are made when they are first asked for, and their pointers stay
    // unset until then. Code outside the builders has to test them or go through the page
    // accessors.
    setPageBuilder(EventsPage, [this, show] {
        events_ = new ::nerim::app::EventsPage(queue_);
        connect(events_, &::nerim::app::EventsPage::message, this, show);
        connect(events_, &::nerim::app::EventsPage::errorBeep, this, &MainWindow::errorBeep);
        adoptPage(EventsPage, events_);
        // Called here because adoptPage retranslates settings pages alone.
        events_->retranslate();
    });
    setPageBuilder(LogPage, [this, show] {
        log_ = new ::nerim::app::LogPage(queue_);
        connect(log_, &::nerim::app::LogPage::message, this, show);
        connect(log_, &::nerim::app::LogPage::errorBeep, this, &MainWindow::errorBeep);
        adoptPage(LogPage, log_);
        log_->retranslate();
    });
    setPageBuilder(BookPage, [this, show] {
        bookPage_ = new ::nerim::app::BookPage;
        connect(bookPage_, &::nerim::app::BookPage::message, this, show);
        connect(bookPage_, &::nerim::app::BookPage::errorBeep, this, &MainWindow::errorBeep);
        new BookActions(*this, *bookPage_);  // the page's child
        adoptPage(BookPage, bookPage_);
        // If the book could not be opened, book_ is empty and bookProblem_ holds the reason; the
        // page is handed both.
        bookPage_->setProblem(bookProblem_);
        bookPage_->setBook(book_.get());
        bookPage_->retranslate();
    });
}

// Sets up the periodic work. The port check, the model check and the chunk progress run from here
// on; the other timers start with the event that needs them.
void MainWindow::buildTimers() {
    closeStep_.setInterval(kRoundMs);
    connect(&closeStep_, &QTimer::timeout, this, &MainWindow::endSessionForClose);
    closeDeadline_.setSingleShot(true);
    closeDeadline_.setInterval(session_.stopTimeout());
    // The end of the background stop and this deadline both lead to finishClose. Whichever comes
    // first closes the window, and the second finds the state Done.
    connect(&closeDeadline_, &QTimer::timeout, this, &MainWindow::finishClose);
    connect(&closeWork_, &QFutureWatcherBase::finished, this, &MainWindow::finishClose);
    portCheck_.setInterval(1000);
    connect(&portCheck_, &QTimer::timeout, this, &MainWindow::discoverModulePort);
    portCheck_.start();
    progress_.setInterval(50);
    connect(&progress_, &QTimer::timeout, this,
            [this] { progressBar_->setValue(std::clamp(state_.connectProgress.load(), 0, 100)); });
    messageClear_.setSingleShot(true);
    messageClear_.setInterval(2000);
    connect(&messageClear_, &QTimer::timeout, status0_, &QLabel::clear);
    activityTimer_.setInterval(500);
    connect(&activityTimer_, &QTimer::timeout, this, [this] {
        // Over a remote link the two antenna images take turns; over USB nothing moves.
        if (remoteSession()) {
            // isHidden tells the image's own state, while isVisible would also be false whenever
            // the window itself is hidden. If A is shown, A goes and B comes; the next tick
            // reverses it.
            const bool a = !antennaA_->isHidden();
            antennaA_->setVisible(!a);
            antennaB_->setVisible(a);
        }
    });
    boardModel_.setInterval(500);
    connect(&boardModel_, &QTimer::timeout, this, [this] {
        // The model in the store can change without notice here, by identification or by a loaded
        // file. Comparing it with the model shown brings the pages up to date within half a
        // second.
        if (store_.model != shownModel_) {
            switchModel(store_.model);
        }
        const bool quadrim = store_.model == DeviceModel::Quadrim;
        doorPhone_->setVisible(quadrim && identified());
        if (quadrim) {
            // A Quadrim's status lines end with the door-phone row.
            const StatusLine door =
                statusLines(data_.status.get(), DeviceModel::Quadrim, uiLanguage()).back();
            doorPhone_->setText(qs(door.label + ": " + door.value));
        }
    });
    boardModel_.start();
    circle_.setInterval(200);
    connect(&circle_, &QTimer::timeout, this, [this] {
        // The window follows the state set elsewhere. It is placed again on each tick, 100 pixels
        // right of the centre, so that it moves along with the main window.
        if (state_.chunkProgressOn) {
            progressWindow_->setValue(state_.chunkProgress);
            const QPoint centre = mapToGlobal(rect().center()) + QPoint(100, 0);
            progressWindow_->move(centre - progressWindow_->rect().center());
            if (!progressWindow_->isVisible()) {
                progressWindow_->show();
            }
        } else if (progressWindow_->isVisible()) {
            progressWindow_->setValue(0);
            progressWindow_->hide();
        }
    });
    circle_.start();
}

// Loads the saved settings and derives the language, port, time limits, starting model and backup
// folder from them. Faults in the settings or the SMS centres are reported and the start goes on.
// The book comes last, as its opening reads the settings too.
void MainWindow::startUp() {
    image_.reset(image_.firmwareVersion(), image_.hardwareVersion());
    const AppSettingsLoad loaded = loadAppSettings();
    appSettings_ = loaded.settings;
    if (!loaded.messageKey.empty()) {
        errorBeep();
        inform(QMessageBox::Critical, ids("IDS_4"), ids(std::string(loaded.messageKey).c_str()));
    }
    // Set right after loading, so that the later messages already appear in the chosen language.
    setUiLanguage(appSettings_.language());
    portOverride_ = portOverride(appSettings_.value("Serial", "Port", ""));
    session_.usbLink().setTimeouts(linkTimeouts());
    const SmsCentresLoad centres = loadSmsCentres();
    if (!centres.ok) {
        inform(QMessageBox::Critical, ids("IDS_4"), ids(std::string(centres.messageKey).c_str()));
        showMessage(ids(std::string(centres.statusKey).c_str()));
        errorBeep();
    }
    newConfiguration(store_, appSettings_.model());
    backupDir_ = qs(backupDirectory(appSettings_).string());
    openBook();
}

// Without a book the program still works: book_ and journal_ stay empty, sessions get no journal,
// and the reason is kept for the book page.
void MainWindow::openBook() {
    try {
        BookOpening opening = openConfiguredBook(appSettings_, fileSecrets());
        if (!opening.warningFault.empty()) {
            inform(QMessageBox::Warning, ids("IDS_4"), faultText(opening.warningFault));
        }
        // The page reads it on this thread while a session records on its own.
        book_ = serializedBook(std::move(opening.book));
    } catch (const BookError& e) {
        bookProblem_ = faultText(e.fault());
        showMessage(bookProblem_);
        return;
    }
    journal_ = std::make_unique<BookJournal>(
        *book_, BookTransport::Usb, std::string(), [this](const BookError& error) {
            // The journal may report from the session's thread, so the message is queued to this
            // one. The fault is copied into the call because the error object is gone by the time
            // it runs.
            QMetaObject::invokeMethod(
                this, [this, fault = error.fault()] { showMessage(faultText(fault)); },
                Qt::QueuedConnection);
        });
    session_.setJournal(journal_.get());
}

// To be called before a session starts, so that its entries carry the right transport. Without a
// journal there is nothing to set.
void MainWindow::recordSessionsOver(BookTransport transport, const std::string& relayId) {
    if (journal_) {
        journal_->setTransport(transport, relayId);
    }
}

void MainWindow::setPage(Page p, QWidget* widget) {
    QWidget* old = pages_->widget(p);
    if (old == widget) {
        return;
    }
    // Removing the old widget can make the stack turn to another page, so it is noted beforehand
    // whether this page was the current one.
    const bool current = pages_->currentIndex() == p;
    if (widget->objectName().isEmpty()) {
        widget->setObjectName(kPageNames[p]);
    }
    // Inserting at p pushes the old widget to p + 1, and removing it brings the later pages back
    // to their index. removeWidget does not delete, hence the deleteLater.
    pages_->insertWidget(p, widget);
    pages_->removeWidget(old);
    old->deleteLater();
    if (current) {
        pages_->setCurrentIndex(p);
    }
}

QWidget* MainWindow::page(Page p) {
    // Taken out first: a builder may ask for the page it is building.
    if (std::function<void()> build = std::exchange(builders_[p], nullptr)) {
        // A page shown for the first time is no edit of the user's.
        const bool clean = saved_ && !unsavedChanges();
        build();
        if (clean) {
            markSaved();
        }
    }
    return pages_->widget(p);
}

void MainWindow::setPageBuilder(Page p, std::function<void()> build) {
    builders_[p] = std::move(build);
    // The current page gets no further row change that would trigger its builder, so it is built
    // now.
    if (pages_->currentIndex() == p) {
        page(p);
    }
}

// Brings a page that was built late to the state of the others: language first, then the model
// last shown, for pages that have one.
void MainWindow::adoptPage(Page p, QWidget* widget) {
    setPage(p, widget);
    // What retranslate and switchModel did to the pages there were.
    applyControlTextsTo(widget, "Tokno");
    if (auto* settingsPage = qobject_cast<SettingsPage*>(widget)) {
        settingsPage->retranslate();
        settingsPage->setDeviceModel(shownModel_);
    }
}

void MainWindow::showPage(Page p) {
    navigation_->setCurrentRow(p);
}

// ---- messages and dialogs ---------------------------------------------------------------

void MainWindow::showMessage(const QString& text) {
    status0_->setText(text);
    showPopUp(text);
    // Restarting the timer gives the new message its full 2 s, even if an earlier one was about to
    // be cleared.
    messageClear_.start();
}

void MainWindow::showPopUp(const QString& text) {
    popUp_->showText(text);
}

QString MainWindow::boardId() const {
    return boardId_->text();
}

void MainWindow::setAntennasShown(bool shown) {
    // While shown the activity timer makes them take turns.
    antennaA_->setVisible(shown);
    antennaB_->setVisible(false);
}

void MainWindow::sound(Beep kind) {
    if (beeper_) {
        beeper_(kind);
    } else {
        QApplication::beep();
    }
}

// True means that the caller may replace or drop the settings: there were no edits, the user
// discards them, or they have been saved. A cancelled file dialog or a failed write counts as
// false, so the edits survive.
bool MainWindow::keepOrDropUnsaved() {
    if (!unsavedChanges()) {
        return true;
    }
    const QString text = ids("Tokno.unsaved_question.text");
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    if (saveQuestion_) {
        answer = saveQuestion_(text);
    } else if (dialog_) {
        // This replacement dialog knows just yes and no, so yes stands for discarding the edits
        // and saving cannot be chosen.
        answer = dialog_(QMessageBox::Question, ids("IDS_207"), text, true) ? QMessageBox::Discard
                                                                            : QMessageBox::Cancel;
    } else {
        QMessageBox box(QMessageBox::Question, ids("IDS_207"), text,
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setObjectName("unsaved_question");
        box.setDefaultButton(QMessageBox::Save);
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
    }
    switch (answer) {
        case QMessageBox::Save:
            return saveSettingsFile(askFileName_);
        case QMessageBox::Discard:
            return true;
        default:
            return false;
    }
}

SettingsFile MainWindow::snapshot() {
    // Every edit is in the store already: collecting the pages here would close open editors
    // and report their faults again.
    SettingsStore copy = store_;
    SettingsImage built;
    // The fixed versions 0 and 0 keep the versions held in image_ out of the comparison, so a
    // change of module version is not taken for an edit.
    built.reset(0, 0);
    built.buildFromSettings(copy);
    SettingsFile file;
    file.model = store_.model;
    file.image = built.bytes();
    file.numberList = numberList_;
    file.numberCount = numberCount_;
    // A list that is being shown fills file.numberList in place of the stored one and supplies its
    // own count.
    if (const auto count = pagesUi_->shownNumberList(file.numberList)) {
        file.numberCount = *count;
    }
    file.notes = notes_->toPlainText().toStdString();
    return file;
}

// Compares the model, the image, the number list with its count, and the notes. Each call builds a
// complete image, which is why the check after an edit waits for a pause. Before the first
// snapshot there is nothing to compare and the answer is false.
bool MainWindow::unsavedChanges() {
    if (!saved_ || !pagesUi_) {
        return false;
    }
    const SettingsFile now = snapshot();
    return now.model != saved_->model || now.image != saved_->image ||
           now.numberCount != saved_->numberCount || now.numberList != saved_->numberList ||
           now.notes != saved_->notes;
}

// Makes the present settings the reference. Call it after the last change of a load or reset, or
// the rest of that change will show up as an unsaved edit.
void MainWindow::markSaved() {
    saved_ = snapshot();
    setWindowModified(false);
}

void MainWindow::checkModified() {
    setWindowModified(unsavedChanges());
}

bool MainWindow::ask(const QString& caption, const QString& text) {
    if (dialog_) {
        return dialog_(QMessageBox::Question, caption, text, true);
    }
    return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

// Without a replacement dialog this waits until the box is closed. Events go on meanwhile, so
// timers and queued calls can run before it returns.
void MainWindow::inform(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    if (dialog_) {
        dialog_(icon, caption, text, false);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.exec();
}

// A key without a text is shown itself, so a missing translation stays visible instead of giving
// an empty message.
QString MainWindow::composed(const LinkMessage& m) const {
    const std::string text = uiText(m.key);
    return qs((text.empty() ? m.key : text) + m.suffix);
}

// ---- language and model -----------------------------------------------------------------

void MainWindow::setLanguage(int number) {
    if (const auto lang = languageFromNumber(number)) {
        setUiLanguage(*lang);
        retranslate();
    }
}

void MainWindow::retranslate() {
    const int layout = kSupportedLayoutVersion;
    // The layout number holds one decimal: 35 would read "3.5". Qt replaces "[*]" by its mark for
    // unsaved edits, so it must stay in the title for setWindowModified to work.
    setWindowTitle(ids("IDS_24") + QString("%1.%2[*]").arg(layout / 10).arg(layout % 10));
    applyControlTexts(this, "Tokno");
    for (QAction* item : languageMenu_->actions()) {
        const auto lang = languageFromCode(item->objectName().mid(5).toStdString());
        item->setChecked(lang && *lang == uiLanguage());
    }
    modelLabel_->setText(qs(std::string(modelTraits(store_.model).label)));
    // These labels carry values from the module, so they are composed anew after the fixed texts
    // have been applied, and only when there is an identity to show.
    if (identified()) {
        firmware_->setText(versionText("IDS_554", data_.identity.firmwareVersion));
        hardware_->setText(versionText("IDS_553", data_.identity.hardwareVersion));
    }
    if (demo_.running()) {
        demoLabel_->setText(ids("Tokno.demo_label.text").arg(qs(demo_.devicePath())));
    }
    online_->retranslate();
    if (events_) {
        events_->retranslate();
    }
    if (log_) {
        log_->retranslate();
    }
    if (bookPage_) {
        bookPage_->retranslate();
    }
    for (auto* page : findChildren<SettingsPage*>()) {
        page->retranslate();
    }
    emit languageChanged();
}

void MainWindow::newConfigurationFor(DeviceModel model) {
    // A connected module fixes the model.
    if (taskRunning() && model != store_.model) {
        errorBeep();
        inform(QMessageBox::Information, ids("IDS_381"),
               ids("Tokno.msg_new_model_refused.text")
                   .arg(qs(std::string(modelTraits(store_.model).label))));
        return;
    }
    if (!keepOrDropUnsaved()) {
        return;
    }
    pagesUi_->newConfiguration(model);
    notes_->clear();
    numberList_ = {};
    numberCount_ = 0;
    // The list and the notes are empty by now, so those who answer the signals below show the new
    // state. The snapshot follows at the end and makes the new configuration count as unedited.
    online_->refreshNames();
    emit numberListShow();
    emit newConfigurationMade();
    markSaved();
}

void MainWindow::switchModel(DeviceModel model) {
    // A page built later takes its model from here through adoptPage; those already built are told
    // in the loop below.
    shownModel_ = model;
    const ModelTraits& traits = modelTraits(model);
    navigation_->item(DoorPhonePage)->setHidden(!traits.hasDoorPhonePage);
    navigation_->item(LogPage)->setHidden(!traits.hasMeasurementLogPage);
    // If the model hides the page in view, the first page is shown, since no visible row would
    // otherwise match the stack.
    if (navigation_->currentItem() && navigation_->currentItem()->isHidden()) {
        navigation_->setCurrentRow(SimPage);
    }
    modelLabel_->setText(qs(std::string(traits.label)));
    for (auto* page : findChildren<SettingsPage*>()) {
        page->setDeviceModel(model);
    }
    emit deviceModelChanged(model);
}

// Called after the store has been replaced as a whole, by a file or by a read from the module.
void MainWindow::refreshAll() {
    // Reported here, not by the timers page: that page may not be built yet.
    for (const TimerFault& fault : timerFaults(store_.get<TimrRecord>())) {
        inform(QMessageBox::Warning, QString(), timerFaultText(fault));
    }
    if (settingsPages_) {
        settingsPages_->refreshPages(store_);
    }
    online_->refreshNames();
}

// ---- connection -------------------------------------------------------------------------

bool MainWindow::remoteSession() const {
    return remote_ && remote_->remoteSession();
}

bool MainWindow::remoteBusy() const {
    return remote_ && remote_->busy();
}

void MainWindow::discoverModulePort() {
    // During a remote session the search stays out of the way, and the button and the known port
    // keep their state.
    if (remoteSession()) {
        return;
    }
    if (const auto port = nerim::discoverModulePort(portOverride_)) {
        modulePortName_ = *port;
        action("open_comm")->setEnabled(true);
        state_.portPresent = true;
    } else {
        modulePortName_.clear();
        state_.portPresent = false;
        // While a task runs, the button stays usable even if the port has disappeared, because it
        // is also the way to disconnect.
        action("open_comm")->setEnabled(taskRunning());
    }
}

// One button for both directions. Without a task and without a port it takes the disconnecting
// branch too, which resets the icon and the actions.
void MainWindow::openComm() {
    if (!taskRunning() && !modulePortName_.empty()) {
        connectPort();
    } else {
        disconnectPort();
    }
}

void MainWindow::connectPort() {
    stopTask(true);  // a task that ended by itself
    try {
        // Opened before any control changes, so that a failure leaves the window as it was, apart
        // from the pop-up.
        session_.openPort(modulePortName_);
    } catch (const CommError&) {
        errorBeep();
        showPopUp(ids("IDS_0"));
        return;
    }
    state_.linkLost = false;
    action("open_comm")->setIcon(QIcon(":/icons/usb_on.svg"));
    action("Odczytmenu")->setEnabled(true);
    action("Zapismenu")->setEnabled(true);
    action("remoteconnect")->setEnabled(false);
    // The transport is set before the start, as the session may record as soon as it runs. The
    // toolbar's read and write buttons still wait for onIdentified.
    recordSessionsOver(BookTransport::Usb);
    session_.start(Transport::Usb);
    showMessage(ids("IDS_505"));
}

void MainWindow::disconnectPort() {
    if (session_.hasTask()) {
        if (taskRunning()) {
            // Clearing first makes the restart the next command. The interface then runs for one
            // second so that the task can send it before being stopped.
            queue_.clear();
            queue_.enqueue(code(Command::ModuleRestart));
            showMessage(ids("IDS_519"));
            runUiFor(kDisconnectGraceMs);
        }
        stopTask(true);
        showMessage(ids("IDS_520"));
    }
    // A task that outlived the stop's bound still uses the port: the next stop lets it go.
    if (!session_.hasTask()) {
        session_.releasePort();
    }
    action("open_comm")->setIcon(QIcon(":/icons/usb_off.svg"));
    for (const char* name : {"module_read", "module_write", "Odczytmenu", "Zapismenu"}) {
        action(name)->setEnabled(false);
    }
    action("remoteconnect")->setEnabled(true);
    action("open_comm")->setEnabled(state_.portPresent);
}

// Ends the session's task and resets what shows its activity. With no task it may still release
// the port. stop() has a time limit, so afterwards hasTask() decides whether the port can be
// released or is still in use.
void MainWindow::stopTask(bool releasePort) {
    if (!session_.hasTask()) {
        if (releasePort) {
            session_.releasePort();
        }
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The task may be inside a call to this thread: keep the events flowing while it ends.
    runResponsive([this] { session_.stop(); });
    if (releasePort && !session_.hasTask()) {
        session_.releasePort();
    }
    QApplication::restoreOverrideCursor();
    activity_->hide();
    activityTimer_.stop();
    antennaA_->hide();
    antennaB_->hide();
    // The task can switch the port check off through setPortCheck; with the task ended it has to
    // run again.
    portCheck_.start();
}

// Starts the emulator and makes its device the port to use, without connecting. On failure the
// reason goes into error, which must not be null, and the chosen port stays as it was.
bool MainWindow::startDemo(const std::string& model, QString* error) {
    const std::string program = (executableDirectory() / "nerim-emu").string();
    std::string why;
    if (!demo_.start(program, DemoModule::moduleArguments(model), 5000, &why)) {
        *error = qs(why);
        return false;
    }
    portOverride_ = demo_.devicePath();
    demoLabel_->setText(ids("Tokno.demo_label.text").arg(qs(demo_.devicePath())));
    demoLabel_->show();
    // Searching at once saves waiting for the next tick of the port check before the connect
    // button is enabled.
    discoverModulePort();
    return true;
}

void MainWindow::readFromModule() {
    // What is read comes from no file, so the next save asks for a name instead of overwriting the
    // file opened before.
    askFileName_ = true;
    queue_.clear();
    queue_.enqueue(code(Command::ReadSettings));
}

void MainWindow::writeToModule() {
    queue_.clear();
    queue_.enqueue(code(Command::WriteSettings));
}

void MainWindow::compareWithModule() {
    if (!identified()) {
        errorBeep();
        inform(QMessageBox::Warning, ids("IDS_4"), ids("IDS_604"));
        return;
    }
    queue_.clear();
    // The argument marks this read as one for comparison: the task then calls
    // compareModuleSettings, and the result does not replace the settings in the store.
    queue_.enqueue(code(Command::ReadSettings), kReadToCompare);
}

void MainWindow::compareModuleSettings() {
    // Opened after this call returns, so that the task goes on polling meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, image = data_.comparedImage, model = data_.identity.model,
         id = qs(data_.identity.moduleId)] { openModuleComparison(image, model, id); },
        Qt::QueuedConnection);
}

void MainWindow::openModuleComparison(const SettingsImage::Bytes& moduleImage, DeviceModel model,
                                      const QString& moduleId) {
    const auto module = moduleSettingsFile(moduleImage, model, pagesUi_->currentSettingsFile());
    if (!module) {
        errorBeep();
        inform(QMessageBox::Critical, ids("IDS_4"), ids("IDS_582"));
        return;
    }
    pagesUi_->compareWith(*module, ids("Tokno.msg_compare_module.text").arg(moduleId));
}

// ---- settings files ---------------------------------------------------------------------

FileSecrets MainWindow::fileSecrets() {
    TextFault fault;
    if (auto secrets = fileSecretsFrom(appSettings_, nullptr, &fault)) {
        return *secrets;
    }
    showMessage(appSettingsFaultText(fault));
    return defaultFileSecrets();
}

LinkTimeouts MainWindow::linkTimeouts() {
    TextFault fault;
    if (auto timeouts = linkTimeoutsFrom(appSettings_, nullptr, &fault)) {
        return *timeouts;
    }
    showMessage(appSettingsFaultText(fault));
    return LinkTimeouts{};
}

// Builds the image, collects the number list, settles the path and then writes. False means
// nothing was saved: an incomplete image, a cancelled dialog or a failed write.
bool MainWindow::saveSettingsFile(bool ask) {
    if (image_.buildFromSettings(store_, settingsPages_) != static_cast<int>(kImageSize)) {
        showMessage(ids("IDS_556"));
        errorBeep();
        return false;
    }
    // Sent before numberList_ is used, so that edits still held by a list view get into the file.
    emit numberListCollect();
    QString path = currentFile_;
    if (ask) {
        path = QFileDialog::getSaveFileName(this, controlText("Tokno", "save_dialog", "text"),
                                            currentFile_, ids("IDS_136").section('|', 0, 0));
        if (path.isEmpty()) {
            return false;
        }
        // A name without an ending gets the program's own: "house" becomes "house.nmc", while
        // "house.bak" stays as typed.
        if (QFileInfo(path).suffix().isEmpty()) {
            path += ".nmc";
        }
    }
    if (!saveSettingsFile(path)) {
        return false;
    }
    askFileName_ = false;
    return true;
}

// Writes image_ as it stands, so the caller must have built it from the store first. The current
// file and the snapshot change after a successful write alone.
bool MainWindow::saveSettingsFile(const QString& path) {
    SettingsFile file;
    file.model = store_.model;
    file.moduleId = moduleId_;
    file.image = image_.bytes();
    file.numberList = numberList_;
    file.numberCount = numberCount_;
    file.notes = notes_->toPlainText().toStdString();
    if (!writeSettings(file, path)) {
        return false;
    }
    currentFile_ = path;
    markSaved();
    return true;
}

bool MainWindow::writeSettings(const SettingsFile& file, const QString& path) {
    const SaveOutcome saved = writeSettingsFile(path.toStdString(), file, fileSecrets());
    if (saved.result != FileResult::Ok) {
        errorBeep();
        // The system's reason for a failed write is given as the system words it.
        const QString why =
            saved.faults.empty() ? qs(saved.detail) : path + "\n" + faultText(saved.faults);
        inform(QMessageBox::Critical, ids("IDS_4"), ids("IDS_598") + "\n" + why);
        return false;
    }
    // History is kept under the module's id, so settings that belong to no module, with an id of
    // zeros, are left out. A fault of the book is reported, but the file is already written and
    // the save counts as done.
    if (book_ && file.moduleId != ModuleId{}) {
        try {
            book_->addHistory(moduleIdText(file.moduleId), HistoryKind::Saved, file.model,
                              file.image, QFileInfo(path).absoluteFilePath().toStdString(),
                              bookNow());
        } catch (const BookError& e) {
            showMessage(faultText(e.fault()));
        }
    }
    showMessage(ids("IDS_144") + QFileInfo(path).fileName() + ids("IDS_570") + "12305" +
                ids("IDS_242"));
    QApplication::beep();
    return true;
}

void MainWindow::saveConnectionLogAs() {
    const QString path =
        QFileDialog::getSaveFileName(this, controlText("Tokno", "save_log_dialog", "text"),
                                     QDir::homePath() + "/nerim-connection.log",
                                     ids("Tokno.filter_log.text") + " (*.log *.txt)");
    if (!path.isEmpty()) {
        saveConnectionLog(path);
    }
}

// The id goes into the files saved from now on and is the one remote access will expect.
void MainWindow::setSettingsModuleId(const ModuleId& id) {
    moduleId_ = id;
    if (remote_) {
        remote_->expectModule(id);
    }
}

// Writes the lines kept by the link trace, limited to kConnectionLogLines by the constructor. A
// failed write is reported here, so callers need no message of their own.
bool MainWindow::saveConnectionLog(const QString& path) {
    std::string text;
    for (const auto& line : linkTrace().recentLines()) {
        text += line;
        text += '\n';
    }
    std::string error;
    if (!writeFileAtomically(path.toStdString(), text, &error)) {
        errorBeep();
        inform(QMessageBox::Critical, ids("IDS_4"),
               controlText("Tokno", "save_log_failed", "text") + "\n" + qs(error));
        return false;
    }
    showMessage(controlText("Tokno", "save_log_done", "text") + " " +
                QDir::toNativeSeparators(path));
    return true;
}

void MainWindow::openSettingsFile() {
    if (!keepOrDropUnsaved()) {
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(this, controlText("Tokno", "open_dialog", "text"),
                                     currentFile_, ids("IDS_136").section('|', 0, 0));
    if (!path.isEmpty()) {
        loadSettingsFile(path);
    }
}

bool MainWindow::loadSettingsFile(const QString& path) {
    // The connected module, if there is one, takes part in the loading: a file for the other model
    // can be refused. takeLoaded then does the rest for both ways of opening settings.
    const LoadOutcome loaded =
        nerim::loadSettingsFile(path.toStdString(), fileSecrets(), connected(), image_, store_);
    if (!takeLoaded(loaded, path)) {
        return false;
    }
    // Only a file that was read becomes the one Save writes: a refused one keeps its contents.
    currentFile_ = path;
    showMessage(qs(
        formatText(uiText("IDS_541"), {QFileInfo(path).fileName().toStdString()}, uiLanguage())));
    return true;
}

bool MainWindow::openSettings(const SettingsFile& file) {
    DecodedFile decoded;
    decoded.file = file;
    if (!takeLoaded(applySettingsFile(decoded, connected(), image_, store_))) {
        return false;
    }
    // Settings of no file: a save asks where to.
    askFileName_ = true;
    return true;
}

std::optional<ConnectedModule> MainWindow::connected() {
    // No value means that no module sets conditions for the settings to be loaded.
    if (!taskRunning()) {
        return std::nullopt;
    }
    return ConnectedModule{store_.model, data_.identity.firmwareVersion,
                           data_.identity.hardwareVersion};
}

// Shared end of loading from a file and from memory. A refusal is reported and ends here, before
// notes, number list and module id are touched. On success the pages are refreshed first and the
// snapshot is taken last, so the loaded settings start as unedited.
bool MainWindow::takeLoaded(const LoadOutcome& loaded, const QString& path) {
    if (loaded.identity) {
        showFileIdentity(*loaded.identity);
    }
    if (loaded.result != FileResult::Ok) {
        errorBeep();
        QString text = qs(std::string(loaded.messageKey()));
        text = ids(qPrintable(text));
        // A refusal because of the model names both models; other refusals list the path, if there
        // is one, and the faults found.
        if (loaded.refusedModel) {
            text += "\n" + ids("Tokno.msg_file_other_model.text")
                               .arg(qs(std::string(modelName(*loaded.refusedModel))))
                               .arg(qs(std::string(modelName(store_.model))));
        } else {
            text += (path.isEmpty() ? QString() : "\n" + path) + "\n" + faultText(loaded.faults);
        }
        inform(QMessageBox::Critical, ids("IDS_4"), text);
        return false;
    }
    setSettingsModuleId(loaded.moduleId);
    // The notes belong to the settings they came with: a save writes back what was read.
    notes_->setPlainText(qs(loaded.notes));
    numberCount_ = loaded.numberCount;
    if (loaded.numberList) {
        numberList_ = *loaded.numberList;
    }
    refreshAll();
    emit numberListShow();
    markSaved();
    sound(Beep::Info);
    return true;
}

void MainWindow::showFileIdentity(const FileIdentity& identity) {
    std::string id;
    for (std::uint8_t c : identity.moduleId) {
        // A shorter id ends at its first zero byte. One that fills the whole array has no zero, so
        // the loop also ends with the array.
        if (c == 0) {
            break;
        }
        id += static_cast<char>(c);
    }
    boardId_->setText(qs(id));
    firmware_->setText(versionText("IDS_554", identity.firmwareVersion));
    hardware_->setText(versionText("IDS_553", identity.hardwareVersion));
}

// ---- help, about, updater ---------------------------------------------------------------

void MainWindow::openHelp() {
    // The manual is written in Polish and English; other languages read the English one.
    const auto folder = dataDirectory() / "help";
    const auto manual = folder / (uiLanguage() == Language::Polish ? "pl" : "en") / "index.html";
    // If the folder for the language has no manual, the index at the top of the help folder is
    // tried before giving up.
    const QString help =
        qs((std::filesystem::exists(manual) ? manual : folder / "index.html").string());
    if (!QFileInfo::exists(help)) {
        errorBeep();
        showMessage(ids("IDS_774") + " " + QDir::toNativeSeparators(help));
        return;
    }
    // Without a desktop browser the manual is read here.
    if (QStandardPaths::findExecutable("xdg-open").isEmpty() ||
        !QDesktopServices::openUrl(QUrl::fromLocalFile(help))) {
        showHelpViewer(help);
    }
}

void MainWindow::showHelpViewer(const QString& manual) {
    // Found by its name, the viewer is made once and then reused. As the window's child it is
    // deleted with it.
    auto* viewer = findChild<QTextBrowser*>("help_viewer");
    if (!viewer) {
        viewer = new QTextBrowser(this);
        viewer->setObjectName("help_viewer");
        viewer->setWindowFlag(Qt::Window);
        viewer->setOpenExternalLinks(true);
        const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 900, 700);
        viewer->resize(QSize(900, 700).boundedTo(room.size() * 9 / 10));
        // Following a link inside the manual changes the document, so the title has to follow it
        // as well.
        connect(viewer, &QTextBrowser::sourceChanged, viewer,
                [viewer] { viewer->setWindowTitle(viewer->documentTitle()); });
    }
    viewer->setSource(QUrl::fromLocalFile(manual));
    viewer->setWindowTitle(viewer->documentTitle());
    viewer->show();
    viewer->raise();
}

void MainWindow::openHomePage() {
    const std::string url = appSettings_.value("Help", "HomePage", kDefaultHomePage);
    if (!QDesktopServices::openUrl(QUrl(qs(url)))) {
        errorBeep();
    }
}

void MainWindow::showAbout() {
    // The splash is created once and then kept. Its text is set on each call, because language and
    // therefore size may have changed, and adjustSize must run before the centring uses the size.
    if (!about_) {
        auto* splash = new QLabel(this, Qt::SplashScreen | Qt::FramelessWindowHint);
        splash->setObjectName("about_splash");
        splash->setAlignment(Qt::AlignCenter);
        splash->setMargin(24);
        splash->setStyleSheet(
            "background:#1f3a4d; color:white; border:2px solid #5dade2; font-size:12pt;");
        splash->installEventFilter(this);
        about_ = splash;
    }
    const int layout = kSupportedLayoutVersion;
    static_cast<QLabel*>(about_)->setText(
        QString("<p><img src=':/icons/app.svg' width='64' height='64'></p>"
                "<h2>%1%2.%3</h2><p>%4</p>")
            .arg(ids("IDS_24"))
            .arg(layout / 10)
            .arg(layout % 10)
            .arg(controlText("Tokno", "about_splash", "text")));
    about_->adjustSize();
    about_->move(mapToGlobal(rect().center()) - about_->rect().center());
    about_->show();
}

void MainWindow::startFirmwareUpdater() {
    if (!keepOrDropUnsaved()) {
        return;
    }
    queue_.clear();
    queue_.enqueue(code(Command::EndForUpdate));
    if (taskRunning()) {
        showPopUp(ids("IDS_608"));
    }
    runUiFor(kUpdaterGraceMs);
    // The session is ended and the port released before the updater starts, so the two programs do
    // not compete for it.
    stopTask(true);
    const QString updater = updaterProgram_.isEmpty()
                                ? qs((executableDirectory() / "Nerim2Update").string())
                                : updaterProgram_;
    // A detached process outlives this program. If it cannot be started, the window stays open but
    // disconnected, and the message names the program that was tried.
    if (!QProcess::startDetached(updater, {})) {
        errorBeep();
        showMessage(updater);
        return;
    }
    demo_.stop();
    // This leaves the event loop without a close event, so the question in closeEvent does not
    // appear.
    QApplication::exit(0);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == about_ && event->type() == QEvent::MouseButtonPress) {
        about_->hide();
        return true;
    }
    // Input events also pass through objects that are not widgets, such as the native window, and
    // those are skipped. Each release restarts the pause, so the comparison runs once after a
    // burst of typing.
    if ((event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease) &&
        watched->isWidgetType()) {
        modifiedCheck_.start();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- closing ----------------------------------------------------------------------------

void MainWindow::setCloseTimeout(std::chrono::milliseconds timeout) {
    // The session's own limit and the window's deadline must stay equal, otherwise the window
    // could give up before the stop has had its time.
    session_.setStopTimeout(timeout);
    closeDeadline_.setInterval(timeout);
}

// Closing goes from Open through EndingSession and Stopping to Done. The first event is refused
// while the session ends in the background, and finishClose calls close() again, which is accepted
// in the state Done. Close events in between are ignored, so the questions are not repeated.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (closing_ == Closing::Done) {
        event->accept();
        return;
    }
    event->ignore();
    if (closing_ != Closing::Open) {
        return;
    }
    // Unsaved edits ask their own question; without them, whether to end at all.
    if (unsavedChanges() ? !keepOrDropUnsaved() : !ask(ids("IDS_207"), ids("IDS_206"))) {
        return;
    }
    appSettings_.setLanguage(uiLanguage());
    appSettings_.setModel(store_.model);
    const AppSettingsSave saved = saveAppSettings(appSettings_);
    if (!saved.ok) {
        errorBeep();
        inform(QMessageBox::Warning, ids(std::string(saved.captionKey).c_str()),
               ids(std::string(saved.messageKey).c_str()) + "\n" + qs(saved.detail));
    }
    // With neither a task nor remote access active there is nothing to wait for, and this same
    // event may close the window.
    if (!session_.hasTask() && !(remote_ && remote_->active())) {
        closing_ = Closing::Done;  // nothing to end
        letGoForClose();
        event->accept();
        return;
    }
    closing_ = Closing::EndingSession;
    if (taskRunning()) {
        showPopUp(ids("IDS_608"));
        // Commands still waiting are dropped, so that ending the session comes next.
        queue_.clear();
        queue_.enqueue(code(Command::EndSession));
    }
    endSessionRounds_ = 0;
    closeStep_.start();
}

void MainWindow::endSessionForClose() {
    // Called every 100 ms. It goes on as soon as the task has ended, or on the hundredth call,
    // about 10 s later, when the task is stopped whether it has finished or not.
    if (taskRunning() && ++endSessionRounds_ < kEndSessionRounds) {
        return;
    }
    closeStep_.stop();
    stopForClose();
}

void MainWindow::stopForClose() {
    closing_ = Closing::Stopping;
    // The deadline starts before the work, so the wait is bounded even if the stop hangs.
    closeDeadline_.start();
    // The task first, as it may read the relay's socket; then the pairing, the direct server
    // and the relay connection. Their calls into this thread are answered meanwhile.
    RemoteAccess* access = remote_ ? remote_->accessIfAny() : nullptr;
    // On another thread, because stopping blocks and the task may be waiting for an answer from
    // this one. The pointer to remote access was fetched before, so remote_ itself is not read
    // there.
    closeWork_.setFuture(QtConcurrent::run([this, access] {
        session_.stop();
        if (access) {
            access->shutdown();
        }
    }));
}

void MainWindow::finishClose() {
    if (closing_ == Closing::Done) {
        return;
    }
    closeStep_.stop();
    closeDeadline_.stop();
    // Done must be set before close(), because closeEvent accepts the event in no other state.
    closing_ = Closing::Done;
    letGoForClose();
    close();
}

void MainWindow::letGoForClose() {
    // If the task outlived the deadline, it still uses the port, which therefore stays open.
    if (!session_.hasTask()) {
        session_.releasePort();
    }
    demo_.stop();
}

// ---- the communication task's calls -----------------------------------------------------

void MainWindow::showMessage(const LinkMessage& message, bool keep) {
    status0_->setText(composed(message));
    showPopUp(status0_->text());
    if (keep) {
        messageClear_.stop();
    } else {
        messageClear_.start();
    }
}

void MainWindow::showPopup(const LinkMessage& message) {
    showPopUp(composed(message));
}

void MainWindow::beep(Beep kind) {
    sound(kind);
}

bool MainWindow::askYesNo(const LinkMessage& caption, const LinkMessage& text) {
    return ask(composed(caption), composed(text));
}

void MainWindow::messageBox(const LinkMessage& caption, const LinkMessage& text) {
    inform(QMessageBox::Critical, composed(caption), composed(text));
}

void MainWindow::showProgress(const char* colour) {
    progressBar_->setStyleSheet(
        QString("QProgressBar::chunk { background-color: %1; }").arg(colour));
    // Bar and shared value go to zero before the timer starts, so the end value of the last
    // transfer does not flash up.
    progressBar_->setValue(0);
    state_.connectProgress = 0;
    progressBar_->show();
    progress_.start();
}

void MainWindow::showReadProgress() {
    showProgress("#27ae60");
}

void MainWindow::showWriteProgress() {
    showProgress("#e74c3c");
}

void MainWindow::hideProgress() {
    progress_.stop();
    progressBar_->hide();
    // A read or write has ended: the book holds its entries now.
    if (bookPage_ && bookPage_->isVisible()) {
        bookPage_->reload();
    }
}

// Qt stacks override cursors, so each set needs exactly one restore. busy_ makes repeated calls
// with the same value harmless to that balance.
void MainWindow::setBusy(bool busy) {
    if (busy && !busy_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (!busy && busy_) {
        QApplication::restoreOverrideCursor();
    }
    busy_ = busy;
}

void MainWindow::setActivity(Activity activity) {
    // The colour is picked by the value of Activity, so both lists must keep the same order. A
    // radius of half the width turns the square label into a disc.
    activity_->setStyleSheet(QString("background:%1; border-radius:%2px;")
                                 .arg(kActivityColours[static_cast<int>(activity)])
                                 .arg(activity_->width() / 2));
    activity_->setProperty("activity", static_cast<int>(activity));
}

// Takes over what the module says about itself. The pages adapt to the model at the next tick of
// boardModel_, not here. From now on the toolbar can read and write, and settings saved carry this
// module's id.
void MainWindow::onIdentified(const ModuleIdentity& identity) {
    store_.model = identity.model;
    setSettingsModuleId(moduleIdFrom(identity.moduleId));
    setActivity(Activity::Idle);
    activity_->show();
    activityTimer_.start();
    action("module_read")->setEnabled(true);
    action("module_write")->setEnabled(true);
    boardId_->setText(qs(identity.moduleId));
    firmware_->setText(versionText("IDS_554", identity.firmwareVersion));
    hardware_->setText(versionText("IDS_553", identity.hardwareVersion));
    showBookEntry(identity.moduleId);
}

void MainWindow::showBookEntry(const std::string& moduleId) {
    bookLabel_->clear();
    if (!book_) {
        return;
    }
    try {
        // The session has recorded the module by now: a new one has no name yet.
        if (const auto m = book_->module(moduleId); m && !m->name.empty()) {
            // A module with name "Mill" and site "North" reads "Mill, North"; without a site the
            // name stands alone.
            bookLabel_->setText(m->site.empty() ? qs(m->name) : qs(m->name + ", " + m->site));
        }
    } catch (const BookError& e) {
        showMessage(faultText(e.fault()));
    }
}

// The module's data stay in view but are marked as stale, and the actions that need an identified
// module are switched off.
void MainWindow::onConnectionLost() {
    online_->setStale(true);
    activity_->hide();
    activityTimer_.stop();
    action("module_read")->setEnabled(false);
    action("module_write")->setEnabled(false);
    antennaA_->hide();
    antennaB_->hide();
}

void MainWindow::setPortCheck(bool on) {
    if (on) {
        portCheck_.start();
    } else {
        portCheck_.stop();
    }
}

std::string MainWindow::modulePortName() {
    return modulePortName_;
}

// The secrets are read anew for each backup, so a change in the settings applies to the next one.
std::optional<BackupPlace> MainWindow::backupPlace() {
    return BackupPlace{backupDir_.toStdString(), fileSecrets()};
}

void MainWindow::backupSaved(const std::filesystem::path& file) {
    lastBackup_ = qs(file.string());
    showMessage(ids("Tokno.msg_backup_saved.text").arg(qs(file.filename().string())));
}

// The reason appears as a message first; the answer to the question then decides whether the task
// writes without a backup.
bool MainWindow::writeWithoutBackup(const std::string& why) {
    showMessage(qs(why));
    return ask(ids("IDS_207"), ids("Tokno.msg_backup_failed.text"));
}

bool MainWindow::writeOtherModulesSettings(const std::string& settingsId,
                                           const std::string& moduleId) {
    return ask(ids("IDS_207"),
               ids("Komunikacja.other_module_question").arg(qs(settingsId), qs(moduleId)));
}

bool MainWindow::writeOverInvalidSettings(const std::string& why) {
    return ask(ids("IDS_207"), ids("Komunikacja.write_whole_question").arg(qs(why)));
}

// Returns the size built, for the task to compare with kImageSize. The user is told of a wrong
// size here.
int MainWindow::buildImage() {
    const int size = image_.buildFromSettings(store_, settingsPages_);
    if (size != static_cast<int>(kImageSize)) {
        showMessage(ids("IDS_556"));
        errorBeep();
    }
    return size;
}

// Brings a module's image into the store and the pages. False leaves notes, pages and snapshot as
// they were.
bool MainWindow::applyImage() {
    if (!image_.applyToSettings(store_)) {
        return false;
    }
    // A module keeps no notes: those shown were another configuration's.
    notes_->clear();
    refreshAll();
    // What the module holds is kept there.
    markSaved();
    return true;
}

void MainWindow::applyStatus() {
    // One copy serves both receivers, so they show the same state even if the task stores a new
    // status in between.
    const ModuleStatus status = data_.status.get();
    online_->applyStatus(status, data_.netMonitorText);
    pagesUi_->applyStatus(status);
    emit statusApplied();
}

// A registered source takes precedence over the built-in ones. The last two fields have no
// built-in source, so without a registered one they give an empty text.
std::string MainWindow::requestText(RequestField field) {
    if (const auto it = requestSources_.find(field); it != requestSources_.end()) {
        return it->second().toStdString();
    }
    switch (field) {
        case RequestField::CommunicationPassword:
            return showComm(store_.bytes(SectionId::Comm)).commPassword;
        case RequestField::TestSmsText:
            return online_->testSmsText().toStdString();
        case RequestField::VirtualSmsText:
        case RequestField::ServiceModuleId:
            break;
    }
    return {};
}

void MainWindow::setRequestTextSource(RequestField field, std::function<QString()> source) {
    requestSources_[field] = std::move(source);
}

void MainWindow::addVirtualSmsAnswer(const std::string& text) {
    emit virtualSmsAnswer(qs(text));
}

void MainWindow::addNetMonitorLine(const std::string& text) {
    online_->addNetMonitorLine(qs(text));
}

void MainWindow::showEvents() {
    // Goes through the accessor and not events_, which is unset until the page has been built;
    // logPage() below is used for the same reason.
    eventsPage()->showEvents(eventListOf(data_), store_.model);
}

void MainWindow::showLogs() {
    logPage()->showLogs(logListOf(data_));
}

void MainWindow::collectNumberList() {
    // Views put their edits into numberList_ in answer to this signal, so it must precede the
    // copying into data_.
    emit numberListCollect();
    data_.numberEntries = numberListEntries(numberList_);
    data_.numberCount = numberCount_;
    data_.serviceNumber = serviceNumberField(store_);
}

void MainWindow::showNumberList() {
    // Asked before the list is changed. Entries read from the module are not the user's edits, so
    // clean settings stay clean, while edits made earlier remain marked as unsaved.
    const bool clean = !unsavedChanges();
    setNumberListEntries(numberList_, data_.numberEntries);
    numberCount_ = data_.numberCount;
    setServiceNumberField(store_, data_.serviceNumber);
    emit numberListShow();
    if (clean) {
        markSaved();
    }
}

}  // namespace nerim::app
