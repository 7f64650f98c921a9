// The six timer blocks of the logic language (tond, tofd, pons, blnk, mtod, tonr): state
// machines over a VirtualTimer that a 100 ms ticker counts down.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nerim {

struct VirtualTimer {
    int blockState = 0;  // 0..15
    bool running = false;
    bool elapsed = false;
    std::int32_t countdown = 0;    // 100 ms ticks left
    std::int32_t startSecond = 0;  // second of the day, for tonr
    bool operator==(const VirtualTimer&) const = default;
};

enum class TimerBlockKind : std::uint8_t { Tond, Tofd, Pons, Blnk, Mtod, Tonr };
std::optional<TimerBlockKind> timerBlockByName(std::string_view lowerName);

// One call of a timer block with trigger T, reset R and time t in seconds; s is the second
// of the day (tonr only). Returns the block's result, 0 or 1.
int stepTimerBlock(TimerBlockKind kind, VirtualTimer& timer, std::int32_t T, std::int32_t R,
                   std::int32_t t, std::int32_t s);

// One 100 ms tick: a running timer counts down, then elapses.
void tickTimer(VirtualTimer& timer);

}  // namespace nerim
