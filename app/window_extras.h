// What the main window gains beyond its settings and link pages: the logic page (built when
// first shown), the SMS console, the voice slots, the update check and the service mode.
// Installed with one call.
#pragma once

#include <QObject>

#include <memory>

namespace nerim::app {

class LogicPageWidget;
class LogicSettingsPages;
class MainWindow;
class SmsConsole;
class UpdateCheck;
class VoiceGroup;

class WindowExtras : public QObject {
    Q_OBJECT
public:
    WindowExtras(MainWindow& window, bool serviceMode);
    ~WindowExtras() override;

    // Builds the logic page if it has not been shown yet.
    LogicPageWidget* logicPage() const;
    SmsConsole* smsConsole() const { return console_; }
    VoiceGroup* voiceGroup() const { return voice_; }
    UpdateCheck* updateCheck() const { return update_; }
    // Shows or hides the service group; switching it on from the menu asks first.
    void setServiceMode(bool on);
    bool serviceMode() const { return serviceMode_; }

private:
    void installServiceMode();

    MainWindow& window_;
    LogicPageWidget* logic_ = nullptr;
    std::unique_ptr<LogicSettingsPages> pages_;
    SmsConsole* console_;
    VoiceGroup* voice_;
    UpdateCheck* update_;
    bool serviceMode_ = false;
};

// `NerimManager --service` passes serviceMode.
WindowExtras* installWindowExtras(MainWindow& window, bool serviceMode = false);

}  // namespace nerim::app
