// The one source of time for protocol code: the steady clock in the programs, a virtual
// clock in tests so that time-outs of seconds run in microseconds.
#pragma once

#include <atomic>
#include <chrono>

namespace nerim {

class Clock {
public:
    using Duration = std::chrono::microseconds;
    virtual ~Clock() = default;
    // Time since an arbitrary fixed start.
    virtual Duration now() const = 0;
    virtual void sleepFor(Duration d) = 0;

    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now()).count();
    }
    void sleepMs(std::int64_t ms) { sleepFor(std::chrono::milliseconds(ms)); }
};

class SteadyClock final : public Clock {
public:
    Duration now() const override;
    void sleepFor(Duration d) override;
};

// Sleeping advances the time at once. Thread-safe; shared by every thread of a test.
class VirtualClock final : public Clock {
public:
    Duration now() const override { return Duration(micros_.load()); }
    void sleepFor(Duration d) override;
    void advance(Duration d) { micros_ += d.count(); }

private:
    std::atomic<std::int64_t> micros_{0};
};

// The process-wide steady clock.
Clock& steadyClock();

}  // namespace nerim
