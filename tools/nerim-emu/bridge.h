// nerim-emu bridge: the relay service on loopback: operator, module and registry ports, a
// registry of module IDs, and the coupling of an operator with an online module.
#pragma once

#include "stand_in.h"

namespace nerim::emu {

StandInRun defineBridge(cli::Command command);

}  // namespace nerim::emu
