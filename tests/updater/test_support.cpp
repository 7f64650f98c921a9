/*
 * Implements the helpers for the updater tests. Record and file helpers produce input, while
 * runProgram and BootEmulator start child processes through the shared process code. A failure to
 * start a child or make a folder throws, which ends the test at once instead of letting it go on
 * with a missing part.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace nerim::updater::test {

std::string binDir() {
    return NERIM_BIN_DIR;
}

// The count is stored in one byte, so data must not exceed 255 bytes. The checksum makes all bytes
// add up to 0 modulo 256: 02 00 00 04 1D 00 sums to 0x23 and gets 0xDD.
std::string hexRecord(std::uint8_t type, std::uint16_t address,
                      const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()),
                                    static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (auto b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    char digits[3];
    for (auto b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        line += digits;
    }
    return line;
}

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so the path is taken from this string after
    // the call.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/nerim-upd-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is flushed before
    // the function returns.
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A non-zero exit is returned, not thrown; up to 16 MiB (16 << 20) is asked to be kept as output.
ProgramResult runProgram(const std::vector<std::string>& argv, std::chrono::seconds timeout,
                         const std::vector<std::string>& extraEnv) {
    const ProcessResult run = runProcess(argv, timeout,
                                         {.errors = ErrorsTo::Capture,
                                          .environment = extraEnv,
                                          .searchPath = true,
                                          .keptOutput = 16 << 20});
    if (!run.started) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + run.startError);
    }
    return {run.finished ? run.exitStatus : -1, run.output, run.errors};
}

BootEmulator::BootEmulator(const std::string& socketPath, const std::vector<std::string>& options)
    : socketPath_(socketPath) {
    std::vector<std::string> argv{binDir() + "/nerim-emu", "boot", "--socket", socketPath};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!process_.start(argv, {.output = OutputTo::Null, .errors = ErrorsTo::Inherit})) {
        throw std::runtime_error("cannot start nerim-emu: " + process_.startError());
    }
    // Ready once the socket accepts a connection attempt's address.
    for (int i = 0; i < 500; ++i) {
        if (::access(socketPath.c_str(), F_OK) == 0) {
            // Bound; listening follows at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The destructor does not run when the constructor throws, so the child is ended here first.
    stop();
    throw std::runtime_error("nerim-emu boot did not create " + socketPath);
}

// Also called by the destructor, so it can run after an explicit stop; without a process it
// returns -1.
int BootEmulator::stop() {
    if (process_.pid() < 0) {
        return -1;
    }
    return process_.stop(std::chrono::seconds(5)).code;
}

BootEmulator::~BootEmulator() {
    stop();
}

}  // namespace nerim::updater::test
