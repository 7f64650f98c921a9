// What the online view shows for a module status, as label and text rows in a UI language:
// the rows of the status grid, then for Quadrim whether the door-phone module is there; and
// the failure list. The window and nerimctl both show these.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "settings/sections.h"
#include "text/ui_text.h"

namespace nerim {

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
    DoorPhone,
};
// The rows of the status grid come first, in this order; the door-phone row is shown apart.
inline constexpr int kStatusGridRows = 11;

struct StatusLine {
    StatusRow row;
    std::string label;  // without a trailing colon
    std::string value;
};

std::vector<StatusLine> statusLines(const ModuleStatus& s, DeviceModel model, Language lang);

// The failure list as texts in the language.
std::vector<std::string> failureTexts(const ModuleStatus& s, Language lang);

}  // namespace nerim
