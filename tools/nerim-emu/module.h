// nerim-emu module: a Nerim or Quadrim module on a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

namespace nerim::emu {

int runModule(const std::vector<std::string>& args);

}  // namespace nerim::emu
