// The ANINP section: the two analog channels (inputs 7 and 8 as AI1 and AI2), their
// scaling line, alarm thresholds and notifications.
#pragma once

#include "settings/fields.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "settings/settings_store.h"

namespace nerim {

namespace aninp {
inline constexpr std::size_t kChannelSize = 200, kChannelCount = 2;
inline constexpr std::size_t kOptions = 0, kHardwareType = 1, kAlarmA = 2, kAlarmB = 3,
                             kThresholdA = 4, kThresholdB = 8, kGradient = 12, kHysteresis = 16,
                             kUnit = 20, kXa = 26, kYa = 28, kXb = 32, kYb = 36, kInterval = 40,
                             kDelay = 42, kNotifyA = 44, kNotifyB = 96, kNotifyGradient = 148;
inline constexpr std::size_t kUnitWidth = 6, kUnitChars = 5;
inline constexpr std::uint8_t kAddValueBit = 0x02;
// The inputs whose hardware type may make them analog, and where INPUT keeps that type.
inline constexpr std::size_t kFirstAnalogInput = 6, kInputRecordSize = 148, kInputHardwareType = 37;
}  // namespace aninp

enum class AlarmCondition : std::uint8_t { Above = 0, Below = 1, None = 2 };

struct AnalogEditor {
    bool addValueToMessage = false;
    int hardwareType = 0;  // 2 analog 0-10 V, 3 analog 4-20 mA
    int alarmA = 2, alarmB = 2;
    float thresholdA = 0, thresholdB = 0, gradient = 0, hysteresis = 0;
    std::string unit;
    int xa = 0, xb = 0;  // measured values, 0..10000
    float ya = 0, yb = 0;
    int interval = 1;  // minutes
    int delay = 200;   // milliseconds
};

std::span<std::uint8_t> analogChannel(std::span<std::uint8_t> aninp, int channel);
std::span<const std::uint8_t> analogChannel(std::span<const std::uint8_t> aninp, int channel);

AnalogEditor showAnalogChannel(std::span<const std::uint8_t> channel);
// The hardware type is not the window's: it comes from the input record on collect.
void storeAnalogChannel(const AnalogEditor& editor, std::span<std::uint8_t> channel);
// Byte 1 of both channels from the hardware types of inputs 7 and 8.
void syncAnalogHardwareTypes(SettingsStore& store);
// Bytes 0..3 cleared, no alarms, unit "V", 0..10000 as 0.0..10.0, hysteresis 1.0.
void analogDefaults(std::span<std::uint8_t> aninp);

// "mV" for a 0-10 V input, "mA" otherwise.
std::string measuredUnit(int hardwareType);
// "[unit]", or "[unit]/min" for the gradient.
std::string unitLabel(const std::string& unit, bool perMinute);

// The physical value of a measurement on the line through both scaling points; with both
// points at the same measured value the line is flat at ya.
double physicalValue(const AnalogEditor& channel, double measured);

struct GaugeRange {
    double minimum, maximum;
};
GaugeRange gaugeRange(const AnalogEditor& channel);

// Little-endian IEEE 754 single-precision values inside records.
float readLeF32(std::span<const std::uint8_t> b, std::size_t at);
void writeLeF32(std::span<std::uint8_t> b, std::size_t at, float v);

Layout aninpSectionLayout();
// The alarm condition list, shared with the temperature sensor.
Field& alarmConditionField(Layout& l, std::string_view name, std::uint32_t offset);

}  // namespace nerim
