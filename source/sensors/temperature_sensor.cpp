/*
 * Converts the WIRE section to and from TemperatureEditor, sets its defaults and describes its
 * fields. collectWire changes a section in place and relies on its present contents for the
 * interval and the unused option bits, so it needs the section the editor was loaded from. The
 * offset is kept as signed half degrees, and the floats share their encoding with the analog
 * inputs.
 */
#include "sensors/temperature_sensor.h"

#include <algorithm>
#include <cmath>

#include "common/bytes.h"
#include "sensors/analog_inputs.h"
#include "settings/communication.h"
#include "settings/inputs.h"
#include "text/ui_text.h"

namespace nerim {

using namespace wire;

std::int8_t offsetToByte(double celsius) {
    // Rounds to the nearest half degree, with ties away from zero, then limits to 5 degrees either
    // way: 1.3 gives 2.6, stored as 3, and 7.0 gives 14, stored as 10.
    return static_cast<std::int8_t>(std::clamp<long>(std::lround(celsius * 2), -10, 10));
}

double offsetFromByte(std::uint8_t stored) {
    // The byte must be read as signed: 253 is -3 and gives -1.5, while an unsigned reading would
    // give 126.5.
    return static_cast<std::int8_t>(stored) * 0.5;
}

void collectWire(const TemperatureEditor& e, std::span<std::uint8_t> s) {
    // Polish letters are replaced before storing, so a name that had them is shown differently
    // when loaded again.
    storeCp1250Text(s.subspan(kName, kNameWidth), replacePolishLetters(e.name), kNameChars);
    s[kAlarmA] = static_cast<std::uint8_t>(e.alarmA);
    s[kAlarmB] = static_cast<std::uint8_t>(e.alarmB);
    writeLeF32(s, kThresholdA, e.thresholdA);
    writeLeF32(s, kThresholdB, e.thresholdB);
    writeLeF32(s, kGradient, e.gradient);
    writeLeF32(s, kHysteresis, e.hysteresis);
    // An interval the editor left as stored stays, even 0 (a zeroed section).
    if (e.interval != readLe16(s, kInterval)) {
        // A changed interval is limited: 2000 is stored as 1440, and 0 typed over a stored 30
        // becomes 1.
        writeLe16(s, kInterval, static_cast<std::uint16_t>(std::clamp(e.interval, 1, 1440)));
    }
    s[kOffset] = static_cast<std::uint8_t>(offsetToByte(e.offset));
    // Only the two editor bits are cleared before being set again: 0xF6 with just addTemperature
    // on becomes 0xF4, then 0xF5.
    std::uint8_t options = s[kOptions] & ~(kAddTemperatureBit | kSaveEvery30MinBit);
    options |= (e.addTemperature ? kAddTemperatureBit : 0) |
               (e.saveEvery30Minutes ? kSaveEvery30MinBit : 0);
    s[kOptions] = options;
    s[kMapHumidity] = e.mapHumidity ? 1 : 0;
}

TemperatureEditor showWire(std::span<const std::uint8_t> s) {
    TemperatureEditor e;
    e.name = loadCp1250Text(s.subspan(kName, kNameWidth));
    e.thresholdA = readLeF32(s, kThresholdA);
    e.thresholdB = readLeF32(s, kThresholdB);
    e.gradient = readLeF32(s, kGradient);
    e.hysteresis = readLeF32(s, kHysteresis);
    e.alarmA = s[kAlarmA];
    e.alarmB = s[kAlarmB];
    e.addTemperature = (s[kOptions] & kAddTemperatureBit) != 0;
    e.saveEvery30Minutes = (s[kOptions] & kSaveEvery30MinBit) != 0;
    e.mapHumidity = s[kMapHumidity] != 0;
    // Passed on without limiting, so that collectWire can tell an untouched value from a changed
    // one.
    e.interval = readLe16(s, kInterval);
    e.offset = offsetFromByte(s[kOffset]);
    return e;
}

void wireDefaults(std::span<std::uint8_t> s, const std::string& sensorName) {
    storeCp1250Text(s.subspan(kName, kNameWidth), replacePolishLetters(sensorName), kNameChars);
    // The thresholds are only starting values, since both alarm conditions are set to None below.
    writeLeF32(s, kThresholdA, 99.0f);
    writeLeF32(s, kThresholdB, 0.0f);
    writeLeF32(s, kGradient, 10.0f);
    writeLeF32(s, kHysteresis, 1.0f);
    s[kAlarmA] = static_cast<std::uint8_t>(AlarmCondition::None);
    s[kAlarmB] = static_cast<std::uint8_t>(AlarmCondition::None);
    writeLe16(s, kInterval, 30);
    s[kOffset] = 0;
}

void wireDefaults(std::span<std::uint8_t> s) {
    wireDefaults(s, uiText("IDS_431"));
}

std::string gradientNotificationTitle() {
    return uiText("IDS_694") + "1";
}

std::string failureNotificationTitle() {
    return uiText("IDS_695") + "1";
}

Layout wireSectionLayout() {
    Layout l;
    l.text("name", kName, kNameWidth).chars(kNameChars);
    l.raw("thresholdA", kThresholdA, 4).real(-55.0, 120.0).in("°C");
    l.raw("thresholdB", kThresholdB, 4).real(-55.0, 120.0).in("°C");
    l.raw("gradient", kGradient, 4).real(-100.0, 100.0).in("°C/min");
    l.raw("hysteresis", kHysteresis, 4).real(0.5, 20.0).in("°C");
    alarmConditionField(l, "alarmA", kAlarmA);
    alarmConditionField(l, "alarmB", kAlarmB);
    // Bits 0 and 1 correspond to the masks kAddTemperatureBit (0x01) and kSaveEvery30MinBit
    // (0x02).
    l.flag("addTemperature", kOptions, 0);
    l.flag("saveEvery30Minutes", kOptions, 1);
    l.record("notifyA", kNotifyA, notificationLayout());
    l.record("notifyB", kNotifyB, notificationLayout());
    l.record("notifyGradient", kNotifyGradient, notificationLayout());
    l.record("notifyFailure", kNotifyFailure, notificationLayout());
    l.u16("interval", kInterval).range(1, 1440).in("min");
    // The range is in stored half degrees, so -10..10 stands for -5.0 to +5.0 °C, the same limits
    // as in offsetToByte.
    l.i8("offset", kOffset).range(-10, 10).shown(0.5).in("0.5 °C");
    l.u8("mapHumidity", kMapHumidity).range(0, 1);
    return l;
}

}  // namespace nerim
