// A slot button of the voice group: checks that the modem can take a file, prepares the
// file and queues its upload for the communication task.
#pragma once

#include <filesystem>
#include <string>

#include "link/command_queue.h"
#include "link/link_data.h"
#include "voice_file.h"

namespace nerim {

// Bit 0 of the modem flags: the modem is initialised.
bool modemReady(const ModuleStatus& status);

struct VoiceUploadStart {
    bool queued = false;
    // Queued: pop-up IDS_304 (and IDS_241 before it when `converted`). Not queued: IDS_305
    // (pop-up and error beep), or the message box of the file preparation (caption IDS_4).
    std::string messageKey;
    std::string detail;
    bool converted = false;
    std::size_t length = 0;
};

// Slot 1..8. Behind operations already queued: the queue is not emptied.
VoiceUploadStart uploadVoiceSlot(int slot, const std::filesystem::path& chosen, LinkData& data,
                                 CommandQueue& queue, const Converter& converter,
                                 const std::filesystem::path& workFolder = voiceWorkFolder());

}  // namespace nerim
