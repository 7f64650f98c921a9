// The two models the program configures. Low in the engine, as the app settings remember
// the model the user last chose.
#pragma once

#include <cstdint>

namespace nerim {

enum class DeviceModel : std::uint8_t { Nerim = 0, Quadrim = 1 };

}  // namespace nerim
