#include "voice_upload.h"

#include "link/commands.h"

namespace nerim {

bool modemReady(const ModuleStatus& status) {
    return (status.modemFlags() & 0x01) != 0;
}

VoiceUploadStart uploadVoiceSlot(int slot, const std::filesystem::path& chosen, LinkData& data,
                                 CommandQueue& queue, const Converter& converter,
                                 const std::filesystem::path& workFolder) {
    VoiceUploadStart start;
    const std::string slotName = voiceSlotName(slot);
    if (slotName.empty()) {
        start.detail = "voice slot " + std::to_string(slot) + " (1..8)";
        return start;
    }
    if (!modemReady(data.status.get())) {
        start.messageKey = "IDS_305";
        return start;
    }
    VoiceFile file = prepareVoiceFile(chosen, slotName, converter, workFolder);
    start.converted = file.converted;
    if (!file.ok()) {
        start.messageKey = std::move(file.messageKey);
        start.detail = std::move(file.detail);
        return start;
    }
    start.length = file.data.size();
    // A file of this slot still waiting has its upload queued already: that one sends the
    // new file, and the second upload finds nothing left to send.
    const bool replaced = data.voiceUploads.put(slot, {slotName, std::move(file.data)});
    if (!queue.enqueue(code(Command::WriteVoiceFile), slot) && !replaced) {
        // Ten operations already wait; nothing will be sent.
        data.voiceUploads.take(slot);
        start.messageKey = "IDS_148";
        return start;
    }
    start.queued = true;
    start.messageKey = "IDS_304";
    return start;
}

}  // namespace nerim
