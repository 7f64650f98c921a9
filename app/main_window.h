// The main window: navigation list and pages, toolbar, menus, status bar, pop-up and the
// timers that drive them; it owns the settings, the module link and its communication task.
#pragma once

#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "book/book_journal.h"
#include "configuration/settings_file.h"
#include "configuration/settings_image.h"
#include "demo_module.h"
#include "link/link_ui.h"
#include "link/module_session.h"
#include "popup.h"
#include "qt_link_ui.h"
#include "settings/settings_store.h"
#include "text/app_settings.h"
#include "text/sms_centres.h"

class QAction;
class QMenu;

namespace nerim::app {

class OnlinePage;
class EventsPage;
class BookPage;
class LogPage;
class RemoteUi;
class ProgressWindow;
class SettingsPagesUi;

// The size the window opens at where the screen has room for it, and the least it works at.
inline constexpr QSize kOpeningSize{1280, 800};
inline constexpr QSize kWorkingSize{1024, 700};
// Where the window opens (without its frame): kOpeningSize where that and the frame fit the
// available area, else as much as fits; centred in it.
QRect openingGeometry(const QRect& available, const QMargins& frame);

class MainWindow : public QMainWindow, private LinkUi {
    Q_OBJECT
public:
    // The navigation pages, in their order.
    enum Page {
        SimPage,
        PhonesPage,
        InputsPage,
        OutputsPage,
        TimersPage,
        CommunicationPage,
        OptionsPage,
        TemperaturePage,
        ThermostatsPage,  // hidden
        LogicPage,
        EventsPage,
        OnlinePage,
        LogPage,
        DoorPhonePage,
        BookPage,  // the module book
        PageCount
    };

    // A modal question or message; tests answer it without a dialog. Returns Yes/OK.
    using Dialog = std::function<bool(QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, bool yesNo)>;
    // The sound of a beep; tests hear it without a sound card.
    using Beeper = std::function<void(Beep kind)>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Panel 0 of the status bar, repeated in the pop-up; cleared after 2 s.
    void showMessage(const QString& text);
    void showPopUp(const QString& text);
    QString statusText() const { return status0_->text(); }
    // The page; one that is built on first use is built now.
    QWidget* page(Page p);
    bool pageBuilt(Page p) const { return !builders_[p]; }
    // Puts a built page in place of the empty one.
    void setPage(Page p, QWidget* widget);
    // Start-up builds the first page only: `build` makes page p when it is first shown or
    // asked for, and hands it to adoptPage.
    void setPageBuilder(Page p, std::function<void()> build);
    // Puts a page built after the window in place, in the language and model shown.
    void adoptPage(Page p, QWidget* widget);
    DeviceModel shownModel() const { return shownModel_; }
    void showPage(Page p);
    // Sizes and places the window within its screen's available area, frame included.
    void fitToScreen();
    // Re-applies every text of the window in the active language.
    void retranslate();
    void setLanguage(int number);

    // The settings pages' collect and show, called by every build and apply of the image.
    void setSettingsPages(SettingsPages* pages) { settingsPages_ = pages; }
    ModuleSession& session() { return session_; }
    SettingsStore& store() { return store_; }
    SettingsImage& image() { return image_; }
    LinkData& linkData() { return data_; }
    LinkState& linkState() { return state_; }
    // What the communication task calls; from any thread.
    LinkUi& linkUi() { return qtUi_; }
    CommandQueue& queue() { return queue_; }
    AppSettings& appSettings() { return appSettings_; }
    // The keys of settings files, from the app settings (built-in ones when those are bad).
    FileSecrets fileSecrets();
    // Records the next session in the module book as reached over this transport.
    void recordSessionsOver(BookTransport transport, const std::string& relayId = {});
    ModuleBook* book() { return book_.get(); }
    // The link's time-outs, from the app settings (the defaults when those are bad).
    LinkTimeouts linkTimeouts();
    // The Quadrim number list as files carry it; the number page fills and shows it on the
    // numberListCollect / numberListShow signals.
    NumberListBlock& numberList() { return numberList_; }
    std::int32_t& numberCount() { return numberCount_; }
    // Where the text of a request field comes from (virtual SMS text, service module ID).
    void setRequestTextSource(RequestField field, std::function<QString()> source);

    ::nerim::app::OnlinePage* onlinePage() const { return online_; }
    RemoteUi* remoteUi() const { return remote_.get(); }
    SettingsPagesUi* pagesUi() const { return pagesUi_; }
    ::nerim::app::EventsPage* eventsPage() {
        page(EventsPage);
        return events_;
    }
    ::nerim::app::LogPage* logPage() {
        page(LogPage);
        return log_;
    }
    ::nerim::app::BookPage* bookPage() {
        page(BookPage);
        return bookPage_;
    }

    // Connection management.
    void discoverModulePort();
    void openComm();
    bool taskRunning() const { return state_.taskRunning; }
    bool identified() const { return session_.identified(); }
    // Ends the task, keeping the UI alive meanwhile; releases the port when asked.
    void stopTask(bool releasePort);
    QAction* action(const char* name) const;
    void errorBeep() { sound(Beep::Error); }
    void sound(Beep kind);
    // A Yes/No question; true for Yes.
    bool ask(const QString& caption, const QString& text);
    // The module ID field of the toolbar.
    QString boardId() const;
    // The two antenna images: shown, they take turns while a remote session stands.
    void setAntennasShown(bool shown);
    // A device to use instead of discovery's (the demonstration module, a test's pty).
    void setPortOverride(const std::string& device) { portOverride_ = device; }
    // Starts nerim-emu's module for `model` ("nerim"/"quadrim") and points discovery at it.
    bool startDemo(const std::string& model, QString* error);

    // Settings files; ask shows the dialog.
    bool saveSettingsFile(bool ask);
    void openSettingsFile();
    bool saveSettingsFile(const QString& path);
    bool loadSettingsFile(const QString& path);
    // Writes a settings file, says so and records it in the module book as saved for its
    // module; a failure is told the user.
    bool writeSettings(const SettingsFile& file, const QString& path);
    // Takes settings (a history entry's, say) as the current ones, as loading a file does.
    // The caller has asked about unsaved edits.
    bool openSettings(const SettingsFile& file);
    // Help → Save connection log: the trace lines kept in memory, to a file for support.
    void saveConnectionLogAs();
    bool saveConnectionLog(const QString& path);
    QString currentFileName() const { return currentFile_; }
    bool askFileName() const { return askFileName_; }
    void newConfigurationFor(DeviceModel model);

    // Closing: a confirmed close request ends the session (EndSession first, then the task and
    // remote access, each stop bounded by this time-out), and the window closes once that
    // has ended or the time-out has passed. Also the bound of every stop of the task.
    void setCloseTimeout(std::chrono::milliseconds timeout);
    bool closed() const { return closing_ == Closing::Done; }

    void setDialog(Dialog dialog) { dialog_ = std::move(dialog); }
    // The question before unsaved edits would be lost: Save, Discard or Cancel. Tests answer
    // it without a dialog; without an answerer of its own a test's Dialog answers (Yes goes
    // on without saving).
    using SaveQuestion = std::function<QMessageBox::StandardButton(const QString& text)>;
    void setSaveQuestion(SaveQuestion question) { saveQuestion_ = std::move(question); }
    // The settings, number list or notes differ from what was last loaded, made new, read
    // from the module or saved.
    bool unsavedChanges();
    // Updates the title's marker of unsaved changes.
    void checkModified();
    void setBeeper(Beeper beeper) { beeper_ = std::move(beeper); }
    void setBackupDirectory(const QString& dir) { backupDir_ = dir; }
    // The program the firmware update hands over to (the updater beside this program).
    void setUpdaterProgram(const QString& program) { updaterProgram_ = program; }
    QString lastBackup() const { return lastBackup_; }
    // Before unsaved edits would be replaced: true to go on (saved or discarded), false to stay.
    bool keepOrDropUnsaved();
    // A message box; tests answer it through the Dialog.
    void inform(QMessageBox::Icon icon, const QString& caption, const QString& text);
    // Module → Write: the settings shown go to the module, the module's kept before.
    void writeToModule();

signals:
    void languageChanged();
    void deviceModelChanged(DeviceModel model);
    // File → New made a new configuration (of the same model or another).
    void newConfigurationMade();
    void numberListCollect();
    void numberListShow();
    void virtualSmsAnswer(const QString& text);
    void virtualSmsWanted();
    void statusApplied();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openBook();
    // The module's name and site from the book, in the status bar.
    void showBookEntry(const std::string& moduleId);
    // A remote session stands: discovery rests and the antennas blink.
    bool remoteSession() const;
    // A remote session stands or a pairing runs: the USB link is not to be opened.
    bool remoteBusy() const;
    QAction* makeAction(const char* name, const char* icon = nullptr);
    void buildToolBar();
    void buildMenus();
    void buildNavigation();
    void buildStatusBar();
    void buildPages();
    void buildTimers();
    void startUp();
    void endSessionForClose();
    void stopForClose();
    void finishClose();
    void letGoForClose();
    void connectPort();
    void disconnectPort();
    void readFromModule();
    // File → compare with the module: its settings are read apart from the window's and
    // shown against the current ones.
    void compareWithModule();
    void openModuleComparison(const SettingsImage::Bytes& moduleImage, DeviceModel model,
                              const QString& moduleId);
    void switchModel(DeviceModel model);
    void refreshAll();
    void showFileIdentity(const FileIdentity& identity);
    void openHelp();
    // The manual inside the program, for a desktop without a browser.
    void showHelpViewer(const QString& manual);
    void openHomePage();
    void showAbout();
    void startFirmwareUpdater();
    // What unsavedChanges compares: the settings as a file would hold them.
    SettingsFile snapshot();
    // The settings shown are now the ones kept (loaded, new, read or saved).
    void markSaved();
    // What a load left in the image and store becomes the current configuration.
    // path names the file in a refusal; empty for settings of no file.
    bool takeLoaded(const LoadOutcome& loaded, const QString& path = QString());
    // The module a loaded configuration must suit; none while no task runs.
    std::optional<ConnectedModule> connected();
    QString composed(const LinkMessage& m) const;

    // LinkUi, always on the UI thread (QtLinkUi carries the task's calls here).
    void showMessage(const LinkMessage& message, bool keep) override;
    void showPopup(const LinkMessage& message) override;
    void beep(Beep kind) override;
    bool askYesNo(const LinkMessage& caption, const LinkMessage& text) override;
    void messageBox(const LinkMessage& caption, const LinkMessage& text) override;
    void showReadProgress() override;
    void showWriteProgress() override;
    void hideProgress() override;
    void setBusy(bool busy) override;
    void setActivity(Activity activity) override;
    void onIdentified(const ModuleIdentity& identity) override;
    void onConnectionLost() override;
    void setPortCheck(bool on) override;
    std::string modulePortName() override;
    int buildImage() override;
    bool applyImage() override;
    void compareModuleSettings() override;
    void applyStatus() override;
    std::string requestText(RequestField field) override;
    void addVirtualSmsAnswer(const std::string& text) override;
    void addNetMonitorLine(const std::string& text) override;
    void showEvents() override;
    void showLogs() override;
    void collectNumberList() override;
    void showNumberList() override;
    std::optional<BackupPlace> backupPlace() override;
    void backupSaved(const std::filesystem::path& file) override;
    bool writeWithoutBackup(const std::string& why) override;
    ModuleId settingsModuleId() override { return moduleId_; }
    bool writeOtherModulesSettings(const std::string& settingsId,
                                   const std::string& moduleId) override;
    bool writeOverInvalidSettings(const std::string& why) override;
    // The window keeps the rule that the write after a failed one is whole.
    bool retryRefusedChangesInFull() override { return false; }
    void showProgress(const char* colour);

    // The settings and the module link; they live as long as the window. The references
    // name the session's parts.
    ModuleSession session_;
    SettingsStore& store_ = session_.store();
    SettingsImage& image_ = session_.image();
    LinkData& data_ = session_.data();
    LinkState& state_ = session_.state();
    CommandQueue& queue_ = session_.queue();
    QtLinkUi qtUi_;
    SettingsPages* settingsPages_ = nullptr;
    SettingsPagesUi* pagesUi_ = nullptr;
    AppSettings appSettings_;
    // The module book the sessions are recorded in; none when it cannot be had.
    std::unique_ptr<ModuleBook> book_;
    std::unique_ptr<BookJournal> journal_;
    QLabel* bookLabel_ = nullptr;
    // Why no book could be opened, for the book's page.
    QString bookProblem_;
    NumberListBlock numberList_{};
    std::int32_t numberCount_ = 0;
    // The module of the settings shown, also the one the direct server lets in.
    void setSettingsModuleId(const ModuleId& id);
    ModuleId moduleId_{};
    std::map<RequestField, std::function<QString()>> requestSources_;
    DemoModule demo_;

    std::string modulePortName_;
    std::string portOverride_;
    QString currentFile_ = "config.nmc";
    bool askFileName_ = true;
    DeviceModel shownModel_ = DeviceModel::Nerim;
    bool busy_ = false;
    QString backupDir_;
    QString updaterProgram_;
    QString lastBackup_;
    Dialog dialog_;
    SaveQuestion saveQuestion_;
    std::optional<SettingsFile> saved_;
    QTimer modifiedCheck_;
    Beeper beeper_;

    QListWidget* navigation_;
    QStackedWidget* pages_;
    QLabel* status0_;
    PopUp* popUp_;
    QProgressBar* progressBar_;
    QLabel* activity_;
    QLineEdit* boardId_;
    QLabel* firmware_;
    QLabel* hardware_;
    QLabel* modelLabel_;
    QLabel* doorPhone_;
    QLabel* demoLabel_;
    QLabel* antennaA_;
    QLabel* antennaB_;
    QPlainTextEdit* notes_;
    QWidget* about_ = nullptr;
    ProgressWindow* progressWindow_;
    ::nerim::app::OnlinePage* online_;
    ::nerim::app::EventsPage* events_ = nullptr;
    ::nerim::app::LogPage* log_ = nullptr;
    ::nerim::app::BookPage* bookPage_ = nullptr;
    std::array<std::function<void()>, PageCount> builders_;
    QMenu* languageMenu_ = nullptr;

    QTimer portCheck_;
    QTimer progress_;
    QTimer messageClear_;
    QTimer activityTimer_;
    QTimer boardModel_;
    QTimer circle_;
    enum class Closing { Open, EndingSession, Stopping, Done } closing_ = Closing::Open;
    int endSessionRounds_ = 0;
    bool fittedShown_ = false;
    QSize fittedSize_;
    QTimer closeStep_;
    QTimer closeDeadline_;
    QFutureWatcher<void> closeWork_;
    // Last: it uses the link objects above and goes first.
    std::unique_ptr<RemoteUi> remote_;
};

}  // namespace nerim::app
