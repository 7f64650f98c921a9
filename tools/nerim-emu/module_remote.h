// A module reached over TCP: connected to the program's direct server (--tcp), or waiting at
// the relay stand-in (--bridge) where its messages travel in scrambled relay frames.
#pragma once

#include <cstdint>
#include <string>

#include "bridge_net.h"
#include "module_state.h"
#include "module_wire.h"
#include "stand_in.h"

namespace nerim::emu {

struct RemoteModuleOptions {
    std::string tcp;     // HOST:PORT of the direct server
    std::string bridge;  // HOST:PORT of the relay stand-in's module port
    std::string key;     // the TransmissionKey (relay frames)
    std::uint64_t proofConstant;
    std::array<std::uint8_t, 8> fixedIv;
    bool forgeAnswer = false;  // answer the direct handshake with 16 zero bytes
};

// --tcp, --bridge, --key, --proof, --fixed-iv and --forge-answer.
void addRemoteModuleOptions(cli::Command command, RemoteModuleOptions& options);
// Runs until SIGTERM/SIGINT; the exit code.
int runRemoteModule(const ModuleConfig& config, const Faults& faults,
                    const RemoteModuleOptions& options);

}  // namespace nerim::emu
