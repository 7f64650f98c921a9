/*
 * Checks that a settings file survives the way through JSON and that two files are compared field
 * by field, with special care for passwords and keys. The tests start from a file built in memory:
 * a store is filled, packed into an image, and the image is put into a SettingsFile. To change
 * such a file, a test unpacks the image, alters a record and packs it again, since the file holds
 * just the image bytes. Secrets are left out of an export unless asked for, get a value from a new
 * configuration on import, and are reported by a diff without their values.
 */
#include "configuration/settings_diff.h"
#include "configuration/section_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "configuration/new_configuration.h"
#include "configuration/settings_json.h"
#include "screens/screen.h"
#include "sensors/analog_inputs.h"
#include "sensors/door_phone.h"
#include "sensors/temperature_sensor.h"
#include "settings/communication.h"
#include "settings/inputs.h"
#include "settings/system_events.h"
#include "timers/timers.h"

namespace nerim {
namespace {

// Every section holds bytes, and the sections of this change set hold values as their
// editors store them.
SettingsFile populatedFile(DeviceModel model) {
    SettingsStore store;
    store.model = model;
    // Fixed seeds make the random bytes the same on every call for a model, so two files built
    // separately can be compared. The models get different seeds and so different bytes.
    std::mt19937 rng(model == DeviceModel::Quadrim ? 7 : 3);
    // The random fill has to come first: the editors and defaults below write over parts of it,
    // and bytes they do not touch stay random. That shows whether the JSON also carries bytes no
    // editor knows.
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
    // The second row switches off at 22:00 and ends up in timer index 1, entry index 1; the diff
    // test below changes that very hour to 21.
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
    // This name is the "before" value the diff test expects, so the two have to be changed
    // together.
    inputs.inputs[1].setName("Drzwi wejściowe");
    store.set(inputs);

    SettingsImage image;
    // Building returns the size of the image when every section was packed, so any other number
    // means the file would be incomplete.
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
        const Json doc = settingsFileToJson(original, SecretFields::Included);
        std::string error;
        const auto parsed = parseJson(writeJson(doc), &error);
        ASSERT_TRUE(parsed) << error;
        const auto back = settingsFileFromJson(*parsed, &error);
        ASSERT_TRUE(back) << error;
        // The encoded files are compared and not the structures, with the same secrets for both,
        // so whatever is stored in a file takes part in the check.
        EXPECT_EQ(encodeSettingsFile(*back, secrets), encodeSettingsFile(original, secrets));
        // The values are there by name, not only as bytes.
        const std::string text = writeJson(doc);
        // The name was entered as "Łódź"; the export shows the stored value with its plain
        // letters.
        EXPECT_NE(text.find("\"objectName\": \"Lodz\""), std::string::npos);
        EXPECT_NE(text.find("\"transmissionKey\""), std::string::npos);
        EXPECT_NE(text.find("\"Kronos NET\""), std::string::npos);
    }
}

TEST(SettingsDiff, ListsExactlyTheChangedFields) {
    const SettingsFile a = populatedFile(DeviceModel::Nerim);
    SettingsImage image;
    // The image is the way back from a file to typed records: the file's bytes go into it, and
    // applying it fills the store.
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
    // Exactly two entries, although the whole image was rebuilt: packing the unchanged sections
    // again must not show up as a difference. The check is fatal because the entries are indexed
    // next.
    ASSERT_EQ(changes.size(), 2u);
    // Paths count from one, so index 1 in the code is inputs[2] here, and the same holds for
    // timers and entries. Texts are reported in quotes, numbers without.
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
    // Flipping all bits changes the byte whatever random value it has; writing a constant might
    // happen to match it.
    evnt[110] ^= 0xFF;
    ASSERT_TRUE(image.packSection("EVNT", evnt));
    b.image = image.bytes();
    const auto changes = diffSettingsFiles(a, b);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "notes");
    // Bytes without a description are named by their offset, counted from zero, unlike the
    // elements of a list.
    EXPECT_EQ(changes[1].path, "EVNT.unusedBytes[110]");
}

// The passwords and keys of the file, each with a value found nowhere else in it. The
// COMM texts are written over random bytes, so their fields hold more after the NUL.
struct SecretCase {
    SectionId section;
    std::string path;  // as the export names it
    std::string value;
};
// The COMM values fill their fields up to the terminator, with 6, 16 and 4 characters, so a mask
// that missed the last character would be noticed. A new secret field needs a row here, because
// the tests below expect exactly as many warnings and changes as there are rows.
const std::vector<SecretCase> kSecrets = {
    {SectionId::GprsCfg, "GPRSCFG.apnPassword", "ApnSekret1"},
    {SectionId::Smtp, "SMTP.password", "SmtpSekret2"},
    {SectionId::Comm, "COMM.commPassword", "Cp9913"},
    {SectionId::Comm, "COMM.transmissionKey", "TkSekret3Abcdefg"},
    {SectionId::Comm, "COMM.userPassword", "Up77"},
};

SettingsFile fileWithSecrets(DeviceModel model, std::string_view suffix = "") {
    // The suffix replaces the end of each secret and keeps its length: with "Z", Cp9913 becomes
    // Cp991Z. Two files built with different suffixes therefore differ in the secrets alone.
    SettingsFile file = populatedFile(model);
    SettingsImage image;
    image.bytes() = file.image;
    for (const SecretCase& c : kSecrets) {
        const std::string section(sectionName(c.section));
        std::vector<std::uint8_t> record(sectionSize(c.section));
        EXPECT_TRUE(image.unpackSection(section, record));
        // The walk over the fields reports paths without the section, so "COMM." has to be taken
        // off before comparing.
        const std::string name = c.path.substr(c.path.find('.') + 1);
        forEachField(*sectionLayout(c.section), record, "",
                     [&](const std::string& path, const Field& f, std::span<const std::uint8_t>) {
                         if (path == name) {
                             const std::string v =
                                 c.value.substr(0, c.value.size() - suffix.size()) +
                                 std::string(suffix);
                             std::copy(v.begin(), v.end(), record.begin() + f.offset);
                             // The terminator goes right after the text, or into the last byte of
                             // the field if the text fills it, and never beyond. What follows it
                             // in the field stays as it was, so old bytes behind a secret are part
                             // of the test.
                             record[f.offset + std::min<std::size_t>(v.size(), f.width - 1)] = 0;
                         }
                     });
        EXPECT_TRUE(image.packSection(section, record));
    }
    file.image = image.bytes();
    return file;
}

std::string hexOf(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The characters are taken as unsigned, since a negative one shifted right would give an index
    // before the first digit.
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(SettingsSecrets, ExportLeavesPasswordsAndKeysOutUnlessAskedFor) {
    const SettingsFile original = fileWithSecrets(DeviceModel::Quadrim);
    const std::string masked = writeJson(settingsFileToJson(original));
    const std::string full = writeJson(settingsFileToJson(original, SecretFields::Included));
    for (const SecretCase& c : kSecrets) {
        SCOPED_TRACE(c.path);
        const std::string name = c.path.substr(c.path.find('.') + 1);
        EXPECT_NE(masked.find("\"" + name + "\": null"), std::string::npos);
        // Neither as text nor as bytes kept for the round trip.
        EXPECT_EQ(masked.find(c.value), std::string::npos);
        // The first four characters are searched for as hex digits, "Up77" as 55703737, because
        // undescribed bytes are kept in the export and a secret could slip in there. Four is the
        // length of the shortest secret.
        EXPECT_EQ(masked.find(hexOf(c.value.substr(0, 4))), std::string::npos);
        EXPECT_NE(full.find("\"" + c.value + "\""), std::string::npos);
    }
    // The other fields are all there.
    EXPECT_NE(masked.find("\"apnName\": \"internet\""), std::string::npos);
    EXPECT_NE(masked.find("\"server\": \"smtp.example.com\""), std::string::npos);
}

TEST(SettingsSecrets, ImportOfALeftOutSecretKeepsANewConfigurationsDefault) {
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        const SettingsFile original = fileWithSecrets(model);
        const Json masked = settingsFileToJson(original);
        std::string error;
        std::vector<std::string> warnings;
        const auto back = settingsFileFromJson(masked, &error, &warnings);
        ASSERT_TRUE(back) << error;
        // One warning per secret, naming it (in the document's section order).
        ASSERT_EQ(warnings.size(), kSecrets.size());
        for (const SecretCase& c : kSecrets) {
            EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                    [&](const std::string& w) {
                                        return w.starts_with("sections." + c.path + ": ");
                                    }),
                      1)
                << c.path;
        }
        // Everything but the secrets came back as it was.
        EXPECT_EQ(settingsFileToJson(*back), masked);

        // A separate new configuration of the same model supplies the values that the left-out
        // secrets are expected to have.
        SettingsStore fresh;
        newConfiguration(fresh, model);
        SettingsImage image;
        image.bytes() = back->image;
        SettingsStore imported;
        ASSERT_TRUE(image.applyToSettings(imported));
        const CommEditor comm = showComm(imported.bytes(SectionId::Comm));
        const CommEditor freshComm = showComm(fresh.bytes(SectionId::Comm));
        EXPECT_EQ(comm.commPassword, freshComm.commPassword);
        EXPECT_EQ(comm.userPassword, freshComm.userPassword);
        // The key cannot be compared with the fresh one, because each new configuration gets its
        // own. What can be checked is its length and that it is not the original's.
        EXPECT_EQ(comm.transmissionKey.size(), 16u);
        EXPECT_NE(comm.transmissionKey, "TkSekret3Abcdefg");
        EXPECT_EQ(showSmtp(imported.bytes(SectionId::Smtp)).password,
                  showSmtp(fresh.bytes(SectionId::Smtp)).password);
        EXPECT_EQ(showGprsCfg(imported.bytes(SectionId::GprsCfg)).apnPassword,
                  showGprsCfg(fresh.bytes(SectionId::GprsCfg)).apnPassword);
    }
    // A null anywhere else is still an error naming the field, and so is a null secret
    // where no new configuration stands behind it.
    Json doc = settingsFileToJson(fileWithSecrets(DeviceModel::Nerim));
    doc["sections"]["SMTP"]["server"] = nullptr;
    std::string error;
    EXPECT_FALSE(settingsFileFromJson(doc, &error));
    EXPECT_NE(error.find("sections.SMTP.server"), std::string::npos) << error;
    std::vector<std::uint8_t> comm(sectionSize(SectionId::Comm));
    // Reading a single section into a bare record gives the import no defaults to fall back on, so
    // the null password is an error here, although the whole file above accepted it.
    EXPECT_FALSE(sectionFromJson(
        SectionId::Comm,
        settingsFileToJson(fileWithSecrets(DeviceModel::Nerim)).at("sections").at("COMM"), comm,
        &error));
    EXPECT_NE(error.find("sections.COMM.commPassword"), std::string::npos) << error;
}

TEST(SettingsSecrets, DiffSaysASecretChangedWithoutItsValues) {
    const SettingsFile a = fileWithSecrets(DeviceModel::Nerim);
    // Both files come from the same seed, so apart from the secrets and the note set below they
    // are equal.
    SettingsFile b = fileWithSecrets(DeviceModel::Nerim, "Z");
    b.notes = "other";
    const auto changes = diffSettingsFiles(a, b);
    // One change for each secret and one for the note, which comes first because fields of the
    // file itself are listed before the sections.
    ASSERT_EQ(changes.size(), kSecrets.size() + 1);
    EXPECT_EQ(changes[0].path, "notes");
    EXPECT_FALSE(changes[0].secret);
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_TRUE(changes[i].secret) << changes[i].path;
        EXPECT_EQ(changes[i].before, "");
        EXPECT_EQ(changes[i].after, "");
        paths.push_back(changes[i].path);
    }
    std::vector<std::string> expected;
    for (const SecretCase& c : kSecrets) {
        expected.push_back(c.path);
    }
    // Both lists are sorted because the diff follows the order of the sections, which need not be
    // the order of the table.
    std::sort(paths.begin(), paths.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
}

}  // namespace
}  // namespace nerim
