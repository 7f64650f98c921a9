// nerim-emu module: a Nerim or Quadrim module on a pseudo-terminal, answering every command
// of the module protocol with plausible, changing state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/crc16.h"
#include "module.h"
#include "module_remote.h"
#include "module_state.h"
#include "module_wire.h"

namespace nerim::emu {
namespace {

constexpr const char* kUsage =
    "Usage: nerim-emu module [OPTIONS]\n"
    "A module on a pseudo-terminal. The first line on stdout is the device path.\n\n"
    "  --model nerim|quadrim   the module model (default nerim)\n"
    "  --id TEXT               the 16-character module ID\n"
    "  --firmware V            firmware version, e.g. 2.3 (default 2.3)\n"
    "  --layout N              settings layout version (default 14)\n"
    "  --password P            communication password (default: the program's default)\n"
    "  --events N              records in the event memory (default 30)\n"
    "  --logs N                records in the measurement log (Quadrim, default 0)\n"
    "  --numbers N             entries in the number list (Quadrim, default 3)\n"
    "  --pace BAUD             send and take bytes no faster than a line of BAUD\n"
    "  --link PATH             keep a symbolic link to the device at PATH\n"
    "  --dump-dir DIR          write received images, voice slots, number lists and the\n"
    "                          codes of the commands received (commands.log) to DIR\n"
    "  --fault F               silence | nak:N | badcrc:N | drop:N | wrongpass\n"
    "  --tcp HOST:PORT         connect to the program's direct server instead of a pty\n"
    "  --bridge HOST:PORT      wait at the relay stand-in's module port (relay frames)\n"
    "  --key KEY               the transmission key of the relay frames\n"
    "  --proof HEX16, --fixed-iv HEX16   the shared handshake constant and frame IV\n"
    "  --forge-answer          answer the direct handshake with 16 zero bytes\n";

bool parseFault(const std::string& text, Faults& faults) {
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    int n = 0;
    if (colon != std::string::npos) {
        try {
            n = std::stoi(text.substr(colon + 1));
        } catch (...) {
            return false;
        }
        if (n < 1) {
            return false;
        }
    }
    if (name == "silence" && colon == std::string::npos) {
        faults.silence = true;
    } else if (name == "wrongpass" && colon == std::string::npos) {
        faults.wrongPassword = true;
    } else if (name == "nak" && n > 0) {
        faults.nakBlock = n;
    } else if (name == "badcrc" && n > 0) {
        faults.badCrcBlock = n;
    } else if (name == "drop" && n > 0) {
        faults.dropBlock = n;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int runModule(const std::vector<std::string>& args) {
    ModuleConfig config;
    Faults faults;
    int pace = 0;
    std::string linkPath;
    RemoteModuleOptions remote{{}, {}, {}, kDefaultProofConstant, kDefaultFixedIv};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (std::string error; parseRemoteModuleOption(args, i, remote, error)) {
            if (!error.empty()) {
                std::cerr << "nerim-emu module: " << error << "\n";
                return 2;
            }
            continue;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "nerim-emu module: unknown option or missing value: " << a << "\n"
                      << kUsage;
            return 2;
        }
        const std::string& v = args[++i];
        try {
            if (a == "--model" && (v == "nerim" || v == "quadrim")) {
                config.quadrim = v == "quadrim";
            } else if (a == "--id") {
                config.moduleId = v.substr(0, 16);
            } else if (a == "--firmware") {
                config.firmware = static_cast<int>(std::lround(std::stod(v) * 10));
            } else if (a == "--layout") {
                config.layout = std::stoi(v);
            } else if (a == "--password") {
                config.password = v.substr(0, 6);
            } else if (a == "--events") {
                config.events = std::stoi(v);
            } else if (a == "--logs") {
                config.logs = std::stoi(v);
            } else if (a == "--numbers") {
                config.numbers = std::stoi(v);
            } else if (a == "--pace") {
                pace = std::stoi(v);
            } else if (a == "--link") {
                linkPath = v;
            } else if (a == "--dump-dir") {
                config.dumpDir = v;
            } else if (a == "--fault" && parseFault(v, faults)) {
            } else {
                throw std::invalid_argument(a);
            }
        } catch (const std::exception&) {
            std::cerr << "nerim-emu module: bad value '" << v << "' for " << a << "\n";
            return 2;
        }
    }
    if (config.events < 0 || config.logs < 0 || config.numbers < 0 || config.numbers > 999 ||
        pace < 0) {
        std::cerr << "nerim-emu module: counts and the pace must not be negative (numbers at "
                     "most 999)\n";
        return 2;
    }
    config.wrongPassword = faults.wrongPassword;

    installStopHandler();
    if (!remote.tcp.empty() || !remote.bridge.empty()) {
        return runRemoteModule(config, faults, remote);
    }
    PtyLine line(pace, linkPath);
    if (!line.open()) {
        std::cerr << "nerim-emu module: cannot open a pseudo-terminal: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::cout << line.devicePath() << std::endl;
    ModuleBlocks blocks(line, faults);
    ModuleState module(config, blocks);
    while (!stopRequested()) {
        if (faults.silence) {
            line.readByte(std::chrono::milliseconds(200));
            continue;
        }
        if (const auto request = blocks.receiveRequest()) {
            module.handle(*request);
        }
        if (blocks.dropped()) {
            // Unplugged in the middle of a transfer; back after a while as a new device.
            line.unplug();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (!line.open()) {
                std::cerr << "nerim-emu module: cannot plug in again\n";
                return 1;
            }
            std::cout << "replugged " << line.devicePath() << std::endl;
            blocks.clearDropped();
        }
    }
    return 0;
}

}  // namespace nerim::emu
