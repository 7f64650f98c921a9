// One stand-in of nerim-emu ("module", "bridge", "boot"): its own arguments in, exit code out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nerim::emu {

struct StandIn {
    std::string_view name;
    std::string_view summary;
    int (*run)(const std::vector<std::string>& args);
};

}  // namespace nerim::emu
