// One stand-in of nerim-emu ("module", "bridge", "boot"): its options declared on its own
// command, and what runs once they are parsed.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "bridge_net.h"
#include "command_line.h"

namespace nerim::emu {

// Runs the stand-in until it is stopped; the exit code.
using StandInRun = std::function<int()>;

struct StandIn {
    std::string_view name;
    std::string_view summary;
    StandInRun (*define)(cli::Command command);
};

// An option of 16 hexadecimal digits, such as the handshake constant.
inline cli::Option addHex64Option(cli::Command command, const std::string& name,
                                  std::function<void(std::uint64_t)> set,
                                  const std::string& description) {
    return command
        .option<std::string>(
            name, [set](const std::string& text) { set(*parseHex64(text)); }, description)
        .typeName("HEX16")
        .expect("16 hexadecimal digits",
                [](const std::string& text) { return parseHex64(text).has_value(); });
}

// HOST:PORT.
inline bool isHostPort(const std::string& text) {
    std::string host;
    int port = 0;
    return splitHostPort(text, host, port);
}

}  // namespace nerim::emu
