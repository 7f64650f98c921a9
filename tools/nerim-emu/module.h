// nerim-emu module: a Nerim or Quadrim module on a pseudo-terminal.
#pragma once

#include "stand_in.h"

namespace nerim::emu {

StandInRun defineModule(cli::Command command);

}  // namespace nerim::emu
