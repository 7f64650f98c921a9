// What every collect of the settings writes, whichever pages were built: values no editor
// holds, so that an image carries the same bytes from the window and from the command line.
#pragma once

#include "settings/settings_store.h"

namespace nerim {

// Runs after the pages (if any) collected their editors into the store.
void applyCollectRules(SettingsStore& store);

}  // namespace nerim
