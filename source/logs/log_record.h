// The Quadrim measurement log: the 32-byte log record, the list read from the module and
// the texts of its grid columns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/ui_text.h"

namespace nerim {

struct LogRecord {
    static constexpr std::size_t kSize = 32;
    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t year() const { return bytes[1]; }
    std::uint8_t month() const { return bytes[2]; }
    std::uint8_t day() const { return bytes[3]; }
    std::uint8_t hour() const { return bytes[4]; }
    std::uint8_t minute() const { return bytes[5]; }
    bool clockSet() const { return year() != 0 && year() != 255; }
    float temperature() const { return floatAt(8); }
    std::uint8_t alarmA() const { return bytes[12]; }
    std::uint8_t alarmB() const { return bytes[13]; }
    float analog1() const { return floatAt(16); }
    float analog2() const { return floatAt(20); }
    std::uint8_t inputs() const { return bytes[28]; }
    std::int8_t networkLevel() const { return static_cast<std::int8_t>(bytes[29]); }
    std::int8_t acSupply() const { return static_cast<std::int8_t>(bytes[30]); }

private:
    float floatAt(std::size_t at) const;
};

// The records read from the module, in list order; at most kCapacity.
struct LogList {
    static constexpr std::size_t kCapacity = 16990;
    std::vector<LogRecord> records;

    static LogList fromBytes(std::span<const std::uint8_t> raw, std::int32_t count);
};

// The grid's columns, in order.
enum class LogColumn : int {
    Id,
    Date,
    Temperature,
    Analog1,
    Analog2,
    Inputs,
    AlarmA,
    AlarmB,
    AcSupply,
    NetworkLevel,
};
inline constexpr int kLogColumnCount = 10;

// Shown for a record taken while the module's clock was not set.
inline constexpr std::string_view kClockNotSet = "nieustawiony";
// Significant digits of the measured values.
inline constexpr int kLogValueDigits = 3;

// The text of one cell of row `index` (0-based; the ID column shows index + 1).
std::string logCellText(const LogRecord& record, std::size_t index, LogColumn column,
                        Language lang);
// The measured value of a value column, rounded as shown.
double logShownValue(const LogRecord& record, LogColumn column);
// "0"/"1" for I1..I8, I1 first.
std::string inputBitsText(std::uint8_t inputs);

// The record's time stamp, when the clock was set and the fields form a real date.
struct LogTime {
    int year, month, day, hour, minute;
};
std::optional<LogTime> logTime(const LogRecord& record);

}  // namespace nerim
