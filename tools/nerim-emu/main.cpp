// nerim-emu: a module on a pseudo-terminal, the relay service and the bootloader.
#include <initializer_list>
#include <iostream>

#include "boot.h"
#include "bridge.h"
#include "module.h"
#include "stand_in.h"

namespace nerim::emu {
namespace {

// One line per stand-in, each defined in its own file.
constexpr StandIn kStandIns[] = {
    {"boot", "a module's bootloader on a UNIX socket (--socket PATH)", runBoot},
    {"bridge", "the relay service on loopback: operator, module and registry ports", runBridge},
    {"module", "a Nerim or Quadrim module on a pseudo-terminal", runModule},
};

void printUsage(std::ostream& out) {
    out << "Usage: nerim-emu STAND-IN [OPTIONS]   ('nerim-emu STAND-IN --help' for its "
           "options)\n\n";
    for (const StandIn& s : kStandIns) {
        out << "  " << s.name << "\t" << s.summary << '\n';
    }
}

}  // namespace
}  // namespace nerim::emu

int main(int argc, char** argv) {
    using namespace nerim::emu;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        printUsage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? 2 : 0;
    }
    for (const StandIn& s : kStandIns) {
        if (args[0] == s.name) {
            return s.run(std::vector<std::string>(args.begin() + 1, args.end()));
        }
    }
    std::cerr << "nerim-emu: unknown stand-in '" << args[0] << "'\n";
    printUsage(std::cerr);
    return 2;
}
