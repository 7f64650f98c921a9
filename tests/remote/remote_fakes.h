// Test doubles of the front end for remote access: a host that records what the session
// switched, and a clock whose sleeps wait until the test lets time pass.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "remote/remote_host.h"

namespace nerim::test {

class RecordingHost : public RemoteHost {
public:
    std::function<void()> onRun;
    std::function<void()> onStop;
    std::atomic<int> runs{0}, stops{0};
    std::atomic<bool> identified{false};
    std::atomic<bool> usbEnabled{true};
    std::atomic<bool> idleButton{true};
    std::atomic<bool> antennas{false};

    void runCommTask() override {
        ++runs;
        if (onRun) {
            onRun();
        }
    }
    void stopCommTask() override {
        ++stops;
        if (onStop) {
            onStop();
        }
    }
    bool moduleIdentified() override { return identified; }
    void setRemoteButton(RemoteButton b) override { idleButton = b == RemoteButton::Idle; }
    void setUsbConnectEnabled(bool on) override { usbEnabled = on; }
    void setModuleButtonsEnabled(bool) override {}
    void setAntennas(bool shown) override { antennas = shown; }
    void waitResponsive(int ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / 20));
    }
};

// Sleeping blocks until the test has advanced the time past the sleeper's deadline.
class GatedClock final : public Clock {
public:
    Duration now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleepFor(Duration d) override {
        std::unique_lock lock(mutex_);
        ++sleepers_;
        changed_.notify_all();
        const Duration until = now_ + d;
        changed_.wait(lock, [&] { return now_ >= until; });
        --sleepers_;
    }
    void advance(Duration d) {
        std::lock_guard lock(mutex_);
        now_ += d;
        changed_.notify_all();
    }
    // Waits (real time, bounded) until some thread sleeps.
    bool waitForSleeper(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return sleepers_ > 0; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Duration now_{0};
    int sleepers_ = 0;
};

}  // namespace nerim::test
