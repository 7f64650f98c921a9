#include "voice_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "text/paths.h"

namespace nerim {
namespace {

VoiceFile failure(std::string_view key, std::string detail) {
    VoiceFile f;
    f.messageKey = std::string(key);
    f.detail = std::move(detail);
    return f;
}

// Bytes after the header byte of an AMR-NB frame, by frame type: the eight speech modes,
// then comfort noise; 9..14 are not used and 15 carries no data.
constexpr int kFrameBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, -1, -1, -1, -1, -1, -1, 0};

// Whether a whole speech frame follows the header of an AMR file: without one the module
// would be sent a message with nothing to play.
bool holdsSpeech(const std::vector<std::uint8_t>& amr) {
    std::size_t at = 6;
    while (at < amr.size()) {
        const int type = (amr[at] >> 3) & 0x0F;
        const int length = kFrameBytes[type];
        if (length < 0 || amr.size() - at - 1 < static_cast<std::size_t>(length)) {
            return false;
        }
        if (type < 8) {
            return true;
        }
        at += 1 + static_cast<std::size_t>(length);
    }
    return false;
}

bool isWavPath(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".wav";
}

}  // namespace

std::string voiceSlotName(int slot) {
    return slot >= 1 && slot <= kVoiceSlots ? std::to_string(slot) + ".amr" : std::string();
}

std::filesystem::path voiceWorkFolder() {
    return userDataDirectory() / "voice";
}

VoiceFile loadAmrFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return failure("IDS_141", path.string());
    }
    // One byte more than allowed tells a file that is too long.
    std::vector<std::uint8_t> data(kMaxVoiceFile + 1);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (in.bad()) {
        return failure("IDS_141", path.string());
    }
    data.resize(static_cast<std::size_t>(in.gcount()));
    if (data.size() > kMaxVoiceFile) {
        return failure("IDS_141",
                       path.string() + ": longer than " + std::to_string(kMaxVoiceFile) + " bytes");
    }
    if (data.size() < 6 || data[0] != '#' || data[5] != '\n') {
        return failure("IDS_141", path.string() + ": not an AMR file");
    }
    if (!holdsSpeech(data)) {
        return failure("IDS_141", path.string() + ": holds no sound (no speech frame)");
    }
    VoiceFile f;
    f.data = std::move(data);
    return f;
}

VoiceFile prepareVoiceFile(const std::filesystem::path& chosen, std::string_view slotName,
                           const Converter& converter, const std::filesystem::path& workFolder) {
    if (!isWavPath(chosen)) {
        return loadAmrFile(chosen);
    }
    std::error_code ec;
    std::filesystem::create_directories(workFolder, ec);
    const auto output = workFolder / slotName;
    // An older file of the slot must never pass for the result of a failed conversion.
    std::filesystem::remove(output, ec);
    const ConversionResult run = runConverter(converter, chosen, output);
    if (!run.ok) {
        std::string detail = run.error;
        if (!run.output.empty()) {
            const auto lastLine = run.output.rfind('\n');
            detail += "\n" + (lastLine == std::string::npos ? run.output
                                                            : run.output.substr(lastLine + 1));
        }
        return failure("IDS_235", std::move(detail));
    }
    VoiceFile f = loadAmrFile(output);
    f.converted = f.ok();
    return f;
}

std::string voiceFileMessage(const VoiceFile& file, Language lang) {
    std::string text = uiTextTable().text(file.messageKey, lang);
    if (!file.detail.empty()) {
        text += text.empty() ? file.detail : "\n" + file.detail;
    }
    return text;
}

}  // namespace nerim
