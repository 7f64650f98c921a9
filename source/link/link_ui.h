// The front end as the communication task sees it. Every call is synchronous: the Qt
// program runs each on its UI thread (a blocking queued call) and returns; nerimctl runs
// them in line. The task never touches the front end any other way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "configuration/settings_backup.h"

namespace nerim {

// A UI text key (an IDS_ key or one of the CommunicationTask.* keys) and a part to append.
struct LinkMessage {
    std::string key;
    std::string suffix;
};

enum class Beep { Info, Error };
// The activity indicator's colours: writing red, reading green, tests amber, idle blue.
enum class Activity { Idle, Reading, Writing, Testing };
// Fields whose text a request carries, read when the request is built.
enum class RequestField { CommunicationPassword, TestSmsText, VirtualSmsText, ServiceModuleId };

class LinkUi {
public:
    virtual ~LinkUi() = default;

    // Status bar, and a pop-up when longer than 5 characters; cleared after 2 s unless kept.
    virtual void showMessage(const LinkMessage& message, bool keep = false) = 0;
    virtual void showPopup(const LinkMessage& message) = 0;
    virtual void beep(Beep kind) = 0;
    virtual bool askYesNo(const LinkMessage& caption, const LinkMessage& text) = 0;
    // An error message box.
    virtual void messageBox(const LinkMessage& caption, const LinkMessage& text) = 0;

    virtual void showReadProgress() = 0;
    virtual void showWriteProgress() = 0;
    virtual void hideProgress() = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void setActivity(Activity activity) = 0;

    // Shows the identity, enables the module buttons, starts the activity indicator and
    // takes the device model.
    virtual void onIdentified(const ModuleIdentity& identity) = 0;
    // Hides the activity indicator and the antenna images, disables the module buttons.
    virtual void onConnectionLost() = 0;
    // The 1000 ms port-check timer of discovery, and the port it found last.
    virtual void setPortCheck(bool on) = 0;
    virtual std::string modulePortName() = 0;

    // Collects the pages and builds the image: the image size, or 0 on failure.
    virtual int buildImage() = 0;
    // Applies the image to the store and refreshes the pages.
    virtual bool applyImage() = 0;
    // A read for comparing arrived in LinkData::comparedImage; the settings stay as they are.
    virtual void compareModuleSettings() = 0;
    // Shows LinkData::status and netMonitorText.
    virtual void applyStatus() = 0;
    virtual std::string requestText(RequestField field) = 0;  // UTF-8
    virtual void addVirtualSmsAnswer(const std::string& text) = 0;
    virtual void addNetMonitorLine(const std::string& text) = 0;
    virtual void showEvents() = 0;
    virtual void showLogs() = 0;
    // Copies the number grid and the service number into LinkData / out of it.
    virtual void collectNumberList() = 0;
    virtual void showNumberList() = 0;

    // The settings write's backup: where it goes (nullopt when the front end has no place
    // for it), the file it went to, and whether to write when it could not be kept.
    virtual std::optional<BackupPlace> backupPlace() = 0;
    virtual void backupSaved(const std::filesystem::path& file) = 0;
    virtual bool writeWithoutBackup(const std::string& why) = 0;
    // The module ID the settings to write belong to; all zero for settings of no module in
    // particular (a new file).
    virtual ModuleId settingsModuleId() = 0;
    // Whether to write settings of the module settingsId to the module moduleId.
    virtual bool writeOtherModulesSettings(const std::string& settingsId,
                                           const std::string& moduleId) = 0;
    // Whether to write the whole configuration to a module that holds no valid settings.
    virtual bool writeOverInvalidSettings(const std::string& why) = 0;
    // Whether a short write the module refused goes again at once as the whole image, or
    // only the next write does.
    virtual bool retryRefusedChangesInFull() = 0;
};

}  // namespace nerim
