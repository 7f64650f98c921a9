// Starts `nerim-emu module` with an argument vector, reads the device path it prints, and
// ends it with SIGTERM. Shared by the integration tests and the benchmark.
#pragma once

#include <string>
#include <vector>

#include "os/process.h"

namespace nerim::test {

class EmulatorProcess {
public:
    // args follow "module"; the path comes from the first line of its output.
    EmulatorProcess(const std::string& program, const std::vector<std::string>& args);
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    bool running() const { return process_.running() && !devicePath_.empty(); }
    const std::string& devicePath() const { return devicePath_; }
    // SIGTERM and wait; the exit status (0 on a clean stop).
    int stop();

private:
    Process process_;
    std::string devicePath_;
};

}  // namespace nerim::test
