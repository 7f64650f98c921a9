// Remote access in the main window: the remote-connection button with its images, the
// pairing progress and antennas, the direct server switch, the rules of the other controls
// while a remote session stands, and the ID registry buttons of the service group.
#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

#include "configuration/settings_file.h"
#include "remote/remote_access.h"
#include "remote/remote_host.h"
#include "remote/remote_settings.h"

class QAction;
class QLineEdit;
class QPushButton;

namespace nerim::app {

class MainWindow;

class RemoteUi : public QObject, private RemoteHost {
    Q_OBJECT
public:
    // Reads [Remote] of the window's app settings and starts the direct server when it is on.
    explicit RemoteUi(MainWindow& window);
    ~RemoteUi() override;

    RemoteAccess& access() { return *access_; }
    // Null before the first start and after shutdown.
    RemoteAccess* accessIfAny() { return access_.get(); }
    const RemoteConfig& config() const { return config_; }
    bool remoteSession() const { return access_ && access_->flags().remoteSession; }
    bool pairing() const { return access_ && access_->flags().operatorRunning; }
    // A session stands or a pairing runs: the USB link is not to be touched.
    bool busy() const { return remoteSession() || pairing(); }
    // Busy, or listening for modules: closing has something to end.
    bool active() const { return busy() || directServerListening(); }

    // The remote-connection button: opens a relay session, or closes what runs.
    void remoteConnect();
    // The menu item: listens on the configured port or stops; kept in config.ini. False
    // when listening could not start.
    bool setDirectServer(bool on);
    // The direct server lets in only the module of the settings shown.
    void expectModule(const ModuleId& id);
    bool directServerListening() const { return access_ && access_->server().listening(); }

    // The registry buttons of the service group.
    void addId();
    void removeId();
    void checkId();
    void addIdsFromFile(const QString& path);
    bool registryBusy() const { return registryBusy_; }

    // Ends a pairing, a session and the direct server while the window still runs, so that
    // none of their threads is left waiting for it.
    void shutdown();
    void retranslate();
    // Sets the controls that follow the remote state (also run by a 250 ms timer).
    void refreshControls();

private:
    // RemoteHost, called from the pairing thread, the server thread or the UI thread.
    void runCommTask() override;
    void stopCommTask() override;
    bool moduleIdentified() override;
    void setRemoteButton(RemoteButton image) override;
    void setUsbConnectEnabled(bool enabled) override;
    void setModuleButtonsEnabled(bool enabled) override;
    void setAntennas(bool shown) override;
    void waitResponsive(int ms) override;

    // Ends the task of the remote link (without a port to release) and locks its controls.
    void releaseTask();
    void buildMenuItem();
    void buildRegistryControls();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs work on a worker thread while the window keeps running; the registry buttons and
    // the remote-connection button are disabled meanwhile.
    void runRegistryWork(const std::function<void()>& work);
    void chooseIdFile();
    template <class F>
    auto onUi(F f) -> decltype(f());

    MainWindow& w_;
    RemoteConfig config_;
    std::unique_ptr<RemoteAccess> access_;
    bool remoteTask_ = false;  // the window's task runs on the remote link
    bool registryBusy_ = false;
    bool shutDown_ = false;
    bool stopping_ = false;  // refreshControls is letting go of an ended task
    QAction* directItem_ = nullptr;
    QLineEdit* serviceId_ = nullptr;
    QTimer refresh_;
};

}  // namespace nerim::app
