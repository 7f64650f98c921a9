// Test doubles for remote access: a host that records what the session switched, a clock
// whose sleeps wait until the test lets time pass, and a relay service that never finishes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "remote/remote_host.h"
#include "remote/tcp_socket.h"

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

// A relay service on loopback that takes a handshake (the `before` bytes, then the 16 of the
// answer) and then drips its status line one byte every `gap`, never ending it.
class DrippingRelay {
public:
    DrippingRelay(std::size_t before, std::chrono::milliseconds gap) {
        listener_.listen("127.0.0.1", 0);
        thread_ = std::thread([this, before, gap] {
            TcpSocket s(listener_.accept(5000));
            std::vector<std::uint8_t> head(before), answer(16);
            const std::uint8_t challenge[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            if (!s.readExact(head, 5000) || !s.write(challenge) || !s.readExact(answer, 5000)) {
                return;
            }
            proofReceived = true;
            while (!ended_ && s.write(std::string_view("O"))) {
                std::this_thread::sleep_for(gap);
            }
        });
    }
    ~DrippingRelay() {
        ended_ = true;
        listener_.close();
        thread_.join();
    }
    int port() const { return listener_.port(); }

    std::atomic<bool> proofReceived{false};

private:
    TcpListener listener_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace nerim::test
