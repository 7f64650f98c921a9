// The online view's rows for crafted status replies: labels and texts in the language, the
// modem-state row, the door-phone row of a Quadrim, the temperature rounding, the failures.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/status_rows.h"

namespace nerim {
namespace {

// Bytes not listed keep the value ModuleStatus gives them; expectations such as a temperature of
// "0.0" when none is passed count on that being zero.
ModuleStatus statusWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes,
                        std::optional<float> temperature = std::nullopt) {
    ModuleStatus s;
    for (auto [at, value] : bytes) {
        s.raw[at] = value;
    }
    if (temperature) {
        // The temperature fills raw[40] to raw[43] as a float in the host's byte order. Copied
        // after the pairs, it overrides any pair aimed at those offsets.
        std::memcpy(&s.raw[40], &*temperature, 4);
    }
    return s;
}

std::string valueOf(const std::vector<StatusLine>& lines, StatusRow row) {
    for (const StatusLine& line : lines) {
        if (line.row == row) {
            return line.value;
        }
    }
    // Some cases expect an empty value, which the fallback return would match, so a missing row
    // must record a failure itself. ADD_FAILURE does not leave the function, so the caller's loop
    // still runs its other cases.
    ADD_FAILURE() << "no row " << static_cast<int>(row);
    return {};
}

TEST(StatusRows, EveryRowInOrderWithItsLabel) {
    // Byte 51 is read as signed: 0xB9 is 185, and 185 - 256 gives -71 dBm. In byte 7, 0x02 alone
    // means armed without an alarm.
    const ModuleStatus s = statusWith({{7, 0x02}, {48, 0x03}, {50, 4}, {51, 0xB9}, {68, 0x20}});
    std::vector<std::pair<std::string, std::string>> nerim;
    for (const StatusLine& line : statusLines(s, DeviceModel::Nerim, Language::English)) {
        nerim.emplace_back(line.label, line.value);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Status", "Logged in"}, {"Operator", ""},         {"RSSI network level", "4, -71 dBm"},
        {"DC supply", "0.0"},    {"AC supply", "Present"}, {"GPRS", "Missing"},
        {"Temperature", "0.0"},  {"Modem status", ""},     {"Time and date", "Clock not set"},
        {"Arm", "Yes"},          {"Alarm", "No"},
    };
    // Comparing whole vectors also catches an added, dropped or moved row.
    EXPECT_EQ(nerim, expected);

    // A Quadrim adds the door-phone row, without the colon of its window label.
    const auto quadrim = statusLines(s, DeviceModel::Quadrim, Language::English);
    ASSERT_EQ(quadrim.size(), expected.size() + 1);
    EXPECT_EQ(quadrim.back().row, StatusRow::DoorPhone);
    EXPECT_EQ(quadrim.back().label, "Door phone module");
    EXPECT_EQ(quadrim.back().value, "found");

    const auto polish = statusLines(s, DeviceModel::Quadrim, Language::Polish);
    EXPECT_EQ(polish.front().label, "Status");
    EXPECT_EQ(polish.back().label, "Moduł domofonowy");
    // Index 9 is the Arm row, counted from zero in the expected list, so it must follow any change
    // of row order.
    EXPECT_EQ(polish[9].value, "Tak");
}

TEST(StatusRows, TextsFollowTheStatusBits) {
    struct Case {
        const char* what;
        ModuleStatus status;
        DeviceModel model;
        StatusRow row;
        std::string value;
    };
    // The precedence cases set both conditions at once: 0x0B is the logged-in value 0x03 plus
    // 0x08, and byte 53 is set together with the incoming-call bit 0x04 of byte 49. The DC supply
    // is low byte first, in thousandths: 0x38, 0x31 make 0x3138 = 12600, shown as 12.6. The clock
    // bytes run from year to second, and the expected text starts with a space.
    const Case cases[] = {
        {"SIM error wins over login", statusWith({{48, 0x0B}}), DeviceModel::Nerim,
         StatusRow::Status, "Error/No SIMCARD"},
        {"not logged in", statusWith({{48, 0x01}, {50, 3}}), DeviceModel::Nerim, StatusRow::Status,
         "Not logged"},
        {"no RSSI when not logged in", statusWith({{48, 0x01}, {50, 3}}), DeviceModel::Nerim,
         StatusRow::Rssi, ""},
        {"modem starting", statusWith({}), DeviceModel::Nerim, StatusRow::Status,
         "Modem initialization"},
        {"e-mail sending wins over a call", statusWith({{53, 1}, {49, 0x04}}), DeviceModel::Nerim,
         StatusRow::ModemState, "E-mail sending"},
        {"incoming call", statusWith({{49, 0x04}}), DeviceModel::Nerim, StatusRow::ModemState,
         "Incoming call"},
        {"monitoring station", statusWith({{49, 0x01}}), DeviceModel::Quadrim,
         StatusRow::ModemState, "Connected to monitoring station"},
        {"clock", statusWith({{70, 24}, {71, 3}, {72, 9}, {73, 7}, {74, 5}, {75, 1}}),
         DeviceModel::Nerim, StatusRow::Clock, " 2024-03-09 07:05:01"},
        {"AC missing", statusWith({{68, 0x04}}), DeviceModel::Nerim, StatusRow::AcSupply,
         "Missing"},
        {"GPRS", statusWith({{49, 0x10}}), DeviceModel::Nerim, StatusRow::Gprs, "Present"},
        {"DC supply", statusWith({{64, 0x38}, {65, 0x31}}), DeviceModel::Nerim, StatusRow::DcSupply,
         "12.6"},
        {"alarm", statusWith({{7, 0x01}}), DeviceModel::Nerim, StatusRow::Alarm, "Yes"},
        {"door phone missing", statusWith({{68, 0x04}}), DeviceModel::Quadrim, StatusRow::DoorPhone,
         "Missing"},
        {"door phone found", statusWith({{68, 0x20}}), DeviceModel::Quadrim, StatusRow::DoorPhone,
         "found"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueOf(statusLines(c.status, c.model, Language::English), c.row), c.value)
            << c.what;
    }
}

TEST(StatusRows, TemperatureRoundsOnceToThreeDigitsHalfAwayFromZero) {
    struct Case {
        float value;
        Language lang;
        std::string text;
    };
    // 85 and -999 are markers that give a text instead of a number. 21.25 is exact in binary, so
    // it is a true tie and goes up to 21.3, while 99.95f is stored slightly below 99.95 and gives
    // 99.9. From 100 up, three digits leave no decimal, so 104.7 becomes 105 with ".0" added.
    const Case cases[] = {
        {85.0f, Language::English, "Supply problem"}, {-999.0f, Language::English, "no sensor"},
        {21.25f, Language::English, "21.3"},          {21.25f, Language::Polish, "21,3"},
        {-0.25f, Language::English, "-0.3"},          {-12.34f, Language::English, "-12.3"},
        {99.95f, Language::English, "99.9"},          {104.7f, Language::English, "105.0"},
        {125.0f, Language::English, "125.0"},
    };
    for (const Case& c : cases) {
        const auto lines = statusLines(statusWith({}, c.value), DeviceModel::Nerim, c.lang);
        EXPECT_EQ(valueOf(lines, StatusRow::Temperature), c.text) << c.value;
    }
}

TEST(StatusRows, FailureList) {
    struct Case {
        std::uint8_t f0, f1, f2;
        std::vector<std::string> lines;
    };
    // One failure can hide another: 0x01 in the second byte reports GPRS alone, but gives way to
    // the login failure when 0x10 is set in the first. Unrelated failures are listed together, and
    // no bits give an empty list.
    const Case cases[] = {
        {0x09, 0, 0, {"No connection with modem"}},
        {0x0A, 0, 0, {"Error/No SIMCARD"}},
        {0x10, 0x01, 0, {"Modem not logged in GSM network"}},
        {0x00, 0x01, 0, {"GPRS service not available"}},
        {0x00, 0x40, 0x01, {"Module configuration mismatch !!! ", "FLASH memory failure"}},
        {0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const auto s = statusWith({{3, c.f0}, {4, c.f1}, {5, c.f2}});
        // The casts make the message show numbers, since a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(failureTexts(s, Language::English), c.lines)
            << int(c.f0) << " " << int(c.f1) << " " << int(c.f2);
    }
}

}  // namespace
}  // namespace nerim
