#include "clock.h"

#include <thread>

namespace nerim {

Clock::Duration SteadyClock::now() const {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
}

void SteadyClock::sleepFor(Duration d) {
    std::this_thread::sleep_for(d);
}

void VirtualClock::sleepFor(Duration d) {
    micros_ += d.count();
    // Let threads that wait on each other make progress on a virtual time line.
    std::this_thread::yield();
}

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace nerim
