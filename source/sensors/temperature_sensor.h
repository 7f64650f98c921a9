// The WIRE section: the 1-Wire temperature sensor's name, alarms, logging and offset.
#pragma once

#include "settings/fields.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nerim {

namespace wire {
inline constexpr std::size_t kName = 0, kThresholdA = 24, kThresholdB = 28, kGradient = 32,
                             kHysteresis = 36, kAlarmA = 40, kAlarmB = 41, kOptions = 42,
                             kNotifyA = 44, kNotifyB = 96, kNotifyGradient = 148,
                             kNotifyFailure = 200, kInterval = 252, kOffset = 254,
                             kMapHumidity = 255;
inline constexpr std::size_t kNameWidth = 21, kNameChars = 20;
inline constexpr std::uint8_t kAddTemperatureBit = 0x01, kSaveEvery30MinBit = 0x02;
}  // namespace wire

struct TemperatureEditor {
    std::string name;
    float thresholdA = 0, thresholdB = 0, gradient = 0, hysteresis = 0;
    int alarmA = 2, alarmB = 2;  // AlarmCondition
    bool addTemperature = false;
    bool saveEvery30Minutes = false;
    bool mapHumidity = false;
    int interval = 30;    // minutes
    double offset = 0.0;  // °C, in half degrees -5.0..+5.0
};

// Bits 2..7 of the options byte are not the editor's and are kept.
void collectWire(const TemperatureEditor& editor, std::span<std::uint8_t> section);
TemperatureEditor showWire(std::span<const std::uint8_t> section);
// The options byte, byte 255 and the notification blocks keep their values.
void wireDefaults(std::span<std::uint8_t> section, const std::string& sensorName);
// The same with the name IDS_431 in the active language.
void wireDefaults(std::span<std::uint8_t> section);

// The offset byte: half degrees, rounded, within -10..10.
std::int8_t offsetToByte(double celsius);
double offsetFromByte(std::uint8_t stored);

// Titles of the gradient and failure notification editors: the text and the sensor number.
std::string gradientNotificationTitle();
std::string failureNotificationTitle();

Layout wireSectionLayout();

}  // namespace nerim
