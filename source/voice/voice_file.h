// Preparing a voice message for one of the module's eight slots: a WAV file is converted
// to AMR first, then the AMR file is loaded and checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "converter.h"
#include "link/voice_uploads.h"  // kVoiceSlots
#include "text/ui_text.h"

namespace nerim {

// Longest file the 16-bit length of the upload request can carry.
inline constexpr std::size_t kMaxVoiceFile = 65534;

// "1.amr" .. "8.amr"; empty for a slot outside 1..8.
std::string voiceSlotName(int slot);

// Where converted files go: <user data>/voice (the data folder may not be writable).
std::filesystem::path voiceWorkFolder();

struct VoiceFile {
    std::vector<std::uint8_t> data;  // the file; empty when nothing can be sent
    bool converted = false;          // a WAV file was converted (pop-up IDS_241)
    // On failure: the message (IDS_235 conversion failed, IDS_141 file read error) with
    // caption IDS_4, and what went wrong (the file or the converter and its complaint).
    std::string messageKey;
    std::string detail;

    bool ok() const { return !data.empty(); }
};

// A path ending in ".wav" (any case) is converted into `workFolder`/`slotName` first;
// anything else is loaded as an AMR file. The file must start like an AMR file ("#" at
// byte 0, a line feed at byte 5), hold a whole speech frame after that header and be at
// most kMaxVoiceFile bytes long.
VoiceFile prepareVoiceFile(const std::filesystem::path& chosen, std::string_view slotName,
                           const Converter& converter,
                           const std::filesystem::path& workFolder = voiceWorkFolder());

// Loads and checks an AMR file.
VoiceFile loadAmrFile(const std::filesystem::path& path);

// The message a front end shows for a failed preparation, in lang.
std::string voiceFileMessage(const VoiceFile& file, Language lang);

}  // namespace nerim
