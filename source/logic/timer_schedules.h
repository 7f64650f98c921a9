// The simulator's flags tk1..tk4: the four timer schedules of a TIMR section evaluated at
// the simulated local time, as the module's logic sees them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>

namespace nerim {

// Schedule 1..4 at the moment; false for any other number or a section of the wrong size.
bool timerScheduleOn(std::span<const std::uint8_t> timrSection, int schedule, const std::tm& when);

// The simulator environment's schedule function over a copy of the section.
std::function<bool(int schedule, const std::tm& when)> timerSchedules(
    std::span<const std::uint8_t> timrSection);

}  // namespace nerim
