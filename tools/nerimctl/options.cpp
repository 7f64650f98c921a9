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

CLI::Option* addModelOption(CLI::App& command, std::optional<DeviceModel>& model,
                            const std::string& description) {
    return command
        .add_option_function<std::string>(
            "--model",
            [&model](const std::string& name) {
                DeviceModel parsed = DeviceModel::Nerim;
                parseModelName(name, parsed);
                model = parsed;
            },
            description)
        ->type_name("nerim|quadrim")
        ->check(cli::expect("nerim or quadrim", [](const std::string& name) {
            DeviceModel parsed = DeviceModel::Nerim;
            return parseModelName(name, parsed);
        }));
}

CLI::Option* addBridgeOption(CLI::App& command, std::optional<BridgeAddress>& bridge,
                             const std::string& description) {
    return command
        .add_option_function<std::string>(
            "--bridge", [&bridge](const std::string& text) { bridge = bridgeAddress(text); },
            description)
        ->type_name("HOST[:PORT]")
        ->check(
            cli::expect("HOST or HOST:PORT with a port from 1 to 65533",
                        [](const std::string& text) { return bridgeAddress(text).has_value(); }));
}

void LinkOptions::addTo(CLI::App& command) {
    const std::string group = "Link to the module";
    command.add_option("--port", port, "the module's serial device (default: discovered)")
        ->type_name("DEV")
        ->group(group);
    CLI::Option* viaBridge =
        addBridgeOption(command, bridge, "reach the module through the relay service")
            ->group(group);
    CLI::Option* moduleId =
        command.add_option("--id", id, "the module ID, with --bridge")
            ->type_name("ID")
            ->check(cli::expect("the 16-character module ID",
                                [](const std::string& text) { return text.size() == 16; }))
            ->group(group);
    CLI::Option* transmissionKey =
        command.add_option("--key", key, "the module's transmission key, with --bridge")
            ->type_name("KEY")
            ->check(cli::expect("a transmission key",
                                [](const std::string& text) { return !text.empty(); }))
            ->group(group);
    viaBridge->needs(moduleId)->needs(transmissionKey);
    command.add_option("--listen", listen, "wait for the module's direct connection on PORT")
        ->type_name("PORT")
        ->check(CLI::Range(1, kHighestOperatorPort).description(""))
        ->excludes(viaBridge)
        ->group(group);
}

std::function<VerbRun(CLI::App&)> withArgument(const std::string& name,
                                               int (*body)(Invocation&, const std::string&)) {
    return [=](CLI::App& command) -> VerbRun {
        const CLI::Option* argument = command.add_option(name)->required();
        return [body, argument](Invocation& inv) { return body(inv, argument->as<std::string>()); };
    };
}

}  // namespace nerim::ctl
