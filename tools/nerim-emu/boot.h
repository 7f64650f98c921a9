// The bootloader stand-in of nerim-emu.
#pragma once

#include <string>
#include <vector>

namespace nerim::emu {

int runBoot(const std::vector<std::string>& args);

}  // namespace nerim::emu
