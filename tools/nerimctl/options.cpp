#include "options.h"

#include <charconv>

#include "command_line.h"

namespace nerim::ctl {
namespace {

constexpr int kHighestOperatorPort = 65533;  // the registry port is two above it

std::optional<BridgeAddress> bridgeAddress(const std::string& text) {
    const auto colon = text.rfind(':');
    BridgeAddress address{text.substr(0, colon), std::nullopt};
    if (colon == std::string::npos) {
        return address;
    }
    int port = 0;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data() + colon + 1, end, port);
    if (ec != std::errc() || at != end || port < 1 || port > kHighestOperatorPort) {
        return std::nullopt;
    }
    address.operatorPort = port;
    return address;
}

}  // namespace

void BridgeAddress::applyTo(RemoteConfig& config) const {
    config.bridgeHost = host;
    if (operatorPort) {
        config.operatorPort = *operatorPort;
        config.registryPort = *operatorPort + 2;
    }
}

cli::Option addModelOption(cli::Command command, std::optional<DeviceModel>& model,
                           const std::string& description) {
    return command
        .option<std::string>(
            "--model",
            [&model](const std::string& name) {
                DeviceModel parsed = DeviceModel::Nerim;
                parseModelName(name, parsed);
                model = parsed;
            },
            description)
        .typeName("nerim|quadrim")
        .expect("nerim or quadrim", [](const std::string& name) {
            DeviceModel parsed = DeviceModel::Nerim;
            return parseModelName(name, parsed);
        });
}

cli::Option addBridgeOption(cli::Command command, std::optional<BridgeAddress>& bridge,
                            const std::string& description) {
    return command
        .option<std::string>(
            "--bridge", [&bridge](const std::string& text) { bridge = bridgeAddress(text); },
            description)
        .typeName("HOST[:PORT]")
        .expect("HOST or HOST:PORT with a port from 1 to 65533",
                [](const std::string& text) { return bridgeAddress(text).has_value(); });
}

void LinkOptions::addTo(cli::Command command) {
    const std::string group = "Link to the module";
    command.option("--port", port, "the module's serial device (default: discovered)")
        .typeName("DEV")
        .group(group);
    cli::Option viaBridge =
        addBridgeOption(command, bridge, "reach the module through the relay service").group(group);
    cli::Option moduleId = command.option("--id", id, "the module ID, with --bridge")
                               .typeName("ID")
                               .expect("the 16-character module ID",
                                       [](const std::string& text) { return text.size() == 16; })
                               .group(group);
    cli::Option transmissionKey =
        command.option("--key", key, "the module's transmission key, with --bridge")
            .typeName("KEY")
            .expect("a transmission key", [](const std::string& text) { return !text.empty(); })
            .group(group);
    viaBridge.needs(moduleId).needs(transmissionKey);
    command.option("--listen", listen, "wait for the module's direct connection on PORT")
        .typeName("PORT")
        .range(1, kHighestOperatorPort)
        .excludes(viaBridge)
        .group(group);
}

std::function<VerbRun(cli::Command)> withArgument(const std::string& name,
                                                  int (*body)(Invocation&, const std::string&)) {
    return [=](cli::Command command) -> VerbRun {
        const cli::Option argument = command.value(name).required();
        return [body, argument](Invocation& inv) { return body(inv, argument.text()); };
    };
}

}  // namespace nerim::ctl
