// The bootloader stand-in of nerim-emu.
#pragma once

#include "stand_in.h"

namespace nerim::emu {

StandInRun defineBoot(CLI::App& command);

}  // namespace nerim::emu
