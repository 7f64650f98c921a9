#include "settings/settings_diff.h"

#include <gtest/gtest.h>

#include <random>

#include "screens/screen.h"
#include "sensors/analog_inputs.h"
#include "sensors/door_phone.h"
#include "sensors/temperature_sensor.h"
#include "settings/communication.h"
#include "settings/inputs.h"
#include "settings/settings_json.h"
#include "settings/system_events.h"
#include "timers/timers.h"

namespace nerim {
namespace {

// Every section holds bytes, and the sections of this change set hold values as their
// editors store them.
SettingsFile populatedFile(DeviceModel model) {
    SettingsStore store;
    store.model = model;
    std::mt19937 rng(model == DeviceModel::Quadrim ? 7 : 3);
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        for (auto& b : store.bytes(static_cast<SectionId>(i))) {
            b = static_cast<std::uint8_t>(rng());
        }
    }
    GprsEditor gprs;
    gprs.monitoring = true;
    gprs.apnName = "internet";
    gprs.protocol = 1;
    gprs.objectCode = "1234";
    gprs.stationIp = "10.1.2.3";
    gprs.stationPort = "9000";
    gprs.testPeriod = 120;
    collectGprsCfg(gprs, store.bytes(SectionId::GprsCfg));
    SmtpEditor smtp;
    smtp.server = "smtp.example.com";
    smtp.objectName = "Łódź";
    smtp.port = 465;
    collectSmtp(smtp, model, store.bytes(SectionId::Smtp));
    commDefaults(store.bytes(SectionId::Comm), builtInDefaultCodes());
    setAlarmAddLine(store.bytes(SectionId::Evnt), true);
    TimrRecord timers = store.get<TimrRecord>();
    timerDefaults(timers);
    TimerGrid grid{3, {{"1 ON", "", "", "", "06:00:00", ""}, {"0 OFF", "", "", "", "22:00", ""}}};
    TimerTexts texts;
    texts.states = {"0 OFF", "1 ON"};
    timers.timers[1] = collectTimer(grid, texts);
    store.set(timers);
    store.set(defaultScreen(model));
    analogDefaults(store.bytes(SectionId::Aninp));
    wireDefaults(store.bytes(SectionId::Wire), "Czujnik");
    doorPhoneDefaults(store.bytes(SectionId::Ptq1));
    auto inputs = store.get<InputSection>();
    inputs.inputs[1].setName("Drzwi wejściowe");
    store.set(inputs);

    SettingsImage image;
    EXPECT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    SettingsFile file;
    file.model = model;
    file.moduleId = {'N', 'R', '0', '1', '2', '3', '4', '5',
                     '6', '7', '8', '9', 'A', 'B', 'C', 'D'};
    file.image = image.bytes();
    file.notes = "sample";
    return file;
}

TEST(SettingsJsonAllSections, EverySectionIsDescribedAndRoundTripsByteForByte) {
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        if (id == SectionId::LogTxt || id == SectionId::LogBin) {
            continue;  // the logic sections are described with the logic
        }
        EXPECT_NE(sectionLayout(id), nullptr) << sectionName(id);
    }
    const FileSecrets secrets = defaultFileSecrets();
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        const SettingsFile original = populatedFile(model);
        const Json doc = settingsFileToJson(original);
        std::string error;
        const auto parsed = Json::parse(doc.dump(), &error);
        ASSERT_TRUE(parsed) << error;
        const auto back = settingsFileFromJson(*parsed, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(encodeSettingsFile(*back, secrets), encodeSettingsFile(original, secrets));
        // The values are there by name, not only as bytes.
        const std::string text = doc.dump();
        EXPECT_NE(text.find("\"objectName\": \"Lodz\""), std::string::npos);
        EXPECT_NE(text.find("\"transmissionKey\""), std::string::npos);
        EXPECT_NE(text.find("\"Kronos NET\""), std::string::npos);
    }
}

TEST(SettingsDiff, ListsExactlyTheChangedFields) {
    const SettingsFile a = populatedFile(DeviceModel::Nerim);
    SettingsImage image;
    image.bytes() = a.image;
    SettingsStore store;
    ASSERT_TRUE(image.applyToSettings(store));
    auto inputs = store.get<InputSection>();
    inputs.inputs[1].setName("Brama");
    store.set(inputs);
    auto timers = store.get<TimrRecord>();
    timers.timers[1].entries[1].hour = 21;
    store.set(timers);
    ASSERT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    SettingsFile b = a;
    b.image = image.bytes();

    const auto changes = diffSettingsFiles(a, b);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "INPUT.inputs[2].name");
    EXPECT_EQ(changes[0].before, "\"Drzwi wejściowe\"");
    EXPECT_EQ(changes[0].after, "\"Brama\"");
    EXPECT_EQ(changes[1].path, "TIMR.timers[2].entries[2].hour");
    EXPECT_EQ(changes[1].before, "22");
    EXPECT_EQ(changes[1].after, "21");

    EXPECT_TRUE(diffSettingsFiles(a, a).empty());
}

TEST(SettingsDiff, UndescribedBytesAndFileFieldsAreNamed) {
    const SettingsFile a = populatedFile(DeviceModel::Quadrim);
    SettingsFile b = a;
    b.notes = "other";
    // EVNT byte 110 lies in a stretch no field describes.
    SettingsImage image;
    image.bytes() = b.image;
    std::vector<std::uint8_t> evnt(sectionSize(SectionId::Evnt));
    ASSERT_TRUE(image.unpackSection("EVNT", evnt));
    evnt[110] ^= 0xFF;
    ASSERT_TRUE(image.packSection("EVNT", evnt));
    b.image = image.bytes();
    const auto changes = diffSettingsFiles(a, b);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "notes");
    EXPECT_EQ(changes[1].path, "EVNT.unusedBytes[110]");
}

}  // namespace
}  // namespace nerim
