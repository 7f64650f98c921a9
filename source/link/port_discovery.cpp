/*
 * Finds the serial device a module is attached to and watches in a background thread for its
 * coming and going. The search follows driver links under the tty class directory, unless a port
 * is named outright. PortMonitor repeats its discovery function once per period while enabled, and
 * publishes the name under its mutex and the presence in LinkState.
 */
#include "port_discovery.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace nerim {

std::optional<std::string> discoverModulePort(const std::string& overridePort,
                                              const std::filesystem::path& ttyClass) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!overridePort.empty()) {
        // A named port that does not exist gives nullopt; the search is not tried in its place.
        if (fs::exists(overridePort, ec)) {
            return overridePort;
        }
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(ttyClass, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path driver = it->path() / "device" / "driver";
        const fs::path target = fs::read_symlink(driver, ec);
        if (!ec && target.filename() == "cdc_acm") {
            names.push_back(it->path().filename().string());
        }
        // An entry without a driver link sets the error, which would otherwise end the loop at its
        // condition.
        ec.clear();
    }
    if (names.empty()) {
        return std::nullopt;
    }
    // Makes the choice independent of directory order; it compares text, so ttyACM10 comes before
    // ttyACM2.
    std::sort(names.begin(), names.end());
    return "/dev/" + names.front();
}

std::string portOverride(const std::string& fallback) {
    const char* env = std::getenv("NERIM_PORT");
    // An empty variable counts as unset.
    if (env && *env) {
        return env;
    }
    return fallback;
}

PortMonitor::PortMonitor(LinkState& state, std::function<std::optional<std::string>()> discover,
                         std::chrono::milliseconds period)
    : state_(state), discover_(std::move(discover)), period_(period) {
    thread_ = std::jthread([this](const std::stop_token& stop) { loop(stop); });
}

PortMonitor::~PortMonitor() {
    thread_.request_stop();
    wake_.notify_all();
}

void PortMonitor::setEnabled(bool on) {
    {
        std::lock_guard lock(mutex_);
        enabled_ = on;
    }
    wake_.notify_all();
}

void PortMonitor::check() {
    // Runs before the lock is taken, so portName() does not wait for a slow search.
    const auto found = discover_();
    std::lock_guard lock(mutex_);
    portName_ = found.value_or(std::string());
    state_.portPresent = found.has_value();
}

std::string PortMonitor::portName() const {
    std::lock_guard lock(mutex_);
    return portName_;
}

void PortMonitor::loop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        bool on = false;
        {
            std::unique_lock lock(mutex_);
            // The predicate stays false, so only the period's end or a stop ends the wait; a
            // change by setEnabled takes effect when the current period is over.
            wake_.wait_for(lock, stop, period_, [] { return false; });
            on = enabled_;
        }
        if (on && !stop.stop_requested()) {
            check();
        }
    }
}

}  // namespace nerim
