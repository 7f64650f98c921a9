/*
 * Launches the nerim-emu program from the build's binary directory and reads its output under a
 * time limit. Each line read is consumed, so bridgePorts must be called before waitFor has taken
 * the line with the ports.
 */
#include "stand_in_process.h"

#include <cstdio>

namespace nerim::test {

StandInProcess::StandInProcess(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(NERIM_BIN_DIR) + "/nerim-emu");
    process_.start(args, {.errors = ErrorsTo::Inherit});
}

bool StandInProcess::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Only the time left is given to each read, so a stream of other lines cannot extend the
        // total wait.
        const auto line = nextLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
        if (!line) {
            return false;
        }
        if (line->find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

BridgePorts bridgePorts(StandInProcess& bridge, std::chrono::milliseconds timeout) {
    BridgePorts p;
    if (const auto line = bridge.nextLine(timeout)) {
        if (std::sscanf(line->c_str(), "operator %d module %d registry %d", &p.operatorPort,
                        &p.modulePort, &p.registryPort) != 3) {
            // A partial match may already have filled one or two ports; the reset makes the result
            // all or nothing.
            p = {};
        }
    }
    return p;
}

}  // namespace nerim::test
