// The communication task's front end without a window (nerimctl, tests, the demo): it
// applies images to a settings store, answers questions from preset values and keeps
// what the task reported, so that a caller can wait for an outcome.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "configuration/settings_image.h"
#include "link_data.h"
#include "link_ui.h"
#include "port_discovery.h"
#include "settings/settings_store.h"

namespace nerim {

class HeadlessLinkUi : public LinkUi {
public:
    HeadlessLinkUi(SettingsStore& store, SettingsImage& image, LinkData& data,
                   PortMonitor* ports = nullptr)
        : store_(store), image_(image), data_(data), ports_(ports) {}

    // Every message the task showed, as its key (and suffix after a space when present).
    std::vector<std::string> messages() const;
    // Waits until a message with this key has been shown after index `from` of messages();
    // false on time-out.
    bool waitForMessage(const std::string& key, std::chrono::milliseconds timeout,
                        std::size_t from = 0);
    bool waitForIdentified(std::chrono::milliseconds timeout);
    // Waits for the next status after this call.
    bool waitForStatus(std::chrono::milliseconds timeout);
    std::size_t messageCount() const;

    void setRequestText(RequestField field, std::string text);
    void setYesNoAnswer(bool yes) { yes_ = yes; }
    // Where a settings write keeps its backup (none unless set), and the answer to
    // writing without one.
    void setBackupPlace(std::optional<BackupPlace> place) { backupPlace_ = std::move(place); }
    void setWriteWithoutBackup(bool yes) { writeWithoutBackup_ = yes; }
    // The module ID of the settings to write (none unless set), and the answers to writing
    // them to another module, to writing a module that holds no valid settings, and to
    // retrying a refused short write in full (all no unless set).
    void setSettingsModuleId(const ModuleId& id) { settingsModuleId_ = id; }
    void setWriteOtherModules(bool yes) { writeOtherModules_ = yes; }
    void setWriteOverInvalid(bool yes) { writeOverInvalid_ = yes; }
    void setRetryInFull(bool yes) { retryInFull_ = yes; }
    // The backup file of the last write, and why the last one could not be kept.
    std::filesystem::path lastBackup() const;
    std::string backupFailure() const;
    // Called (on the task's thread) for every message, with the key's text composed.
    void onMessage(std::function<void(const LinkMessage&)> sink) { sink_ = std::move(sink); }

    std::vector<std::string> virtualSmsAnswers() const;
    std::vector<std::string> netMonitorLines() const;
    int statusCount() const;
    // The last status the task reported, whole: the task overwrites the link data's copy
    // on every poll.
    ModuleStatus lastStatus() const;
    bool identifiedNow() const;
    bool applied() const;
    // Waits until an image read from the module has been applied to the store.
    bool waitForApplied(std::chrono::milliseconds timeout);

    void showMessage(const LinkMessage& message, bool keep) override;
    void showPopup(const LinkMessage& message) override { showMessage(message, false); }
    void beep(Beep) override {}
    bool askYesNo(const LinkMessage& caption, const LinkMessage& text) override;
    void messageBox(const LinkMessage& caption, const LinkMessage& text) override;
    void showReadProgress() override {}
    void showWriteProgress() override {}
    void hideProgress() override {}
    void setBusy(bool) override {}
    void setActivity(Activity) override {}
    void onIdentified(const ModuleIdentity& identity) override;
    void onConnectionLost() override;
    void setPortCheck(bool on) override;
    std::string modulePortName() override;
    int buildImage() override;
    bool applyImage() override;
    void compareModuleSettings() override { record("compareModuleSettings"); }
    void applyStatus() override;
    std::string requestText(RequestField field) override;
    void addVirtualSmsAnswer(const std::string& text) override;
    void addNetMonitorLine(const std::string& text) override;
    void showEvents() override;
    void showLogs() override;
    void collectNumberList() override {}
    void showNumberList() override;
    std::optional<BackupPlace> backupPlace() override { return backupPlace_; }
    void backupSaved(const std::filesystem::path& file) override;
    bool writeWithoutBackup(const std::string& why) override;
    ModuleId settingsModuleId() override { return settingsModuleId_; }
    bool writeOtherModulesSettings(const std::string& settingsId,
                                   const std::string& moduleId) override;
    bool writeOverInvalidSettings(const std::string& why) override;
    bool retryRefusedChangesInFull() override { return retryInFull_; }

private:
    void record(std::string entry);

    SettingsStore& store_;
    SettingsImage& image_;
    LinkData& data_;
    PortMonitor* ports_;
    bool yes_ = true;
    std::optional<BackupPlace> backupPlace_;
    bool writeWithoutBackup_ = true;
    ModuleId settingsModuleId_{};
    bool writeOtherModules_ = false;
    bool writeOverInvalid_ = false;
    bool retryInFull_ = false;
    std::filesystem::path lastBackup_;
    std::string backupFailure_;
    std::function<void(const LinkMessage&)> sink_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> messages_;
    std::vector<std::string> smsAnswers_;
    std::vector<std::string> netMonitor_;
    std::map<RequestField, std::string> texts_;
    int statuses_ = 0;
    ModuleStatus lastStatus_;
    bool identified_ = false;
    bool applied_ = false;
};

}  // namespace nerim
