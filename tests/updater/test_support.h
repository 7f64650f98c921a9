// Helpers of the updater tests: Intel HEX lines, temporary folders, and child programs
// (nerim-emu boot, nerimctl, objcopy) started with an argument vector and bounded in time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "os/process.h"

namespace nerim::updater::test {

// ":LLAAAATT<data>CC" with a correct checksum.
std::string hexRecord(std::uint8_t type, std::uint16_t address,
                      const std::vector<std::uint8_t>& data);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

struct ProgramResult {
    int exitCode = -1;  // -1 when killed at the time-out
    std::string out;
    std::string err;
};

// Runs the program (found on PATH when it has no slash) to its end or the time-out.
ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::seconds timeout,
                         const std::vector<std::string>& extraEnv = {});

// nerim-emu boot on a socket in dir, until destroyed (SIGTERM, then waited for).
class BootEmulator {
public:
    BootEmulator(const std::string& socketPath, const std::vector<std::string>& options);
    ~BootEmulator();
    const std::string& socketPath() const { return socketPath_; }
    // Ends the emulator and waits for it (it writes its --dump then); returns its exit code.
    int stop();

private:
    std::string socketPath_;
    Process process_;
};

std::string binDir();

}  // namespace nerim::updater::test
