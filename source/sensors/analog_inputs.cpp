/*
 * Converts the 200-byte channel records of the ANINP section to and from AnalogEditor, and
 * computes display values from an editor's scaling line. A channel is picked with analogChannel,
 * read by showAnalogChannel and written back by storeAnalogChannel, which limits the integer
 * settings but copies the floats as given. The hardware type travels separately:
 * syncAnalogHardwareTypes copies it from the INPUT section. aninpSectionLayout describes the same
 * offsets as named fields.
 */
#include "sensors/analog_inputs.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/bytes.h"
#include "settings/communication.h"
#include "settings/inputs.h"

namespace nerim {

using namespace aninp;

// The four bytes are reinterpreted, not converted as a number: 1.0f is 0x3F800000 and lies in the
// record as 00 00 80 3F.
float readLeF32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<float>(readLe32(b, at));
}

void writeLeF32(std::span<std::uint8_t> b, std::size_t at, float v) {
    writeLe32(b, at, std::bit_cast<std::uint32_t>(v));
}

// Returns a view into the section, so writes through it change the section itself. Channel 1
// covers bytes 200..399. The index is not checked: it must be 0 or 1, and a negative one would
// turn into a huge offset.
std::span<std::uint8_t> analogChannel(std::span<std::uint8_t> aninp, int channel) {
    return aninp.subspan(static_cast<std::size_t>(channel) * kChannelSize, kChannelSize);
}

std::span<const std::uint8_t> analogChannel(std::span<const std::uint8_t> aninp, int channel) {
    return aninp.subspan(static_cast<std::size_t>(channel) * kChannelSize, kChannelSize);
}

AnalogEditor showAnalogChannel(std::span<const std::uint8_t> c) {
    AnalogEditor e;
    e.addValueToMessage = (c[kOptions] & kAddValueBit) != 0;
    e.hardwareType = c[kHardwareType];
    e.alarmA = c[kAlarmA];
    e.alarmB = c[kAlarmB];
    e.thresholdA = readLeF32(c, kThresholdA);
    e.thresholdB = readLeF32(c, kThresholdB);
    e.gradient = readLeF32(c, kGradient);
    e.hysteresis = readLeF32(c, kHysteresis);
    e.unit = loadCp1250Text(c.subspan(kUnit, kUnitWidth));
    e.xa = readLeI16(c, kXa);
    e.ya = readLeF32(c, kYa);
    e.xb = readLeI16(c, kXb);
    e.yb = readLeF32(c, kYb);
    e.interval = readLeI16(c, kInterval);
    e.delay = readLe16(c, kDelay);  // up to 60000: the i16 of the record holds it unsigned
    return e;
}

void storeAnalogChannel(const AnalogEditor& e, std::span<std::uint8_t> c) {
    // The whole byte is replaced, so the bits other than kAddValueBit become 0.
    c[kOptions] = e.addValueToMessage ? kAddValueBit : 0;
    c[kAlarmA] = static_cast<std::uint8_t>(e.alarmA);
    c[kAlarmB] = static_cast<std::uint8_t>(e.alarmB);
    writeLeF32(c, kThresholdA, e.thresholdA);
    writeLeF32(c, kThresholdB, e.thresholdB);
    writeLeF32(c, kGradient, e.gradient);
    writeLeF32(c, kHysteresis, e.hysteresis);
    storeCp1250Text(c.subspan(kUnit, kUnitWidth), e.unit, kUnitChars);
    // Clamping comes before the narrowing cast, which would otherwise wrap: -5 is stored as 0, not
    // 65531, and 12000 as 10000.
    writeLe16(c, kXa, static_cast<std::uint16_t>(std::clamp(e.xa, 0, 10000)));
    writeLeF32(c, kYa, e.ya);
    writeLe16(c, kXb, static_cast<std::uint16_t>(std::clamp(e.xb, 0, 10000)));
    writeLeF32(c, kYb, e.yb);
    writeLe16(c, kInterval, static_cast<std::uint16_t>(std::clamp(e.interval, 1, 1440)));
    writeLe16(c, kDelay, static_cast<std::uint16_t>(std::clamp(e.delay, 200, 60000)));
}

void syncAnalogHardwareTypes(SettingsStore& store) {
    const auto input = store.bytes(SectionId::Input);
    const auto section = store.bytes(SectionId::Aninp);
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        // INPUT records are counted from zero, so input 7 is record 6. Its type byte is at 6 * 148
        // + 37 = 925 and goes to ANINP byte 1; that of input 8 is at 1073 and goes to byte 201.
        const std::size_t record = (kFirstAnalogInput + ch) * kInputRecordSize;
        analogChannel(section, static_cast<int>(ch))[kHardwareType] =
            input[record + kInputHardwareType];
    }
}

void analogDefaults(std::span<std::uint8_t> aninp) {
    for (std::size_t ch = 0; ch < kChannelCount; ++ch) {
        const auto c = analogChannel(aninp, static_cast<int>(ch));
        // Clears the options, the hardware type and both alarm conditions. The alarms must be set
        // afterwards, because 0 there means Above, not None. The type stays 0 until
        // syncAnalogHardwareTypes runs.
        std::fill_n(c.begin(), 4, 0);
        c[kAlarmA] = static_cast<std::uint8_t>(AlarmCondition::None);
        c[kAlarmB] = static_cast<std::uint8_t>(AlarmCondition::None);
        storeCp1250Text(c.subspan(kUnit, kUnitWidth), "V", kUnitChars);
        writeLe16(c, kXa, 0);
        writeLeF32(c, kYa, 0.0f);
        writeLe16(c, kXb, 10000);
        writeLeF32(c, kYb, 10.0f);
        writeLeF32(c, kHysteresis, 1.0f);
    }
}

std::string measuredUnit(int hardwareType) {
    return hardwareType == 2 ? "mV" : "mA";
}

std::string unitLabel(const std::string& unit, bool perMinute) {
    return "[" + unit + "]" + (perMinute ? "/min" : "");
}

double physicalValue(const AnalogEditor& c, double measured) {
    // Without this case equal measured values would divide by zero and give an infinity or NaN.
    if (c.xa == c.xb) {
        return c.ya;
    }
    // With the default points (0, 0.0) and (10000, 10.0), a measurement of 2500 gives 0 + 2500 *
    // 10 / 10000 = 2.5. The result is not limited to the two points: 12000 gives 12.0.
    return c.ya + (measured - c.xa) * (static_cast<double>(c.yb) - c.ya) / (c.xb - c.xa);
}

GaugeRange gaugeRange(const AnalogEditor& c) {
    // A falling line, such as ya = 10 and yb = 0, still gives a range of 0 to 10 with the minimum
    // first.
    return {std::min<double>(c.ya, c.yb), std::max<double>(c.ya, c.yb)};
}

Field& alarmConditionField(Layout& l, std::string_view name, std::uint32_t offset) {
    // The labels follow the values of AlarmCondition: 0 Above, 1 Below, 2 None. Reordering one
    // requires reordering the other.
    return l.u8(name, offset).list({"higher than", "lower than", "no alarm"});
}

Layout aninpSectionLayout() {
    Layout c;
    // Bit number 1 is the same bit as the mask kAddValueBit, 0x02.
    c.flag("addValueToMessage", kOptions, 1);
    c.u8("hardwareType", kHardwareType)
        .list({"binary (-)", "binary (+) 12V", "analog 0-10V", "analog 4-20mA"});
    alarmConditionField(c, "alarmA", kAlarmA);
    alarmConditionField(c, "alarmB", kAlarmB);
    // Single-precision floats travel as their four bytes.
    c.raw("thresholdA", kThresholdA, 4).real(-1000000.0, 100000000.0);
    c.raw("thresholdB", kThresholdB, 4).real(-100000000.0, 10000000.0);
    c.raw("gradient", kGradient, 4).real(-10000.0, 10000.0);
    c.raw("hysteresis", kHysteresis, 4).real(-10000.0, 10000.0);
    c.text("unit", kUnit, kUnitWidth).chars(kUnitChars);
    c.i16("xa", kXa).range(0, 10000);
    c.raw("ya", kYa, 4).real(-1000000.0, 1000000.0);
    c.i16("xb", kXb).range(0, 10000);
    c.raw("yb", kYb, 4).real(-1000000.0, 1000000.0);
    c.i16("interval", kInterval).range(1, 1440).in("min");
    // Unsigned, unlike xa, xb and interval, because 60000 exceeds the signed 16-bit maximum of
    // 32767.
    c.u16("delay", kDelay).range(200, 60000).in("ms");
    c.record("notifyA", kNotifyA, notificationLayout());
    c.record("notifyB", kNotifyB, notificationLayout());
    c.record("notifyGradient", kNotifyGradient, notificationLayout());
    Layout l;
    // The offsets in c are relative to one channel; repeating it every kChannelSize bytes places
    // the two copies at 0 and 200.
    l.repeat("channels", 0, kChannelCount, kChannelSize, std::move(c));
    return l;
}

}  // namespace nerim
