// nerim-emu bridge: the relay service on loopback: operator, module and registry ports, a
// registry of module IDs, and the coupling of an operator with an online module.
#pragma once

#include <string>
#include <vector>

namespace nerim::emu {

int runBridge(const std::vector<std::string>& args);

}  // namespace nerim::emu
