// The communication task's front end in the Qt program: every call made on the task's
// thread is carried out on the UI thread by a blocking queued call to the main window's
// own LinkUi, so that the task never touches a widget.
#pragma once

#include <QObject>
#include <QPointer>

#include "link/link_ui.h"

namespace nerim::app {

class QtLinkUi final : public LinkUi {
public:
    // target runs on the thread of context (the main window) and lives as long as it.
    QtLinkUi(QObject* context, LinkUi& target) : context_(context), target_(target) {}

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
    ModuleId settingsModuleId() override;
    bool writeOtherModulesSettings(const std::string& settingsId,
                                   const std::string& moduleId) override;
    bool writeOverInvalidSettings(const std::string& why) override;
    bool retryRefusedChangesInFull() override;

private:
    // Runs f on the UI thread and returns its result; in line when already there.
    template <class F>
    auto onUi(F f) -> decltype(f());

    QPointer<QObject> context_;
    LinkUi& target_;
};

}  // namespace nerim::app
