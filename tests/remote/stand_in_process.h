// A nerim-emu stand-in started with an argument vector; its output is read line by line so
// that a test can wait for what it reports. Ended with SIGTERM.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "os/process.h"

namespace nerim::test {

class StandInProcess {
public:
    explicit StandInProcess(std::vector<std::string> args);  // args after "nerim-emu"
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // The next line of its output within the time-out.
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout) {
        return process_.readLine(timeout);
    }
    // Reads lines until one contains text; false on time-out.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout);
    void stop() { process_.stop(std::chrono::seconds(10)); }

private:
    Process process_;
};

}  // namespace nerim::test
