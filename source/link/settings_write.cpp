#include "settings_write.h"

#include "common/cp1250.h"
#include "configuration/settings_backup.h"
#include "configuration/settings_file.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

void say(LinkUi& ui, const LinkMessage& message, Beep beep) {
    ui.showMessage(message);
    ui.beep(beep);
}

SettingsReadOutcome readModuleImage(const SettingsWriteContext& c, std::span<std::uint8_t> out) {
    const std::string password =
        utf8ToCp1250(c.ui.requestText(RequestField::CommunicationPassword));
    c.ui.showMessage({"IDS_579", {}});
    if (!c.send(textRequest(Command::ReadSettings, password, kPasswordField))) {
        return SettingsReadOutcome::Failed;
    }
    const SettingsReadOutcome outcome = receiveSettings(c.link, out);
    if (outcome == SettingsReadOutcome::WrongPassword) {
        say(c.ui, {"IDS_580", {}}, Beep::Error);
    } else if (outcome == SettingsReadOutcome::Failed) {
        say(c.ui, {"IDS_582", {}}, Beep::Error);
    }
    return outcome;
}

std::string shownId(std::string_view moduleId) {
    return moduleIdText(moduleIdFrom(moduleId));
}

}  // namespace

ModuleImageRead readCheckedModuleImage(const SettingsWriteContext& c, const ModuleIdentity& module,
                                       SettingsImage::Bytes& out) {
    ModuleImageRead read;
    SettingsImage::Bytes image{};
    read.outcome = readModuleImage(c, image);
    if (read.outcome != SettingsReadOutcome::Ok) {
        return read;
    }
    // Checked as a file of this module would be on loading, so that neither the backup nor
    // a change list rests on an image the module could not have sent whole.
    SettingsFile asFile;
    asFile.model = module.model;
    asFile.moduleId = moduleIdFrom(module.moduleId);
    asFile.image = image;
    const LoadOutcome loaded = checkLoadable(
        asFile, ConnectedModule{module.model, module.firmwareVersion, module.hardwareVersion});
    if (loaded.result != FileResult::Ok) {
        read.why = loaded.detail;
        say(c.ui, {"Komunikacja.no_valid_settings", " (" + loaded.detail + ")"}, Beep::Error);
        return read;
    }
    out = image;
    read.valid = true;
    say(c.ui, {"IDS_133", {}}, Beep::Info);
    return read;
}

void SettingsWrite::run() {
    c_.ui.setBusy(true);
    // Right after the user gave the module a new ID, these settings are its own under it.
    const bool idRewritten = c_.data.sessionModuleId.empty();
    const std::optional<ModuleIdentity> module = identifyAgain();
    if (!module || (!idRewritten && !settingsForThisModule(*module))) {
        return;
    }
    c_.ui.setActivity(Activity::Reading);
    c_.ui.showReadProgress();
    SettingsImage::Bytes image{};
    const ModuleImageRead read = readCheckedModuleImage(c_, *module, image);
    c_.ui.hideProgress();
    // Nothing goes to a module that did not accept the password or whose image did not
    // arrive: it may not be the module, or not the settings, the user thinks it is.
    if (read.outcome != SettingsReadOutcome::Ok) {
        return;
    }
    if (read.valid) {
        if (c_.journal) {
            c_.journal->beforeWrite(*module, image);
        }
        if (keepBackup(image, *module)) {
            write(*module, image);
        }
    } else if (c_.ui.writeOverInvalidSettings(read.why)) {
        write(*module, std::nullopt);
    }
}

std::optional<ModuleIdentity> SettingsWrite::identifyAgain() {
    if (!c_.send(plainRequest(Command::Identify))) {
        return std::nullopt;
    }
    std::optional<ModuleIdentity> now = receiveIdentity(c_.link);
    if (!now) {
        say(c_.ui, {"IDS_582", {}}, Beep::Error);
        return std::nullopt;
    }
    // A module swapped on the same port (or relay) must not get the first one's settings.
    const std::string& first = c_.data.sessionModuleId;
    if (!first.empty() && now->moduleId != first) {
        say(c_.ui,
            {"Komunikacja.module_changed", " " + shownId(first) + ", " + shownId(now->moduleId)},
            Beep::Error);
        return std::nullopt;
    }
    return now;
}

bool SettingsWrite::settingsForThisModule(const ModuleIdentity& module) {
    const ModuleId settings = c_.ui.settingsModuleId();
    const ModuleId connected = moduleIdFrom(module.moduleId);
    // Settings of no module in particular (a new file) suit any.
    if (settings == ModuleId{} || settings == connected) {
        return true;
    }
    return c_.ui.writeOtherModulesSettings(moduleIdText(settings), moduleIdText(connected));
}

bool SettingsWrite::keepBackup(const SettingsImage::Bytes& moduleImage,
                               const ModuleIdentity& module) {
    std::string why = "no folder for backups";
    if (const std::optional<BackupPlace> place = c_.ui.backupPlace()) {
        const auto path = saveSettingsBackup(moduleImage, module.model,
                                             moduleIdFrom(module.moduleId), *place, &why);
        if (path) {
            c_.ui.backupSaved(*path);
            return true;
        }
    }
    return c_.ui.writeWithoutBackup(why);
}

void SettingsWrite::write(const ModuleIdentity& module,
                          const std::optional<SettingsImage::Bytes>& moduleImage) {
    c_.ui.setActivity(Activity::Writing);
    c_.ui.showWriteProgress();
    if (moduleImage) {
        // The build keeps these bytes as the image the change list is measured against.
        c_.image.bytes() = *moduleImage;
    }
    if (c_.ui.buildImage() != static_cast<int>(kImageSize)) {
        c_.ui.hideProgress();
        return;
    }
    WritePlan plan = planSettingsWrite(c_.image, !moduleImage || c_.state.forceFullWrite,
                                       c_.data.status.get().fullWriteDemanded());
    if (plan.kind == WriteKind::NothingChanged) {
        c_.ui.beep(Beep::Info);
        if (!c_.ui.askYesNo({"IDS_207", {}}, {"IDS_559", uiText("IDS_135")})) {
            c_.ui.hideProgress();
            return;
        }
        plan.kind = WriteKind::Full;
    }
    c_.ui.showMessage({"IDS_572", {}});
    bool written = send(plan.kind == WriteKind::Full, plan.changes);
    // A module that measures the change list against a header of another layout refuses
    // every short write; the whole image carries its own header.
    if (!written && plan.kind == WriteKind::Changes && c_.ui.retryRefusedChangesInFull()) {
        c_.ui.showMessage({"Komunikacja.full_retry", {}});
        written = send(true, {});
    }
    if (written) {
        say(c_.ui, {"IDS_573", {}}, Beep::Info);
        c_.state.forceFullWrite = false;
        if (c_.journal) {
            c_.journal->written(module, c_.image.bytes());
        }
    } else {
        // What the module holds is unknown now: the next write sends everything.
        say(c_.ui, {"IDS_578", {}}, Beep::Error);
        c_.image.clearKeepingVersions();
        c_.state.forceFullWrite = true;
    }
    c_.ui.hideProgress();
}

bool SettingsWrite::send(bool full, std::span<const std::uint8_t> changes) {
    const std::uint16_t crc = c_.image.storedCrc();
    const auto request = full
                             ? writeSettingsRequest(crc)
                             : writeChangesRequest(static_cast<std::uint16_t>(changes.size()), crc);
    if (!c_.send(request)) {
        return false;
    }
    const std::span<const std::uint8_t> payload =
        full ? std::span<const std::uint8_t>(c_.image.bytes()) : changes;
    return sendSettingsPayload(c_.link, payload) == 1;
}

}  // namespace nerim
