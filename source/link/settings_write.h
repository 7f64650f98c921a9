// The settings write, the same for the window and nerimctl: the module identified, its
// image read with the password and checked like a loaded file, kept as a backup, then the
// change list against it (or the whole image) and the write. Runs on the communication
// task's thread; the front ends differ only in how they answer the LinkUi questions.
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

namespace nerim {

struct SettingsWriteContext {
    MessageLink& link;
    LinkState& state;
    SettingsImage& image;  // the image built from the front end's settings
    LinkData& data;
    LinkUi& ui;
    // Sends a request; false when nothing went out.
    std::function<bool(std::span<const std::uint8_t>)> send;
};

// Sends the read request with the communication password the front end gives and receives
// the module's image into out, telling the user how it went.
SettingsReadOutcome readModuleImage(const SettingsWriteContext& c, std::span<std::uint8_t> out);

class SettingsWrite {
public:
    explicit SettingsWrite(SettingsWriteContext context) : c_(std::move(context)) {}
    void run();

private:
    // The module's image when it was read and holds valid settings, else nullopt with
    // the reason in why.
    std::optional<SettingsImage::Bytes> readValidImage(const ModuleIdentity& module,
                                                       std::string& why);
    // False when the user would rather not write without the backup.
    bool keepBackup(const std::optional<SettingsImage::Bytes>& moduleImage,
                    const ModuleIdentity& module, std::string why);
    void write(const std::optional<SettingsImage::Bytes>& moduleImage);

    SettingsWriteContext c_;
};

}  // namespace nerim
