// Options that several verbs take, declared on a verb's command line.
#pragma once

#include <optional>
#include <ostream>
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

// A password or key. On the command line every user of the machine can read it in the
// process list, so it may come from a file ("-": standard input), an environment variable or
// a prompt without echo instead.
struct SecretOption {
    std::optional<std::string> text;
    std::optional<std::string> file;
    const char* env = nullptr;

    // Declares --NAME and --NAME-file (in the help's group when one is named), the
    // environment variable being `variable`; returns the first.
    cli::Option addTo(cli::Command command, const std::string& name, const std::string& typeName,
                      const char* variable, const std::string& what, const std::string& group = "");
    // From the first source that holds it: --NAME, --NAME-file, the environment variable,
    // then (with ask, when standard input is a terminal) a prompt. Nullopt when none does,
    // or when a source cannot be read: then failed is set and err names the file.
    std::optional<std::string> resolve(const std::string& what, bool ask, std::ostream& err,
                                       bool& failed) const;
};

// How a module verb reaches the module: its serial port, or a remote link through the relay
// service (--bridge with --id and --key) or from the module of --id to a listening port.
struct LinkOptions {
    std::optional<std::string> port;
    std::optional<BridgeAddress> bridge;
    std::string id, key;
    SecretOption keySource;
    std::optional<int> listen;
    std::string bind;  // the listening address; empty: every interface

    void addTo(cli::Command command);
    // Fills key from its sources when the link goes through the relay service; false, with
    // the reason on err, when there is none.
    bool settleKey(std::ostream& err);
};

// A verb whose one argument, a file mostly, is all it takes.
std::function<VerbRun(cli::Command)> withArgument(const std::string& name,
                                                  int (*body)(Invocation&, const std::string&));

}  // namespace nerim::ctl
