// The system-event notifications (EVNT: alarm, DC supply, AC supply, battery) and the
// failure list decoded from the failure bytes of every status reply.
#pragma once

#include "settings/fields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerim {

inline constexpr std::size_t kNotificationSize = 52;

enum class SystemEvent {
    AlarmStart,
    AlarmEnd,
    LowDcStart,
    LowDcEnd,
    AcLost,
    AcRestored,
    BatteryFailStart,
    BatteryFailEnd,
};
inline constexpr std::size_t kSystemEventCount = 8;

struct SystemEventSpec {
    SystemEvent event;
    std::string_view field;  // the record's field name
    std::size_t offset;      // of its notification block in EVNT
};

inline constexpr std::array<SystemEventSpec, kSystemEventCount> kSystemEvents = {{
    {SystemEvent::AlarmStart, "alarmStart", 0},
    {SystemEvent::AlarmEnd, "alarmEnd", 52},
    {SystemEvent::LowDcStart, "lowDcStart", 224},
    {SystemEvent::LowDcEnd, "lowDcEnd", 276},
    {SystemEvent::AcLost, "acLost", 336},
    {SystemEvent::AcRestored, "acRestored", 388},
    {SystemEvent::BatteryFailStart, "batteryFailStart", 448},
    {SystemEvent::BatteryFailEnd, "batteryFailEnd", 500},
}};

inline constexpr std::size_t kEvntAlarmAddLine = 104;

// The notification block of an event inside the EVNT section; the bytes around the blocks
// are not the program's and are carried as read.
std::span<std::uint8_t> eventNotification(std::span<std::uint8_t> evnt, SystemEvent event);
std::span<const std::uint8_t> eventNotification(std::span<const std::uint8_t> evnt,
                                                SystemEvent event);

bool alarmAddLine(std::span<const std::uint8_t> evnt);
void setAlarmAddLine(std::span<std::uint8_t> evnt, bool add);

// The title of the notification editor: IDS_709 followed by the caption of the button.
std::string notificationTitle(std::string_view buttonCaption);

// Bytes 3, 4 and 5 of the status reply.
struct FailureFlags {
    std::uint8_t f0 = 0, f1 = 0, f2 = 0;
};

// The active failures as IDS_ keys, in the order the online view lists them.
std::vector<std::string_view> decodeFailures(FailureFlags flags);

Layout evntSectionLayout();

}  // namespace nerim
