// Where the relay service and the direct server are, and the proof constant shared with the
// relay service and the modules: [Remote] of the app settings, with built-in defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/app_settings.h"

namespace nerim {

struct RemoteConfig {
    std::string bridgeHost;
    int operatorPort = 8080;
    int registryPort = 8082;
    int directPort = 8085;
    // The address of this computer the direct server listens on; empty: every interface, as
    // modules connect from the network.
    std::string directBind;
    // The PC listens on directPort for modules; off unless the user switches it on.
    bool directServer = false;
    // Seconds the module gets to act on the wake-up SMS before the first pairing attempt.
    int smsWaitSeconds = 19;
    // Mixed into every handshake; never printed or logged.
    std::uint64_t proofConstant = 0;
};

RemoteConfig builtInRemoteConfig();
// [Remote] BridgeHost, BridgeProofConstant (16 hex digits), OperatorPort, RegistryPort,
// DirectPort, DirectBind (an address; empty: all), DirectServer (0/1), SmsWaitSeconds (0..600);
// nullopt and a reason naming the key when a value is malformed, in English in error and for
// the UI text table in fault.
std::optional<RemoteConfig> remoteConfigFrom(const AppSettings& settings, std::string* error,
                                             TextFault* fault = nullptr);
// Keeps the direct server's switch in [Remote] DirectServer.
void setDirectServerSetting(AppSettings& settings, bool on);

}  // namespace nerim
