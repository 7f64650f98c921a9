// The settings write, the same for the window and nerimctl: the module identified again and
// found to be the session's, its image read with the password and checked like a loaded
// file, kept as a backup, then the change list against it (or the whole image) and the
// write. Runs on the communication task's thread; the front ends differ only in how they
// answer the LinkUi questions.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "configuration/settings_image.h"
#include "link_data.h"
#include "link_state.h"
#include "link_ui.h"
#include "message_link.h"
#include "module_operations.h"
#include "session_journal.h"

namespace nerim {

struct SettingsWriteContext {
    MessageLink& link;
    LinkState& state;
    SettingsImage& image;  // the image built from the front end's settings
    LinkData& data;
    LinkUi& ui;
    // Sends a request; false when nothing went out.
    std::function<bool(std::span<const std::uint8_t>)> send;
    SessionJournal* journal = nullptr;
};

// How a settings read went (outcome Ok and not valid: the module accepted the password but
// holds no valid settings, as a blank or damaged one; why says what is wrong).
struct ModuleImageRead {
    SettingsReadOutcome outcome = SettingsReadOutcome::Failed;
    bool valid = false;
    std::string why;
};

// Sends the read request with the communication password the front end gives, receives the
// module's image and checks it as a file of this module would be on loading; the image
// replaces out only when valid, before the user is told how it went.
ModuleImageRead readCheckedModuleImage(const SettingsWriteContext& c, const ModuleIdentity& module,
                                       SettingsImage::Bytes& out);

class SettingsWrite {
public:
    explicit SettingsWrite(SettingsWriteContext context) : c_(std::move(context)) {}
    void run();

private:
    // The module answering now, when it is the one the session identified.
    std::optional<ModuleIdentity> identifyAgain();
    // False when the settings belong to another module and the user would rather not.
    bool settingsForThisModule(const ModuleIdentity& module);
    // False when the user would rather not write without the backup.
    bool keepBackup(const SettingsImage::Bytes& moduleImage, const ModuleIdentity& module);
    // Without the module's image (one that holds no valid settings) only the whole goes.
    void write(const ModuleIdentity& module,
               const std::optional<SettingsImage::Bytes>& moduleImage);
    // True when the module took it.
    bool send(bool full, std::span<const std::uint8_t> changes);

    SettingsWriteContext c_;
};

}  // namespace nerim
