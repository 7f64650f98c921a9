/*
 * Derives from a module status what the online page draws for its inputs, outputs, signal bar and
 * the arm and alarm rows. The functions keep no state; the caller passes in the analog setting,
 * which analogInputs() reads from the store.
 */
#include "online_status.h"

#include "settings/inputs.h"
#include "text/text_format.h"

namespace nerim::app {

StatusIcon statusRowIcon(const ModuleStatus& s, StatusRow row) {
    if (row == StatusRow::Armed) {
        return s.armed() ? StatusIcon::Yes : StatusIcon::No;
    }
    if (row == StatusRow::Alarm) {
        return s.alarm() ? StatusIcon::Yes : StatusIcon::No;
    }
    return StatusIcon::None;
}

InputCell inputCell(const ModuleStatus& s, int input, bool analog, Language lang) {
    InputCell cell;
    // Indexes 6 and 7 are inputs 7 and 8, which read analog channels 0 and 1.
    if (input >= 6 && analog) {
        cell.icon = StatusIcon::None;
        cell.value = formatOneDecimal(s.analog(input - 6), 6, lang);
        return cell;
    }
    // Tested first, so an input with both bits set shows the alarm.
    if (s.bit(1, input)) {
        cell.icon = StatusIcon::InputAlarm;
    } else if (s.bit(0, input)) {
        cell.icon = StatusIcon::Active;
    }
    return cell;
}

bool outputOn(const ModuleStatus& s, int output) {
    return s.bit(2, output);
}

int signalBarLevel(const ModuleStatus& s) {
    return s.loggedIn() ? s.signalLevel() : 0;
}

std::array<bool, 8> analogInputs(const SettingsStore& store) {
    const auto section = store.get<InputSection>();
    std::array<bool, 8> analog{};
    for (std::size_t i = 6; i < kInputCount; ++i) {
        analog[i] = section.inputs[i].isAnalog();
    }
    return analog;
}

}  // namespace nerim::app
