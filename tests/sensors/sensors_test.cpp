/*
 * Checks how sensor settings are converted between editor values and section bytes. Each editor is
 * filled by a show function and written back by a collect or store function, and the tests compare
 * both the raw bytes and the values shown again. Several sections are first filled with a marker
 * byte, which tells the bytes the defaults write from those they leave alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/bytes.h"
#include "sensors/analog_inputs.h"
#include "sensors/door_phone.h"
#include "sensors/temperature_sensor.h"
#include "settings/settings_store.h"

namespace nerim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TemperatureOffset, HalfDegreesBothWays) {
    struct Case {
        double celsius;
        std::uint8_t stored;
        double shown;
    };
    const Case cases[] = {
        {-2.5, 0xFB, -2.5}, {0.0, 0x00, 0.0}, {5.0, 0x0A, 5.0},   {-5.0, 0xF6, -5.0},
        {1.3, 0x03, 1.5},   {9.0, 0x0A, 5.0}, {-0.7, 0xFF, -0.5},
    };
    for (const Case& c : cases) {
        TemperatureEditor e;
        e.offset = c.celsius;
        Bytes wire(256, 0);
        collectWire(e, wire);
        EXPECT_EQ(wire[wire::kOffset], c.stored) << c.celsius;
        EXPECT_DOUBLE_EQ(showWire(wire).offset, c.shown) << c.celsius;
    }
}

TEST(TemperatureSensor, NameOptionsAndDefaults) {
    Bytes wire(256, 0);
    // The defaults must leave this byte as it is. Collecting then changes only bit 0, for
    // addTemperature, so 0xF4 becomes 0xF5.
    wire[wire::kOptions] = 0xF4;  // bits the panel does not edit
    wire[wire::kMapHumidity] = 1;
    wire[wire::kNotifyA] = 0x11;
    wireDefaults(wire, "Czujnik");
    const TemperatureEditor d = showWire(wire);
    EXPECT_EQ(d.name, "Czujnik");
    EXPECT_FLOAT_EQ(d.thresholdA, 99.0f);
    EXPECT_FLOAT_EQ(d.thresholdB, 0.0f);
    EXPECT_FLOAT_EQ(d.gradient, 10.0f);
    EXPECT_FLOAT_EQ(d.hysteresis, 1.0f);
    EXPECT_EQ(d.alarmA, 2);
    EXPECT_EQ(d.alarmB, 2);
    EXPECT_EQ(d.interval, 30);
    EXPECT_EQ(d.offset, 0.0);
    EXPECT_EQ(wire[wire::kOptions], 0xF4);
    EXPECT_EQ(wire[wire::kMapHumidity], 1);
    EXPECT_EQ(wire[wire::kNotifyA], 0x11);

    TemperatureEditor e = d;
    // Polish letters are stored as their plain Latin ones, so ł becomes l, and the name is cut to
    // 20 characters, ending at the n of "na".
    e.name = "Czujnik w łazience na piętrze";  // 29 characters
    e.addTemperature = true;
    e.mapHumidity = false;
    collectWire(e, wire);
    EXPECT_EQ(showWire(wire).name, "Czujnik w lazience n");
    EXPECT_EQ(wire[wire::kOptions], 0xF5);
    EXPECT_EQ(wire[wire::kMapHumidity], 0);
    // Thresholds are stored as the bits of a 32-bit float, low byte first.
    EXPECT_EQ(readLe32(wire, wire::kThresholdA), 0x42C60000u);  // 99.0f
}

TEST(AnalogInputs, DefaultsScalingAndGauge) {
    SettingsStore store;
    auto aninp = store.bytes(SectionId::Aninp);
    // Any byte that still holds 0x5A after the defaults was not written by them.
    for (auto& b : aninp) {
        b = 0x5A;
    }
    analogDefaults(aninp);
    for (int ch = 0; ch < 2; ++ch) {
        const auto c = analogChannel(aninp, ch);
        const AnalogEditor e = showAnalogChannel(c);
        EXPECT_EQ(c[0], 0);
        EXPECT_EQ(c[1], 0);
        EXPECT_EQ(e.alarmA, 2);
        EXPECT_EQ(e.alarmB, 2);
        EXPECT_EQ(e.unit, "V");
        EXPECT_EQ(e.xa, 0);
        EXPECT_EQ(e.xb, 10000);
        EXPECT_FLOAT_EQ(e.ya, 0.0f);
        EXPECT_FLOAT_EQ(e.yb, 10.0f);
        EXPECT_FLOAT_EQ(e.hysteresis, 1.0f);
        // The value lies on the line through (xa, ya) and (xb, yb): 5000 is halfway from 0 to
        // 10000, so it gives half of 10.
        EXPECT_DOUBLE_EQ(physicalValue(e, 5000), 5.0);
        EXPECT_EQ(c[aninp::kDelay], 0x5A);  // kept
        EXPECT_EQ(c[aninp::kNotifyA], 0x5A);
    }

    AnalogEditor e = showAnalogChannel(analogChannel(aninp, 1));
    e.ya = 20.0f;
    e.yb = -10.0f;
    // A falling line has its larger value at the start, so the range has to order ya and yb rather
    // than take them as they come.
    const GaugeRange g = gaugeRange(e);
    EXPECT_EQ(g.minimum, -10.0);
    EXPECT_EQ(g.maximum, 20.0);
    // With equal x values the slope would divide by zero; the result is ya instead.
    e.xb = e.xa;
    EXPECT_DOUBLE_EQ(physicalValue(e, 1234), 20.0);  // no line through one point

    e.unit = "kPa/m2";  // six characters
    e.addValueToMessage = true;
    e.xa = 400;
    // The unit keeps five characters, and addValueToMessage is bit 1 of the channel's first byte.
    storeAnalogChannel(e, analogChannel(aninp, 1));
    const AnalogEditor shown = showAnalogChannel(analogChannel(aninp, 1));
    EXPECT_EQ(shown.unit, "kPa/m");
    EXPECT_EQ(shown.xa, 400);
    EXPECT_EQ(analogChannel(aninp, 1)[0], 0x02);
    EXPECT_EQ(unitLabel(shown.unit, false), "[kPa/m]");
    EXPECT_EQ(unitLabel(shown.unit, true), "[kPa/m]/min");
}

TEST(AnalogInputs, HardwareTypeFollowsInputsSevenAndEight) {
    SettingsStore store;
    // Input records take 148 bytes with the hardware type at byte 37. Records 6 and 7 are inputs
    // seven and eight, and their types go to the second byte of channels 0 and 1.
    store.bytes(SectionId::Input)[6 * 148 + 37] = 2;
    store.bytes(SectionId::Input)[7 * 148 + 37] = 3;
    syncAnalogHardwareTypes(store);
    const auto aninp = store.bytes(SectionId::Aninp);
    EXPECT_EQ(analogChannel(aninp, 0)[1], 2);
    EXPECT_EQ(analogChannel(aninp, 1)[1], 3);
    EXPECT_EQ(measuredUnit(2), "mV");
    EXPECT_EQ(measuredUnit(3), "mA");
}

TEST(DoorPhone, MakerPresets) {
    DoorPhoneEditor e;
    // The number is an index into kDoorPhoneMakers, and choosing one overwrites the echo and both
    // gains in the editor.
    chooseDoorPhoneMaker(e, 1);
    EXPECT_EQ(kDoorPhoneMakers[1].name, "Commax");
    EXPECT_EQ(e.maker, 1);
    EXPECT_EQ(e.resistance, 1);  // small
    EXPECT_EQ(e.echo, 35);
    EXPECT_EQ(e.micGain, 8);
    EXPECT_EQ(e.speakerGain, 70);
    chooseDoorPhoneMaker(e, 8);
    EXPECT_EQ(e.echo, 246);
    EXPECT_EQ(e.speakerGain, 20);
}

TEST(DoorPhone, CollectShowDefaultsAndCallMark) {
    // The filler shows that the defaults also clear bytes without a setting of their own, such as
    // the first and the last.
    Bytes ptq1(64, 0xEE);
    doorPhoneDefaults(ptq1);
    EXPECT_EQ(ptq1[ptq1::kSpeakerGain], 50);
    EXPECT_EQ(ptq1[ptq1::kMicGain], 8);
    EXPECT_EQ(ptq1[ptq1::kEcho], 98);
    EXPECT_EQ(ptq1[ptq1::kResistance], 2);
    EXPECT_EQ(ptq1[0], 0);
    EXPECT_EQ(ptq1[63], 0);

    DoorPhoneEditor e = showDoorPhone(ptq1);
    chooseDoorPhoneMaker(e, 3);
    e.dtmf = "1234";
    e.forwarding = 2;
    e.delay = 12;
    collectDoorPhone(e, ptq1);
    EXPECT_EQ(ptq1[ptq1::kMaker], 3);  // a four-character code leaves the maker intact
    EXPECT_EQ(ptq1[6], 0);
    const DoorPhoneEditor shown = showDoorPhone(ptq1);
    EXPECT_EQ(shown.dtmf, "1234");
    EXPECT_EQ(shown.echo, 102);
    EXPECT_EQ(shown.forwarding, 2);
    EXPECT_EQ(shown.delay, 12);

    markDoorCallNotificationEdited(ptq1);
    EXPECT_EQ(ptq1[61], 107);
    EXPECT_EQ(ptq1[62], 60);
    // Equal pointers prove that the result is a view into the section from byte 12, not a copy, so
    // it is valid only as long as the section's bytes are.
    EXPECT_EQ(doorCallNotification(ptq1).data(), ptq1.data() + 12);
}

}  // namespace
}  // namespace nerim
