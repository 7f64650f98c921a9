/*
 * Ties remote access to the main window: it builds the controls, starts and ends sessions, and
 * carries the state of RemoteAccess back to the buttons. Calls from other threads go through onUi
 * to the UI thread, while long work started on the UI thread goes through runResponsive so that
 * those calls can still be answered. remoteTask_ tells a task on the remote link from one on USB,
 * and much of the enabling depends on it. A timer runs refreshControls to follow state that
 * changes elsewhere. shutdown has to run before the window goes, and the destructor calls it as a
 * last resort.
 */
#include "remote_ui.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <thread>
#include <type_traits>

#include "control_texts.h"
#include "main_window.h"
#include "pages/online_page.h"
#include "pages/page.h"
#include "remote/registry.h"
#include "settings/communication.h"
#include "settings_pages.h"
#include "ui_wait.h"

namespace nerim::app {
namespace {

constexpr int kRefreshMs = 250;

// Object names of the registry buttons: buildRegistryControls assigns them and refreshControls
// finds the buttons by them.
const char* const kRegistryButtons[] = {"DodajID", "usunid", "sprawdzid", "fileload"};

std::tm today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// Runs f on the thread of this object and waits for it. On that thread f is called directly, since
// a blocking queued call to oneself would deadlock. From another thread the UI must be processing
// events meanwhile, so UI code that waits for such a thread has to do so through runResponsive.
template <class F>
auto RemoteUi::onUi(F f) -> decltype(f()) {
    using Result = decltype(f());
    if (QThread::currentThread() == thread()) {
        return f();
    }
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            this, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

RemoteUi::RemoteUi(MainWindow& window) : QObject(&window), w_(window) {
    setObjectName("remote_ui");
    TextFault fault;
    if (auto config = remoteConfigFrom(w_.appSettings(), nullptr, &fault)) {
        config_ = *config;
    } else {
        // One fault in the settings replaces the whole remote configuration with the built-in one;
        // nothing is taken over from the part that could be read.
        config_ = builtInRemoteConfig();
        w_.showMessage(appSettingsFaultText(fault));
        w_.errorBeep();
    }
    access_ = std::make_unique<RemoteAccess>(
        // No serial port under it: the window's USB link has a link of its own, and a task left
        // after its session was closed then fails at once instead of waiting on a port.
        RemoteAccessContext{w_.linkState(), w_.queue(), w_.linkUi(), *this, steadyClock(), nullptr},
        config_, w_.fileSecrets().fixedIv);
    access_->setTimeouts(w_.linkTimeouts());
    // The session now refers to a link owned by access_, so shutdown takes it back before it
    // destroys access_.
    w_.session().setRemoteLink(&access_->link());

    QAction* button = w_.action("remoteconnect");
    button->setEnabled(true);
    setRemoteButton(RemoteButton::Idle);
    connect(button, &QAction::triggered, this, &RemoteUi::remoteConnect);
    buildMenuItem();
    buildRegistryControls();
    // serviceId_ stays null when the service group was not found, and the text is then empty.
    w_.setRequestTextSource(RequestField::ServiceModuleId,
                            [this] { return serviceId_ ? serviceId_->text() : QString(); });
    connect(&w_, &MainWindow::languageChanged, this, &RemoteUi::retranslate);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &RemoteUi::refreshControls);
    refresh_.start();
    // Comes last because setDirectServer checks the menu item and refreshes the controls, which
    // have to exist by then.
    if (config_.directServer) {
        setDirectServer(true);
    }
}

RemoteUi::~RemoteUi() {
    shutdown();
}

// ---- building ---------------------------------------------------------------------------

void RemoteUi::buildMenuItem() {
    auto* module = w_.findChild<QMenu*>("menu_module");
    directItem_ = new QAction(&w_);
    directItem_->setObjectName("direct_server");
    directItem_->setCheckable(true);
    QAction* before = w_.action("update_firmware");
    module->insertAction(before, directItem_);
    module->insertSeparator(before);
    connect(directItem_, &QAction::triggered, this, [this](bool on) { setDirectServer(on); });
}

void RemoteUi::buildRegistryControls() {
    auto* group = w_.findChild<QGroupBox*>("service_group");
    auto* rows = group ? qobject_cast<QVBoxLayout*>(group->layout()) : nullptr;
    // Without the group or its vertical layout there are no registry controls, and serviceId_
    // stays null.
    if (!rows) {
        return;
    }
    auto* row = new QHBoxLayout;
    row->setObjectName("registry_row");
    auto* label = new QLabel;
    label->setObjectName("boardid_service_label");
    serviceId_ = new QLineEdit;
    serviceId_->setObjectName("boardid_service");
    serviceId_->setMaxLength(16);
    serviceId_->setMinimumWidth(serviceId_->fontMetrics().horizontalAdvance("NRM0001A2B3C4D5EW"));
    serviceId_->installEventFilter(this);
    label->setBuddy(serviceId_);
    row->addWidget(label);
    row->addWidget(serviceId_);
    for (const char* name : kRegistryButtons) {
        auto* b = new QPushButton;
        b->setObjectName(name);
        row->addWidget(b);
    }
    row->addStretch(1);
    // The new widgets have no parent until the row joins the group's layout, which makes the group
    // their parent. The findChild calls below would return null before this.
    rows->addLayout(row);
    connect(group->findChild<QPushButton*>("DodajID"), &QPushButton::clicked, this,
            &RemoteUi::addId);
    connect(group->findChild<QPushButton*>("usunid"), &QPushButton::clicked, this,
            &RemoteUi::removeId);
    connect(group->findChild<QPushButton*>("sprawdzid"), &QPushButton::clicked, this,
            &RemoteUi::checkId);
    connect(group->findChild<QPushButton*>("fileload"), &QPushButton::clicked, this,
            &RemoteUi::chooseIdFile);
}

bool RemoteUi::eventFilter(QObject* watched, QEvent* event) {
    // Each scan of a barcode starts in an empty field.
    if (watched == serviceId_ && event->type() == QEvent::FocusIn) {
        serviceId_->clear();
    }
    // The event is passed on after the clearing, so the field still takes the focus in the usual
    // way.
    return QObject::eventFilter(watched, event);
}

void RemoteUi::retranslate() {
    if (directItem_) {
        directItem_->setText(controlText("Tokno", "direct_server", "text").arg(config_.directPort));
    }
}

// ---- the remote-connection button and the direct server ---------------------------------

void RemoteUi::remoteConnect() {
    // A task on the remote link does not block the button, because the same button also closes
    // that session.
    if (registryBusy_ || (w_.session().hasTask() && !remoteTask_)) {
        w_.errorBeep();  // the registry or a USB link holds the module link
        return;
    }
    const CommEditor comm = showComm(w_.store().bytes(SectionId::Comm));
    access_->client().setModel(w_.store().model);
    access_->remoteConnectCommand(w_.boardId().toStdString(), comm.userPassword,
                                  comm.transmissionKey);
    if (!busy() && remoteTask_) {
        // A closed session leaves no task behind on the link it used.
        releaseTask();
    }
    refreshControls();
}

// Cuts the id at its first zero byte: 'A', 'B', 0, 0 becomes "AB". An id without a zero is used at
// full length, and one that starts with zero becomes an empty string.
void RemoteUi::expectModule(const ModuleId& id) {
    // Settings of no module let in any.
    const auto end = std::find(id.begin(), id.end(), std::uint8_t{0});
    access_->server().expectModule(std::string(id.begin(), end));
}

bool RemoteUi::setDirectServer(bool on) {
    bool listening = false;
    if (on) {
        // A server that already listens counts as success and is not started a second time.
        listening = access_->server().listening() ||
                    access_->server().start(config_.directBind, config_.directPort);
        if (listening) {
            w_.showMessage(ids("IDS_747"));
        } else {
            w_.showMessage(ids("Tokno.msg_direct_server_failed.text").arg(config_.directPort));
            w_.errorBeep();
        }
    } else if (access_->server().listening() || remoteSession()) {
        // The server thread may be ending a session through this thread: keep it running.
        runResponsive([this] { access_->server().stop(); });
        w_.showMessage(ids("Tokno.msg_direct_server_off.text"));
    }
    // Setting the check mark in code emits toggled but not triggered, so this does not call
    // setDirectServer again. It also takes the mark back when a start has failed.
    directItem_->setChecked(listening);
    // What is kept is the state reached, not the one asked for: if on is true and the start fails,
    // the setting is saved as off and the method returns false.
    config_.directServer = listening;
    setDirectServerSetting(w_.appSettings(), listening);
    const AppSettingsSave saved = saveAppSettings(w_.appSettings());
    // A failed save is only reported; the server keeps its new state and the return value does not
    // change.
    if (!saved.ok) {
        w_.showMessage(ids(std::string(saved.messageKey).c_str()) + qs(saved.detail));
    }
    refreshControls();
    return listening == on;
}

// Derives the controls from the current state, so it can be called at any time and repeatedly. It
// also cleans up after a session that ended without the button.
void RemoteUi::refreshControls() {
    if (shutDown_) {
        return;
    }
    const bool session = remoteSession();
    // A task that is not marked as remote belongs to the USB link.
    const bool usbLink = w_.session().hasTask() && !remoteTask_;
    // Releases only when neither a session nor a pairing is left and the task itself has stopped
    // running. stopping_ keeps a nested refresh, should one arrive during the stop, from releasing
    // the same task again.
    if (!busy() && remoteTask_ && !w_.taskRunning() && !stopping_) {
        // The session ended on the module's side: let go of the task it left.
        stopping_ = true;
        releaseTask();
        stopping_ = false;
    }
    // Stays enabled during a remote session, since it is also the way to close it.
    w_.action("remoteconnect")->setEnabled(!usbLink && !registryBusy_);
    if (busy()) {
        // This method only locks the USB button; unlocking is left to setUsbConnectEnabled and to
        // code outside this class.
        w_.action("open_comm")->setEnabled(false);
    }
    w_.onlinePage()->setRemote(session);
    for (const char* name : kRegistryButtons) {
        if (auto* b = w_.findChild<QPushButton*>(name)) {
            b->setEnabled(!registryBusy_ && !pairing());
        }
    }
}

void RemoteUi::shutdown() {
    if (shutDown_ || !access_) {
        return;
    }
    // Set before anything is stopped, so that a refresh arriving during the waits below returns at
    // once and a second call, such as the destructor's, does nothing.
    shutDown_ = true;
    refresh_.stop();
    if (remoteTask_) {
        releaseTask();
    }
    // Ending the pairing thread and the server may need this thread to answer their calls.
    runResponsive([this] { access_->shutdown(); });
    // Only now: the window's timers keep asking for the session state while the above runs.
    w_.session().setRemoteLink(nullptr);
    // The session has given up its pointer to the link by now, so the link can go together with
    // its owner.
    access_.reset();
}

// ---- RemoteHost -------------------------------------------------------------------------

void RemoteUi::runCommTask() {
    onUi([this] {
        // A task that is still running is left alone, and so are the flags and controls.
        if (w_.taskRunning()) {
            return;
        }
        w_.stopTask(false);  // one that ended by itself
        // The flag tells a session over the relay from a direct one; only the relay case records
        // the board id, the direct one an empty string.
        const bool relay = access_ && access_->flags().viaBridge;
        w_.recordSessionsOver(relay ? BookTransport::Relay : BookTransport::Direct,
                              relay ? w_.boardId().toStdString() : std::string());
        // If the start fails, remoteTask_ stays as it was and the read and write menus are not
        // enabled.
        if (!w_.session().start(Transport::Remote)) {
            return;
        }
        w_.showMessage(ids("IDS_478"));
        w_.sound(Beep::Info);
        remoteTask_ = true;
        // Only the two menus are enabled here; the read and write buttons wait for
        // setModuleButtonsEnabled.
        w_.action("Odczytmenu")->setEnabled(true);
        w_.action("Zapismenu")->setEnabled(true);
        w_.action("open_comm")->setEnabled(false);
        refreshControls();
    });
}

void RemoteUi::stopCommTask() {
    onUi([this] { releaseTask(); });
}

void RemoteUi::releaseTask() {
    w_.stopTask(false);
    // Cleared only after stopTask has returned. Cleared earlier, a refresh during the stop would
    // take the ending task for a USB link.
    remoteTask_ = false;
    for (const char* name : {"module_read", "module_write", "Odczytmenu", "Zapismenu"}) {
        w_.action(name)->setEnabled(false);
    }
}

bool RemoteUi::moduleIdentified() {
    return onUi([this] { return w_.identified(); });
}

void RemoteUi::setRemoteButton(RemoteButton image) {
    onUi([this, image] {
        const bool idle = image == RemoteButton::Idle;
        QAction* button = w_.action("remoteconnect");
        button->setIcon(QIcon(idle ? ":/icons/remote.svg" : ":/icons/remote_connecting.svg"));
        button->setProperty("image", idle ? "idle" : "connecting");
    });
}

void RemoteUi::setUsbConnectEnabled(bool enabled) {
    // Discovery takes the button over again once it finds the port.
    onUi([this, enabled] {
        // Asking for the button to be enabled is not enough: without a port present it stays
        // disabled.
        w_.action("open_comm")->setEnabled(enabled && w_.linkState().portPresent);
    });
}

void RemoteUi::setModuleButtonsEnabled(bool enabled) {
    onUi([this, enabled] {
        w_.action("module_read")->setEnabled(enabled);
        w_.action("module_write")->setEnabled(enabled);
        // Locking the buttons during a remote session leaves the menus enabled. Enabling never
        // touches the menus either; runCommTask does that.
        if (!enabled && !remoteTask_) {
            w_.action("Odczytmenu")->setEnabled(false);
            w_.action("Zapismenu")->setEnabled(false);
        }
    });
}

void RemoteUi::setAntennas(bool shown) {
    onUi([this, shown] { w_.setAntennasShown(shown); });
}

void RemoteUi::waitResponsive(int ms) {
    // Sleeping on the UI thread would freeze the window and hold up other threads that wait in
    // onUi. A worker thread has nothing to keep alive and just sleeps.
    if (QThread::currentThread() == thread()) {
        runUiFor(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// ---- the registry -----------------------------------------------------------------------

void RemoteUi::runRegistryWork(const std::function<void()>& work) {
    // Registry requests and pairing use the same RemoteAccess, so only one of them may run. A
    // refused call beeps and never starts work.
    if (registryBusy_ || pairing()) {
        w_.errorBeep();
        return;
    }
    // Set before the window gets to process events again, so that a second click during the work
    // is turned away by the check above.
    registryBusy_ = true;
    refreshControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    access_->client().setModel(w_.store().model);
    // Each request is bounded by the relay client's time-outs.
    runResponsive(work);
    // Override cursors form a stack, so each one set has to be matched by one restore.
    QApplication::restoreOverrideCursor();
    registryBusy_ = false;
    refreshControls();
}

void RemoteUi::addId() {
    // Widgets are read here, on the UI thread, because the work itself runs on a worker thread.
    const std::string id = serviceId_->text().toStdString();
    RegistryFields fields;
    fields.setServiceId = [this](const std::string& text) {
        // These setters may be called from the worker, so they change the window through onUi.
        onUi([&] { serviceId_->setText(qs(text)); });
    };
    fields.setTransmissionKey = [this](const std::string& key) {
        onUi([&] { w_.pagesUi()->setTransmissionKey(key); });
    };
    fields.queue = &w_.queue();
    const std::tm date = today();
    runRegistryWork(
        [&] { registryAdd(access_->client(), w_.linkUi(), steadyClock(), id, date, fields); });
}

void RemoteUi::removeId() {
    const std::string id = serviceId_->text().toStdString();
    runRegistryWork([&] { registryRemove(access_->client(), w_.linkUi(), id); });
}

void RemoteUi::checkId() {
    // Takes the id from the window's boardId, not from the service field that addId and removeId
    // read.
    const std::string id = w_.boardId().toStdString();
    runRegistryWork([&] { registryCheck(access_->client(), w_.linkUi(), id); });
}

void RemoteUi::addIdsFromFile(const QString& path) {
    const std::filesystem::path file = path.toStdString();
    runRegistryWork([&] { registryAddFile(access_->client(), w_.linkUi(), steadyClock(), file); });
}

void RemoteUi::chooseIdFile() {
    QFileDialog dialog(&w_, controlText("Tokno", "idfile_dialog", "text"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("txt");
    dialog.setNameFilter(ids("Tokno.filter_txt.text") + " (*.txt)");
    // The dialog accepts a single existing file, so the first entry is the whole selection.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        addIdsFromFile(dialog.selectedFiles().front());
    } else {
        // Cancelled: the bulk add ends at once.
        w_.showMessage(ids("IDS_283"));
        QApplication::beep();
    }
}

}  // namespace nerim::app
