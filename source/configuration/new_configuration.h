// File → New: every section set to its defaults for a model, texts such as "Zone 1" in
// the active UI language.
#pragma once

#include <cstdint>

#include "settings/settings_store.h"

namespace nerim {

// The AC-loss delay the system-events page shows at start; a new configuration leaves the
// field to the page, so a configuration made without pages takes this value.
inline constexpr std::uint16_t kInitialAcLossDelay = 300;

void inputDefaults(SettingsStore& store);
void outputDefaults(SettingsStore& store);
// Zeroes USERS (every group "a") and OPT, then TEST, TIMES, COUNT and OPT defaults.
void optionDefaults(SettingsStore& store);

// Sets the model and every section's defaults, one call per section.
void newConfiguration(SettingsStore& store, DeviceModel model);

}  // namespace nerim
