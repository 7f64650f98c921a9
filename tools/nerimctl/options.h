// Options that several verbs take, declared on a verb's command line.
#pragma once

#include <optional>
#include <string>

#include "command_line.h"
#include "remote/remote_settings.h"
#include "settings/device_model.h"
#include "verb.h"

namespace nerim::ctl {

// --model nerim|quadrim, in any case.
cli::Option addModelOption(cli::Command command, std::optional<DeviceModel>& model,
                           const std::string& description);

// The relay service as HOST[:PORT]; PORT is its operator port.
struct BridgeAddress {
    std::string host;
    std::optional<int> operatorPort;

    // The host, and the ports when given: the registry port is two above the operator port.
    void applyTo(RemoteConfig& config) const;
};
cli::Option addBridgeOption(cli::Command command, std::optional<BridgeAddress>& bridge,
                            const std::string& description);

// How a module verb reaches the module: its serial port, or a remote link through the relay
// service (--bridge with --id and --key) or from the module to a listening port.
struct LinkOptions {
    std::optional<std::string> port;
    std::optional<BridgeAddress> bridge;
    std::string id, key;
    std::optional<int> listen;

    void addTo(cli::Command command);
};

// A verb whose one argument, a file mostly, is all it takes.
std::function<VerbRun(cli::Command)> withArgument(const std::string& name,
                                                  int (*body)(Invocation&, const std::string&));

}  // namespace nerim::ctl
