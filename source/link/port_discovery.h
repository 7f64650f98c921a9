// Finding the module's serial device: the first tty driven by cdc_acm, by sorted name, or
// the device named by NERIM_PORT or the app settings' Port key.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "link_state.h"

namespace nerim {

// The device path, or nullopt. With an override, the override when it exists.
std::optional<std::string> discoverModulePort(
    const std::string& overridePort, const std::filesystem::path& ttyClass = "/sys/class/tty");

// NERIM_PORT when set, else fallback (the app settings' Port key).
std::string portOverride(const std::string& fallback = {});

// The port-check timer of a front end without an event loop: every second while on it runs
// discovery and keeps portPresent and the port name up to date.
class PortMonitor {
public:
    PortMonitor(LinkState& state, std::function<std::optional<std::string>()> discover,
                std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    ~PortMonitor();

    void setEnabled(bool on);
    // Runs discovery once now.
    void check();
    std::string portName() const;

private:
    void loop(const std::stop_token& stop);

    LinkState& state_;
    std::function<std::optional<std::string>()> discover_;
    std::chrono::milliseconds period_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool enabled_ = false;
    std::string portName_;
    std::jthread thread_;
};

}  // namespace nerim
