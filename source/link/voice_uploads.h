// Voice files waiting for their upload, one per slot, handed from the front end to the
// communication task under a lock: the upload command carries the slot as its parameter.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nerim {

inline constexpr int kVoiceSlots = 8;

struct VoiceUpload {
    std::string fileName;  // the slot's file name at the module ("1.amr")
    std::vector<std::uint8_t> bytes;
};

class VoiceUploads {
public:
    VoiceUploads() = default;
    VoiceUploads(const VoiceUploads& other);
    VoiceUploads& operator=(const VoiceUploads& other);

    // Slot 1..8. A file of the slot still waiting is replaced (true then), so that its queued
    // upload sends the newer one; the other slots' files stay as they are.
    bool put(int slot, VoiceUpload file);
    // The slot's waiting file, taken out; none when it was sent already or never put.
    std::optional<VoiceUpload> take(int slot);

private:
    mutable std::mutex mutex_;
    std::array<std::optional<VoiceUpload>, kVoiceSlots> files_;
};

}  // namespace nerim
