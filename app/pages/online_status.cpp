#include "online_status.h"

#include <cstdio>

#include "logs/text_format.h"
#include "settings/inputs.h"
#include "settings/system_events.h"

namespace nerim::app {
namespace {

std::string text(std::string_view key, Language lang) {
    return uiTextTable().text(key, lang);
}

bool loggedIn(const ModuleStatus& s) {
    return s.bit(48, 1);
}

std::string statusText(const ModuleStatus& s, Language lang) {
    std::string_view key = !s.bit(48, 0) ? "IDS_531" : loggedIn(s) ? "IDS_532" : "IDS_193";
    // A modem or SIM problem replaces the login state; the lowest bit wins.
    constexpr std::array<std::pair<int, std::string_view>, 4> kProblems = {
        {{2, "IDS_534"}, {3, "IDS_507"}, {4, "IDS_508"}, {5, "IDS_537"}}};
    for (const auto& [bit, problem] : kProblems) {
        if (s.bit(48, bit)) {
            key = problem;
            break;
        }
    }
    return text(key, lang);
}

std::string temperatureText(const ModuleStatus& s, Language lang) {
    const float t = s.temperature();
    if (t == -999.0f) {
        return text("IDS_433", lang);
    }
    if (t == 85.0f) {
        return text("IDS_530", lang);
    }
    return formatOneDecimal(t, 3, lang);
}

std::string modemStateText(const ModuleStatus& s, Language lang) {
    if (s.emailSending()) {
        return text("IDS_93", lang);
    }
    if (s.bit(48, 6)) {
        return text("IDS_95", lang);
    }
    constexpr std::array<std::pair<int, std::string_view>, 5> kLinks = {
        {{2, "IDS_97"}, {3, "IDS_98"}, {1, "IDS_99"}, {5, "IDS_100"}, {0, "IDS_126"}}};
    for (const auto& [bit, key] : kLinks) {
        if (s.bit(49, bit)) {
            return text(key, lang);
        }
    }
    return {};
}

std::string clockText(const ModuleStatus& s, Language lang) {
    if (!s.clockSet()) {
        return text("IDS_130", lang);
    }
    const auto c = s.clock();
    char buf[48];
    std::snprintf(buf, sizeof buf, " %04u-%02u-%02u %02u:%02u:%02u", c[0], c[1], c[2], c[3], c[4],
                  c[5]);
    return buf;
}

}  // namespace

std::string statusRowText(const ModuleStatus& s, StatusRow row, Language lang) {
    switch (row) {
        case StatusRow::Status:
            return statusText(s, lang);
        case StatusRow::Operator:
            return s.operatorName();
        case StatusRow::Rssi:
            if (!loggedIn(s)) {
                return {};
            }
            return std::to_string(s.signalLevel()) + ", " + std::to_string(s.rssiDbm()) +
                   text("IDS_528", lang);
        case StatusRow::DcSupply:
            return formatOneDecimal(s.dcMillivolts() / 1000.0, 3, lang);
        case StatusRow::AcSupply:
            return text(s.acMissing() ? "IDS_186" : "IDS_185", lang);
        case StatusRow::Gprs:
            return text(s.bit(49, 4) ? "IDS_185" : "IDS_186", lang);
        case StatusRow::Temperature:
            return temperatureText(s, lang);
        case StatusRow::ModemState:
            return modemStateText(s, lang);
        case StatusRow::Clock:
            return clockText(s, lang);
        case StatusRow::Armed:
        case StatusRow::Alarm:
            return {};
    }
    return {};
}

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
    if (input >= 6 && analog) {
        cell.icon = StatusIcon::None;
        cell.value = formatOneDecimal(s.analog(input - 6), 6, lang);
        return cell;
    }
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
    return loggedIn(s) ? s.signalLevel() : 0;
}

std::vector<std::string> failureTexts(const ModuleStatus& s, Language lang) {
    const auto f = s.failureFlags();
    std::vector<std::string> lines;
    for (std::string_view key : decodeFailures({f[0], f[1], f[2]})) {
        lines.push_back(text(key, lang));
    }
    return lines;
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
