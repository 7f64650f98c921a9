/*
 * Keeps at most one waiting file per slot, with the mutex held for every access to the array.
 */
#include "voice_uploads.h"

#include <utility>

namespace nerim {
namespace {

bool validSlot(int slot) {
    return slot >= 1 && slot <= kVoiceSlots;
}

}  // namespace

VoiceUploads::VoiceUploads(const VoiceUploads& other) {
    const std::lock_guard lock(other.mutex_);
    files_ = other.files_;
}

VoiceUploads& VoiceUploads::operator=(const VoiceUploads& other) {
    if (this != &other) {
        // Locks both without deadlock when a = b and b = a run at once; the self check above
        // avoids locking one mutex twice.
        const std::scoped_lock lock(mutex_, other.mutex_);
        files_ = other.files_;
    }
    return *this;
}

bool VoiceUploads::put(int slot, VoiceUpload file) {
    if (!validSlot(slot)) {
        return false;
    }
    const std::lock_guard lock(mutex_);
    auto& waiting = files_[static_cast<std::size_t>(slot - 1)];
    const bool replaced = waiting.has_value();
    waiting = std::move(file);
    return replaced;
}

std::optional<VoiceUpload> VoiceUploads::take(int slot) {
    if (!validSlot(slot)) {
        return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    // A plain move would leave the optional engaged, and a second take would return a moved-from
    // file.
    return std::exchange(files_[static_cast<std::size_t>(slot - 1)], std::nullopt);
}

}  // namespace nerim
