/*
 * Turns a module status into label and text rows by testing its bits and values and looking up
 * texts by key. statusLines pairs the grid labels, split from one text, with valueText, which
 * picks the formatter for each row; failureTexts looks up the decoded failure flags the same way.
 * Nothing is kept here between calls, so a caller asks again for a new status or language.
 */
#include "status_rows.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "settings/system_events.h"
#include "text/text_format.h"

namespace nerim {
namespace {

std::string text(std::string_view key, Language lang) {
    return uiTextTable().text(key, lang);
}

std::string statusText(const ModuleStatus& s, Language lang) {
    std::string_view key = !s.bit(48, 0) ? "IDS_531" : s.loggedIn() ? "IDS_532" : "IDS_193";
    // A modem or SIM problem replaces the login state; the lowest bit wins.
    constexpr std::array<std::pair<int, std::string_view>, 4> kProblems = {
        {{2, "IDS_534"}, {3, "IDS_507"}, {4, "IDS_508"}, {5, "IDS_537"}}};
    // With bits 3 and 5 set the loop stops at 3 and gives IDS_507, even when bit 0 is clear and
    // IDS_531 was chosen above.
    for (const auto& [bit, problem] : kProblems) {
        if (s.bit(48, bit)) {
            key = problem;
            break;
        }
    }
    return text(key, lang);
}

std::string rssiText(const ModuleStatus& s, Language lang) {
    if (!s.loggedIn()) {
        return {};
    }
    return std::to_string(s.signalLevel()) + ", " + std::to_string(s.rssiDbm()) +
           text("IDS_528", lang);
}

std::string temperatureText(const ModuleStatus& s, Language lang) {
    const float t = s.temperature();
    // -999 and 85 are compared exactly and replaced by a text, so neither is shown as a reading;
    // 84.9 goes on to the formatter.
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
    // The order here is the priority, not the bit number: with bits 1 and 2 set IDS_97 is shown,
    // and bit 0 counts only when the other four are clear.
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

std::string yesNo(bool yes, Language lang) {
    return text(yes ? "Tokno.statusgrid.yes" : "Tokno.statusgrid.no", lang);
}

std::string valueText(const ModuleStatus& s, StatusRow row, Language lang) {
    switch (row) {
        case StatusRow::Status:
            return statusText(s, lang);
        case StatusRow::Operator:
            return s.operatorName();
        case StatusRow::Rssi:
            return rssiText(s, lang);
        case StatusRow::DcSupply:
            // Dividing by 1000.0 keeps the fraction: 12600 mV becomes 12.6, not 12.
            return formatOneDecimal(s.dcMillivolts() / 1000.0, 3, lang);
        case StatusRow::AcSupply:
            // The flag tells of a missing supply, so the keys are swapped against the Gprs row:
            // IDS_186 when it is set.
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
            return yesNo(s.armed(), lang);
        case StatusRow::Alarm:
            return yesNo(s.alarm(), lang);
        case StatusRow::DoorPhone:
            return text(s.doorPhoneDetected() ? "IDS_347" : "IDS_186", lang);
    }
    return {};
}

std::string withoutColon(std::string label) {
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) {
        label.pop_back();
    }
    return label;
}

// The grid's labels are one '|'-separated list; a missing one stays empty.
std::vector<std::string> gridLabels(Language lang) {
    std::vector<std::string> labels;
    const std::string items = text("Tokno.statusgrid.items", lang);
    std::size_t from = 0;
    // Runs until there are eleven labels, whatever the text holds: "A|B" gives A, B and nine empty
    // ones, and items past the eleventh are dropped.
    while (labels.size() < kStatusGridRows) {
        const std::size_t bar = items.find('|', from);
        // For the last item bar is npos, so the length is huge and substr cuts it at the end of
        // the text.
        labels.push_back(items.substr(std::min(from, items.size()), bar - from));
        from = bar == std::string::npos ? items.size() : bar + 1;
    }
    return labels;
}

}  // namespace

std::vector<StatusLine> statusLines(const ModuleStatus& s, DeviceModel model, Language lang) {
    const std::vector<std::string> labels = gridLabels(lang);
    std::vector<StatusLine> lines;
    for (int r = 0; r < kStatusGridRows; ++r) {
        // Row number, enumerator and label share one index, so the first eleven enumerators, the
        // label text and kStatusGridRows must change together.
        const auto row = static_cast<StatusRow>(r);
        lines.push_back({row, labels[static_cast<std::size_t>(r)], valueText(s, row, lang)});
    }
    if (model == DeviceModel::Quadrim) {
        lines.push_back({StatusRow::DoorPhone,
                         withoutColon(text("Tokno.doorphone_state.text", lang)),
                         valueText(s, StatusRow::DoorPhone, lang)});
    }
    return lines;
}

std::vector<std::string> failureTexts(const ModuleStatus& s, Language lang) {
    const auto f = s.failureFlags();
    std::vector<std::string> lines;
    for (std::string_view key : decodeFailures({f[0], f[1], f[2]})) {
        lines.push_back(text(key, lang));
    }
    return lines;
}

}  // namespace nerim
