/*
 * Reads measurement records and turns their fields into grid texts, rounded numbers and time
 * stamps. LogList::fromBytes copies the raw buffer into records; the other functions work on one
 * record at a time and share no state. logCellText and logShownValue use the same digit count, so
 * text and number agree in precision.
 */
#include "log_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "text/text_format.h"

namespace nerim {

float LogRecord::floatAt(std::size_t at) const {
    const std::uint32_t bits = readLe32(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

LogList LogList::fromBytes(std::span<const std::uint8_t> raw, std::int32_t count) {
    LogList list;
    // Whole records only: 100 bytes hold 3. The count is raised to at least 0 before the cast,
    // since a negative one would become a huge size.
    const std::size_t n = std::min(
        {raw.size() / LogRecord::kSize, kCapacity, static_cast<std::size_t>(std::max(count, 0))});
    list.records.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(list.records[i].bytes.data(), raw.data() + i * LogRecord::kSize,
                    LogRecord::kSize);
    }
    return list;
}

std::string inputBitsText(std::uint8_t inputs) {
    std::string out(8, '0');
    for (int bit = 0; bit < 8; ++bit) {
        // Bit 0 goes to the first character, the reverse of the usual binary notation: 5 gives
        // "10100000".
        if (inputs & (1u << bit)) {
            out[static_cast<std::size_t>(bit)] = '1';
        }
    }
    return out;
}

std::optional<LogTime> logTime(const LogRecord& r) {
    // Stricter than the date cell, which checks only the clock: month 13 is printed there but
    // yields no time here.
    if (!r.clockSet() || r.month() < 1 || r.month() > 12 || r.day() < 1 || r.day() > 31 ||
        r.hour() > 23 || r.minute() > 59) {
        return std::nullopt;
    }
    return LogTime{r.year() + 2000, r.month(), r.day(), r.hour(), r.minute()};
}

double logShownValue(const LogRecord& r, LogColumn column) {
    // Each column other than Temperature and Analog1 is read as Analog2, so callers must pass a
    // value column.
    const float value = column == LogColumn::Temperature ? r.temperature()
                        : column == LogColumn::Analog1   ? r.analog1()
                                                         : r.analog2();
    return roundOneDecimal(value, kLogValueDigits);
}

std::string logCellText(const LogRecord& r, std::size_t index, LogColumn column, Language lang) {
    switch (column) {
        case LogColumn::Id:
            return std::to_string(index + 1);
        case LogColumn::Date: {
            if (!r.clockSet()) {
                return std::string(kClockNotSet);
            }
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04i.%02i.%02i %02i:%02i", r.year() + 2000, r.month(),
                          r.day(), r.hour(), r.minute());
            return buf;
        }
        case LogColumn::Temperature:
            return formatOneDecimal(r.temperature(), kLogValueDigits, lang);
        case LogColumn::Analog1:
            return formatOneDecimal(r.analog1(), kLogValueDigits, lang);
        case LogColumn::Analog2:
            return formatOneDecimal(r.analog2(), kLogValueDigits, lang);
        case LogColumn::Inputs:
            return inputBitsText(r.inputs());
        case LogColumn::AlarmA:
            return std::to_string(r.alarmA());
        case LogColumn::AlarmB:
            return std::to_string(r.alarmB());
        case LogColumn::AcSupply:
            return std::to_string(r.acSupply());
        case LogColumn::NetworkLevel:
            return std::to_string(r.networkLevel());
    }
    // Reached only when a number outside the ten columns was cast to LogColumn.
    return {};
}

}  // namespace nerim
