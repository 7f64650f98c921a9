// What the communication task receives from and sends to the module besides the settings
// image: status, event and log records, the number list and a voice file to upload.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "commands.h"
#include "number_list_text.h"
#include "voice_uploads.h"

namespace nerim {

inline constexpr std::size_t kEventRecordSize = 64;
inline constexpr std::size_t kEventSlots = 1200;
inline constexpr std::size_t kEventsPerChunk = 50;
inline constexpr std::size_t kLogRecordSize = 32;
inline constexpr std::size_t kLogSlots = 16990;
inline constexpr std::size_t kLogsPerChunk = 350;
// Counts from these on do not fit the record slots; the read ends as failed.
inline constexpr std::int32_t kEventCountLimit = 1200;
inline constexpr std::int32_t kLogCountLimit = 16800;

// The last status reply. The task writes it while the front end reads it from its own
// timers and workers, so it is handed over as a copy under a lock.
class LatestStatus {
public:
    LatestStatus() = default;
    LatestStatus(const LatestStatus& other) : status_(other.get()) {}
    LatestStatus& operator=(const LatestStatus& other) {
        set(other.get());
        return *this;
    }

    ModuleStatus get() const {
        std::lock_guard lock(mutex_);
        return status_;
    }
    void set(const ModuleStatus& status) {
        std::lock_guard lock(mutex_);
        status_ = status;
    }

private:
    mutable std::mutex mutex_;
    ModuleStatus status_;
};

// Written by the task during an exchange; read by the front end inside the task's UI calls
// or after the command is done. The status and the voice uploads are handed over under
// their locks.
struct LinkData {
    ModuleIdentity identity;
    // The module the session identified first; a write goes to no other. Empty until then,
    // and from a change of the ID by the user until the next identification.
    std::string sessionModuleId;
    LatestStatus status;
    std::string netMonitorText;  // cleaned text of the last status, or the last test report
    // The module's settings read for comparing, kept apart from the window's image.
    SettingsImage::Bytes comparedImage{};

    std::vector<std::uint8_t> events = std::vector<std::uint8_t>(kEventSlots * kEventRecordSize);
    std::int32_t eventCount = 0;
    std::vector<std::uint8_t> logs = std::vector<std::uint8_t>(kLogSlots * kLogRecordSize);
    std::int32_t logCount = 0;

    std::vector<NumberListEntry> numberEntries = std::vector<NumberListEntry>(kNumberListCapacity);
    std::int32_t numberCount = 0;
    // Lives in user 1's phone field; the front end copies it in and out of the store.
    std::array<std::uint8_t, kServiceNumberField> serviceNumber{};

    // Voice files whose uploads are queued (the command's parameter is the slot).
    VoiceUploads voiceUploads;
};

}  // namespace nerim
