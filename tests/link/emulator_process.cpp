/*
 * Runs the program with "module" before the caller's arguments and waits up to five seconds for
 * its first line; without one the path stays empty and running() is false.
 */
#include "emulator_process.h"

#include <chrono>

namespace nerim::test {

EmulatorProcess::EmulatorProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program, "module"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (process_.start(argv, {.errors = ErrorsTo::Inherit})) {
        devicePath_ = process_.readLine(std::chrono::seconds(5)).value_or("");
    }
}

int EmulatorProcess::stop() {
    return process_.stop(std::chrono::seconds(10)).code;
}

}  // namespace nerim::test
