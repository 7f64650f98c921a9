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

// The ports a relay stand-in names on its first line: "operator P module P+1 registry P+2".
struct BridgePorts {
    int operatorPort = 0, modulePort = 0, registryPort = 0;
};
// Zeros when the line does not come within the time-out or does not name them.
BridgePorts bridgePorts(StandInProcess& bridge, std::chrono::milliseconds timeout);

}  // namespace nerim::test
