/*
 * Steps the timer blocks as small state machines whose whole memory is the VirtualTimer passed in.
 * A block call starts the timer, the ticker counts it down through tickTimer, and a later call
 * sees elapsed and moves on, so results change only when the script calls the block again. tonr
 * leaves the countdown alone and compares seconds of the day instead. Nothing here locks, so the
 * caller must keep calls and ticks on the same timer apart.
 */
#include "timer_blocks.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nerim {

namespace {

void start(VirtualTimer& k, std::int32_t t) {
    // Ten ticks make a second, so t = 2 gives 20. The product is formed in 64 bits and clamped,
    // because a large t would overflow 32 bits.
    const std::int64_t ticks = std::int64_t{t} * 10;
    k.countdown = static_cast<std::int32_t>(std::clamp<std::int64_t>(ticks, INT32_MIN, INT32_MAX));
    // Clearing elapsed matters when a timer is reused: a flag left from the previous period would
    // end the new one at once.
    k.elapsed = false;
    k.running = true;
}

void stop(VirtualTimer& k) {
    k.running = false;
}

}  // namespace

std::optional<TimerBlockKind> timerBlockByName(std::string_view lowerName) {
    static constexpr std::array<std::pair<std::string_view, TimerBlockKind>, 6> kNames = {{
        {"tond", TimerBlockKind::Tond},
        {"tofd", TimerBlockKind::Tofd},
        {"pons", TimerBlockKind::Pons},
        {"blnk", TimerBlockKind::Blnk},
        {"mtod", TimerBlockKind::Mtod},
        {"tonr", TimerBlockKind::Tonr},
    }};
    for (const auto& [name, kind] : kNames) {
        if (name == lowerName) {
            return kind;
        }
    }
    return std::nullopt;
}

int stepTimerBlock(TimerBlockKind kind, VirtualTimer& timer, std::int32_t T, std::int32_t R,
                   std::int32_t t, std::int32_t s) {
    // T and R count as 0 or 1 only when they are exactly 0 or 1.
    const bool T1 = T == 1;
    // Any other value matches neither test: with T = 2 an idle tond does not start, and one that
    // is already on stays on.
    const bool T0 = T == 0;
    const bool R1 = R == 1;
    const bool R0 = R == 0;
    // The state belongs to the timer, not to the kind. If blnk leaves a timer in state 2 and tond
    // is then called on it, tond has no such state and returns 0 without changing it.
    int& state = timer.blockState;
    switch (kind) {
        // On-delay: 0 is idle, 1 is counting, 3 is on. T must stay 1 for the whole delay; if it
        // drops or R comes, the next start counts from the beginning.
        case TimerBlockKind::Tond:
            switch (state) {
                case 0:
                    if (T1 && R0) {
                        start(timer, t);
                        state = 1;
                    }
                    return 0;
                case 1:
                    if (T0 || R1) {
                        stop(timer);
                        state = 0;
                        return 0;
                    }
                    if (T1 && timer.elapsed) {
                        state = 3;
                        return 1;
                    }
                    return 0;
                case 3:
                    if (T0 || R1) {
                        state = 0;
                        return 0;
                    }
                    return 1;
                default:
                    return 0;
            }
        case TimerBlockKind::Tofd:
            switch (state) {
                case 0:
                    if (T0 && R0) {
                        start(timer, t);
                        state = 1;
                        return 1;
                    }
                    return (!R1 && T1) ? 1 : 0;
                case 1:
                    if (R1) {
                        stop(timer);
                        state = 0;
                        return 0;
                    }
                    if (T1) {
                        stop(timer);
                        state = 0;
                        return 1;
                    }
                    if (T0 && timer.elapsed) {
                        state = 3;
                    }
                    return 0;
                case 3:
                    if (T1 && R0) {
                        state = 0;
                        return 1;
                    }
                    return 0;
                default:
                    return 0;
            }
        // Pulse: the result is 1 from the starting call until a call finds the time elapsed, even
        // if T drops meanwhile.
        case TimerBlockKind::Pons:
            switch (state) {
                case 0:
                    if (T1 && R0) {
                        start(timer, t);
                        state = 1;
                        return 1;
                    }
                    return 0;
                case 1:
                    if (R1) {
                        stop(timer);
                        state = 0;
                        return 0;
                    }
                    if (!timer.elapsed) {
                        return 1;
                    }
                    state = 3;
                    return 0;
                case 3:
                    // A new pulse needs T to return to 0 first, so a trigger held at 1 gives just
                    // one.
                    if (T0) {
                        state = 0;
                    }
                    return 0;
                default:
                    return 0;
            }
        case TimerBlockKind::Blnk:
            // Checked ahead of the states, so losing T or a reset ends either phase. The timer
            // need not be stopped, since the next start reloads it.
            if (R1 || T0) {
                state = 0;
                return 0;
            }
            switch (state) {
                case 0:
                    if (T1 && R0) {
                        start(timer, t);
                        state = 1;
                    }
                    return 0;
                case 1:
                    if (!timer.elapsed) {
                        return 0;
                    }
                    // The off phase comes first: with t = 2 the result is 0 for about two seconds,
                    // then 1 for as long, and so on. Each phase is timed from the call that
                    // noticed the end of the last one.
                    start(timer, t);
                    state = 2;
                    return 1;
                case 2:
                    if (!timer.elapsed) {
                        return 1;
                    }
                    start(timer, t);
                    state = 1;
                    return 0;
                default:
                    return 0;
            }
        // On-delay with memory: T only has to be 1 at the start, and neither the countdown nor the
        // final 1 depends on it afterwards. Only R = 1 brings the block back to idle.
        case TimerBlockKind::Mtod:
            switch (state) {
                case 0:
                    if (T1 && R0) {
                        start(timer, t);
                        state = 1;
                    }
                    return 0;
                case 1:
                    if (R1) {
                        stop(timer);
                        state = 0;
                        return 0;
                    }
                    if (!timer.elapsed) {
                        return 0;
                    }
                    state = 3;
                    return 1;
                case 3:
                    if (R1) {
                        state = 0;
                        return 0;
                    }
                    return 1;
                default:
                    return 0;
            }
        case TimerBlockKind::Tonr: {
            // Seconds since the start; a period that runs past midnight keeps counting.
            std::int64_t since = std::int64_t{s} - timer.startSecond;
            // Started at 86390 and called at 5, the difference is -86385, which becomes 15
            // seconds.
            if (since < 0) {
                since += 86400;
            }
            switch (state) {
                case 0:
                    if (T1 && R0) {
                        timer.startSecond = s;
                        state = 1;
                    }
                    return 0;
                case 1:
                    if (R1) {
                        state = 0;
                        return 0;
                    }
                    // Here t is compared in seconds, not ticks. T must still be 1 when the time is
                    // reached; a drop to 0 before that abandons the period, but once on, the
                    // result holds until R = 1.
                    if (T1 && since >= t) {
                        state = 3;
                        return 1;
                    }
                    if (T0) {
                        state = 0;
                    }
                    return 0;
                case 3:
                    if (R1) {
                        state = 0;
                        return 0;
                    }
                    return 1;
                default:
                    return 0;
            }
        }
    }
    return 0;
}

// Elapsing takes one tick beyond the countdown: t = 1 loads 10, ten ticks bring it to 0 and the
// eleventh sets elapsed. A zero or negative countdown elapses on the first tick. After that,
// further ticks change nothing until the timer is started again.
void tickTimer(VirtualTimer& timer) {
    if (timer.running && !timer.elapsed) {
        if (timer.countdown > 0) {
            --timer.countdown;
        } else {
            timer.elapsed = true;
        }
    }
}

}  // namespace nerim
