// The bootloader stand-in of nerim-emu.
#pragma once

#include "stand_in.h"

namespace nerim::emu {

StandInRun defineBoot(cli::Command command);

}  // namespace nerim::emu
