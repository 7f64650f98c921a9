#include "options.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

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

// The first line of a file, or of standard input for "-", without its line end.
std::optional<std::string> firstLine(const std::string& name, std::string& why) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        file.open(name);
        if (!file) {
            why = name + ": " + std::strerror(errno);
            return std::nullopt;
        }
        in = &file;
    }
    std::string line;
    std::getline(*in, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        why = (name == "-" ? std::string("standard input") : name) + ": holds no line";
        return std::nullopt;
    }
    return line;
}

// Typed at the terminal without echo; the terminal is given back as it was.
std::optional<std::string> prompted(const std::string& what, std::ostream& err) {
    termios before{};
    if (::tcgetattr(STDIN_FILENO, &before) != 0) {
        return std::nullopt;
    }
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    err << what << ": " << std::flush;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    err << '\n';
    if (!got || line.empty()) {
        return std::nullopt;
    }
    return line;
}

}  // namespace

cli::Option SecretOption::addTo(cli::Command command, const std::string& name,
                                const std::string& typeName, const char* variable,
                                const std::string& what, const std::string& group) {
    env = variable;
    cli::Option inLine = command
                             .option("--" + name, text,
                                     what + "; shows in the process list to every user (--" + name +
                                         "-file or " + variable + " keep it out of there)")
                             .typeName(typeName);
    cli::Option fromFile =
        command
            .option("--" + name + "-file", file,
                    what + ", the first line of FILE (-: standard input, not echoed at a terminal)")
            .typeName("FILE")
            .excludes(inLine);
    if (!group.empty()) {
        inLine.group(group);
        fromFile.group(group);
    }
    return inLine;
}

std::optional<std::string> SecretOption::resolve(const std::string& what, bool ask,
                                                 std::ostream& err, bool& failed) const {
    failed = false;
    if (text) {
        return text;
    }
    if (file) {
        // Typed at a terminal, a secret read from standard input is not echoed.
        if (*file == "-" && ::isatty(STDIN_FILENO)) {
            if (auto typed = prompted(what, err)) {
                return typed;
            }
            err << "nerimctl: no " << what << " typed\n";
            failed = true;
            return std::nullopt;
        }
        std::string why;
        auto line = firstLine(*file, why);
        if (!line) {
            err << "nerimctl: " << why << '\n';
            failed = true;
        }
        return line;
    }
    if (const char* value = env ? std::getenv(env) : nullptr; value && *value) {
        return std::string(value);
    }
    if (ask && ::isatty(STDIN_FILENO)) {
        return prompted(what, err);
    }
    return std::nullopt;
}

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
    cli::Option moduleId =
        command.option("--id", id, "the module ID, with --bridge or --listen (no other is let in)")
            .typeName("ID")
            .expect("the 16-character module ID",
                    [](const std::string& text) { return text.size() == 16; })
            .group(group);
    keySource
        .addTo(command, "key", "KEY", "NERIM_KEY", "the module's transmission key, with --bridge",
               group)
        .expect("a transmission key", [](const std::string& text) { return !text.empty(); });
    viaBridge.needs(moduleId);
    cli::Option direct =
        command.option("--listen", listen, "wait for the module's direct connection on PORT")
            .typeName("PORT")
            .range(1, kHighestOperatorPort)
            .excludes(viaBridge)
            .needs(moduleId)
            .group(group);
    command
        .option("--bind", bind,
                "listen on this address of the computer only, with --listen (default: all)")
        .typeName("ADDR")
        .needs(direct)
        .group(group);
}

bool LinkOptions::settleKey(std::ostream& err) {
    if (!bridge) {
        return true;
    }
    bool failed = false;
    const auto found = keySource.resolve("transmission key", true, err, failed);
    if (!found) {
        if (!failed) {
            err << "nerimctl: --bridge needs the module's transmission key: --key-file FILE, "
                   "NERIM_KEY or --key\n";
        }
        return false;
    }
    key = *found;
    return true;
}

std::function<VerbRun(cli::Command)> withArgument(const std::string& name,
                                                  int (*body)(Invocation&, const std::string&)) {
    return [=](cli::Command command) -> VerbRun {
        const cli::Option argument = command.value(name).required();
        return [body, argument](Invocation& inv) { return body(inv, argument.text()); };
    };
}

}  // namespace nerim::ctl
