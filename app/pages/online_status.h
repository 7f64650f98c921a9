// What the online view shows for a module status: the texts of the status grid rows, the
// icons of the inputs, outputs, arm and alarm rows and the failure list. No widgets here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "link/commands.h"
#include "settings/settings_store.h"
#include "text/ui_text.h"

namespace nerim::app {

// Rows of the status grid, in order.
enum class StatusRow {
    Status,
    Operator,
    Rssi,
    DcSupply,
    AcSupply,
    Gprs,
    Temperature,
    ModemState,
    Clock,
    Armed,
    Alarm,
};
inline constexpr int kStatusRowCount = 11;

// Icons of the page's image list.
enum class StatusIcon { Inactive = 0, Active = 1, InputAlarm = 2, No = 4, Yes = 5, None = -1 };

// The text of a text row (rows Armed and Alarm show an icon and no text).
std::string statusRowText(const ModuleStatus& s, StatusRow row, Language lang);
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

// The failure list as texts in the language.
std::vector<std::string> failureTexts(const ModuleStatus& s, Language lang);

// Which inputs are analog, from the store's INPUT section.
std::array<bool, 8> analogInputs(const SettingsStore& store);

}  // namespace nerim::app
