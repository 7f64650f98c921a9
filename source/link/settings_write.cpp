#include "settings_write.h"

#include "common/cp1250.h"
#include "configuration/settings_backup.h"
#include "configuration/settings_file.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

void say(LinkUi& ui, const char* key, Beep beep) {
    ui.showMessage({key, {}});
    ui.beep(beep);
}

}  // namespace

SettingsReadOutcome readModuleImage(const SettingsWriteContext& c, std::span<std::uint8_t> out) {
    const std::string password =
        utf8ToCp1250(c.ui.requestText(RequestField::CommunicationPassword));
    c.ui.showMessage({"IDS_579", {}});
    if (!c.send(textRequest(Command::ReadSettings, password, kPasswordField))) {
        return SettingsReadOutcome::Failed;
    }
    const SettingsReadOutcome outcome = receiveSettings(c.link, out);
    switch (outcome) {
        case SettingsReadOutcome::Ok:
            say(c.ui, "IDS_133", Beep::Info);
            break;
        case SettingsReadOutcome::WrongPassword:
            say(c.ui, "IDS_580", Beep::Error);
            break;
        case SettingsReadOutcome::Failed:
            say(c.ui, "IDS_582", Beep::Error);
            break;
    }
    return outcome;
}

void SettingsWrite::run() {
    c_.ui.setBusy(true);
    // The module the session identified: the backup is named after it and its image is
    // checked against its model.
    const ModuleIdentity module = c_.data.identity;
    std::string why;
    const std::optional<SettingsImage::Bytes> moduleImage = readValidImage(module, why);
    if (keepBackup(moduleImage, module, why)) {
        write(moduleImage);
    }
}

std::optional<SettingsImage::Bytes> SettingsWrite::readValidImage(const ModuleIdentity& module,
                                                                  std::string& why) {
    c_.ui.setActivity(Activity::Reading);
    c_.ui.showReadProgress();
    SettingsImage::Bytes image{};
    const SettingsReadOutcome read = readModuleImage(c_, image);
    c_.ui.hideProgress();
    if (read != SettingsReadOutcome::Ok) {
        why = uiText(read == SettingsReadOutcome::WrongPassword ? "IDS_580" : "IDS_582");
        return std::nullopt;
    }
    // Checked as a file of this module would be on loading, so that neither the backup nor
    // a change list rests on an image the module could not have sent whole.
    DecodedFile asFile;
    asFile.file.model = module.model;
    asFile.file.moduleId = moduleIdFrom(module.moduleId);
    asFile.file.image = image;
    SettingsImage scratchImage;
    SettingsStore scratchStore;
    const LoadOutcome loaded = applySettingsFile(
        asFile, ConnectedModule{module.model, module.firmwareVersion, module.hardwareVersion},
        scratchImage, scratchStore);
    if (loaded.result != FileResult::Ok) {
        why = "the module holds no valid settings (" + loaded.detail + ")";
        return std::nullopt;
    }
    return image;
}

bool SettingsWrite::keepBackup(const std::optional<SettingsImage::Bytes>& moduleImage,
                               const ModuleIdentity& module, std::string why) {
    if (moduleImage) {
        if (const std::optional<BackupPlace> place = c_.ui.backupPlace()) {
            const auto path = saveSettingsBackup(*moduleImage, module.model,
                                                 moduleIdFrom(module.moduleId), *place, &why);
            if (path) {
                c_.ui.backupSaved(*path);
                return true;
            }
        } else {
            why = "no folder for backups";
        }
    }
    return c_.ui.writeWithoutBackup(why);
}

void SettingsWrite::write(const std::optional<SettingsImage::Bytes>& moduleImage) {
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
    // Without the module's own image there is nothing to measure a change list against.
    WritePlan plan = planSettingsWrite(c_.image, !moduleImage || c_.state.forceFullWrite,
                                       c_.data.status.fullWriteDemanded());
    if (plan.kind == WriteKind::NothingChanged) {
        c_.ui.beep(Beep::Info);
        if (!c_.ui.askYesNo({"IDS_207", {}}, {"IDS_559", uiText("IDS_135")})) {
            c_.ui.hideProgress();
            return;
        }
        plan.kind = WriteKind::Full;
    }
    c_.ui.showMessage({"IDS_572", {}});
    const std::uint16_t crc = c_.image.storedCrc();
    const bool full = plan.kind == WriteKind::Full;
    const auto request =
        full ? writeSettingsRequest(crc)
             : writeChangesRequest(static_cast<std::uint16_t>(plan.changes.size()), crc);
    if (c_.send(request)) {
        const std::span<const std::uint8_t> payload =
            full ? std::span<const std::uint8_t>(c_.image.bytes())
                 : std::span<const std::uint8_t>(plan.changes);
        if (sendSettingsPayload(c_.link, payload) == 1) {
            say(c_.ui, "IDS_573", Beep::Info);
            c_.state.forceFullWrite = false;
        } else {
            // What the module holds is unknown now: the next write sends everything.
            say(c_.ui, "IDS_578", Beep::Error);
            c_.image.clearKeepingVersions();
            c_.state.forceFullWrite = true;
        }
    }
    c_.ui.hideProgress();
}

}  // namespace nerim
