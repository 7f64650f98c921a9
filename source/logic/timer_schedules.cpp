/*
 * Evaluates one schedule of a raw TIMR section at a given local time, either directly or through a
 * function object that carries the section with it.
 */
#include "timer_schedules.h"

#include <cstring>
#include <vector>

#include "timers/timers.h"

namespace nerim {

bool timerScheduleOn(std::span<const std::uint8_t> timrSection, int schedule, const std::tm& when) {
    if (schedule < 1 || schedule > kTimerCount || timrSection.size() != sizeof(TimrRecord)) {
        return false;
    }
    TimrRecord record;
    std::memcpy(&record, timrSection.data(), sizeof record);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    const LocalMoment m{when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour,
                        when.tm_min,         when.tm_sec,     when.tm_wday};
    return evaluateTimer(record.timers[static_cast<std::size_t>(schedule - 1)], m) != 0;
}

std::function<bool(int schedule, const std::tm& when)> timerSchedules(
    std::span<const std::uint8_t> timrSection) {
    // The closure owns its bytes, so it outlives the caller's span.
    return
        [section = std::vector<std::uint8_t>(timrSection.begin(), timrSection.end())](
            int schedule, const std::tm& when) { return timerScheduleOn(section, schedule, when); };
}

}  // namespace nerim
