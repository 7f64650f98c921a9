// nerim-emu: a module on a pseudo-terminal, the relay service and the bootloader.
#include <iostream>
#include <map>

#include "boot.h"
#include "bridge.h"
#include "command_line.h"
#include "module.h"
#include "stand_in.h"

namespace nerim::emu {
namespace {

// One line per stand-in, each defined in its own file.
constexpr StandIn kStandIns[] = {
    {"boot", "a module's bootloader on a UNIX socket (--socket PATH)", defineBoot},
    {"bridge", "the relay service on loopback: operator, module and registry ports", defineBridge},
    {"module", "a Nerim or Quadrim module on a pseudo-terminal", defineModule},
};

int run(int argc, char** argv) {
    cli::Program program(
        "nerim-emu",
        "Stand-ins for a module, the relay service and the bootloader. 'nerim-emu STAND-IN "
        "--help' describes the options of one.\nExit codes: 0 after a clean stop, 1 when the "
        "stand-in could not start, 2 usage.",
        "stand-in");
    std::map<cli::Command, StandInRun> runs;
    for (const StandIn& s : kStandIns) {
        const cli::Command command = program.addCommand(s.name, std::string(s.summary), "");
        runs.emplace(command, s.define(command));
    }
    if (const auto code = program.parse(argc, argv, std::cout, std::cerr)) {
        return *code;
    }
    // at() finds the entry because the loop above stored a function under every command it added.
    return runs.at(program.selected())();
}

}  // namespace
}  // namespace nerim::emu

int main(int argc, char** argv) {
    return nerim::emu::run(argc, argv);
}
