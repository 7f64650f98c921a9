// The online view's icons for a module status (inputs, outputs, arm and alarm rows) and its
// input cells; the row texts come from the engine. No widgets here.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "link/commands.h"
#include "link/status_rows.h"
#include "settings/settings_store.h"
#include "text/ui_text.h"

namespace nerim::app {

// Icons of the page's image list.
enum class StatusIcon { Inactive = 0, Active = 1, InputAlarm = 2, No = 4, Yes = 5, None = -1 };

// The icon of a status grid row: rows Armed and Alarm show one beside their text.
StatusIcon statusRowIcon(const ModuleStatus& s, StatusRow row);

// Input i (0..7): its icon, or for inputs 7 and 8 set up as analog the measured value.
struct InputCell {
    StatusIcon icon = StatusIcon::Inactive;
    std::optional<std::string> value;
};
InputCell inputCell(const ModuleStatus& s, int input, bool analog, Language lang);
bool outputOn(const ModuleStatus& s, int output);

// The GSM level bar: the signal level, or 0 when the modem is not logged in.
int signalBarLevel(const ModuleStatus& s);

// Which inputs are analog, from the store's INPUT section.
std::array<bool, 8> analogInputs(const SettingsStore& store);

}  // namespace nerim::app
