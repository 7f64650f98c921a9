// The state of one of the four timer schedules at a moment, from the TIMR section's bytes:
// the simulator's flags tk1..tk4. Kept apart because the schedules' and the logic
// language's timer types share a name.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>

namespace nerim::app {

// schedule 1..4; false for any other number or a section of the wrong size.
bool scheduleOn(std::span<const std::uint8_t> timrSection, int schedule, const std::tm& when);

}  // namespace nerim::app
