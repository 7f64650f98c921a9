/*
 * Exercises settings held as INI text: defaults when nothing is stored, tolerant parsing, edits
 * that leave the other lines alone, and saving to disk. The fixture points XDG_CONFIG_HOME at a
 * fresh temporary folder before each test, so loading and saving happen there and not in the
 * user's own configuration. Tests of parsing and editing work on strings and touch no settings
 * file.
 */
#include "text/app_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/paths.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

// A config folder of its own for every test.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "nerim-config-XXXXXX").string();
        // mkdtemp creates the folder and overwrites the six X characters in place, so the pattern
        // has to be a writable string. root_ takes a copy of the result, which outlives the local
        // buffer.
        root_ = ::mkdtemp(pattern.data());
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A file that cannot be opened gives an empty string, so the comparison in the test fails
    // instead of throwing.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& p, const std::string& text) {
        // The fresh root has no NerimManager folder yet, and ofstream does not create folders.
        fs::create_directories(p.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the test loads the file.
        std::ofstream(p) << text;
    }

    fs::path root_;
};

TEST_F(AppSettingsTest, MissingFileGivesTheDefaultsWithoutAMessage) {
    EXPECT_EQ(appSettingsPath(), root_ / "NerimManager" / "config.ini");
    const AppSettingsLoad load = loadAppSettings();
    // An absent file is a normal start and gives no message key, unlike an unreadable one, which
    // gives IDS_616.
    EXPECT_TRUE(load.messageKey.empty());
    EXPECT_EQ(load.settings.language(), Language::Polish);
    EXPECT_EQ(load.settings.model(), DeviceModel::Nerim);
}

TEST_F(AppSettingsTest, SavedSettingsLoadAgain) {
    AppSettings settings;
    settings.setLanguage(Language::English);
    settings.setModel(DeviceModel::Quadrim);
    settings.setValue("Remote", "BridgeHost", "bridge.example.net");
    const AppSettingsSave save = saveAppSettings(settings);
    ASSERT_TRUE(save.ok) << save.detail;
    // The exact text fixes the stored form: English is 2, Quadrim is 1, and an empty line parts
    // the sections.
    EXPECT_EQ(read(appSettingsPath()),
              "[LANGID]\nID=2\n\n[HARDID]\nID=1\n\n[Remote]\nBridgeHost=bridge.example.net\n");

    const AppSettingsLoad load = loadAppSettings();
    ASSERT_TRUE(load.messageKey.empty()) << load.detail;
    EXPECT_EQ(load.settings.language(), Language::English);
    EXPECT_EQ(load.settings.model(), DeviceModel::Quadrim);
    EXPECT_EQ(load.settings.value("Remote", "BridgeHost", ""), "bridge.example.net");
    // Comparing the whole text also catches lines that the getters above do not ask for.
    EXPECT_EQ(load.settings.toText(), settings.toText());
}

TEST_F(AppSettingsTest, ValuesAsAnIniReaderSeesThem) {
    struct Case {
        const char* text;
        Language language;
        DeviceModel model;
    };
    // Section and key names match in any case, and blanks around a value and quotes are dropped. A
    // number outside the known range (language 9, model 2) or with trailing letters ("1x") gives
    // the default, as does a key that stands before the first section.
    const Case cases[] = {
        {"[LANGID]\nID=2\n[HARDID]\nID=1\n", Language::English, DeviceModel::Quadrim},
        {"[langid]\r\n id = 7 \r\n[HardId]\r\nid=0\r\n", Language::Slovak, DeviceModel::Nerim},
        {"[LANGID]\nID=\"4\"\n", Language::German, DeviceModel::Nerim},
        {"[LANGID]\nID=9\n[HARDID]\nID=2\n", Language::Polish, DeviceModel::Nerim},
        {"[LANGID]\nID=abc\n[HARDID]\nID=1x\n", Language::Polish, DeviceModel::Nerim},
        {"; no sections at all\nID=3\n", Language::Polish, DeviceModel::Nerim},
        {"[LANGID]\n;ID=3\n", Language::Polish, DeviceModel::Nerim},
        {"", Language::Polish, DeviceModel::Nerim},
    };
    for (const Case& c : cases) {
        const AppSettings s = AppSettings::parse(c.text);
        EXPECT_EQ(s.language(), c.language) << c.text;
        EXPECT_EQ(s.model(), c.model) << c.text;
    }
}

TEST_F(AppSettingsTest, EditingKeepsCommentsAndOtherKeys) {
    AppSettings s = AppSettings::parse(
        "; written by hand\n[LANGID]\nID=1\n\n; the port of the test bench\n[Link]\nPort = "
        "/dev/ttyACM3\n");
    s.setLanguage(Language::Czech);
    // "link" finds the existing [Link], whose spelling stays; the new key goes after the section's
    // last one.
    s.setValue("link", "Baud", 115200);
    // No such section exists yet, so it is added at the end after an empty line.
    s.setValue("Security", "FixedIv", "0011223344556677");
    EXPECT_EQ(s.toText(),
              "; written by hand\n[LANGID]\nID=5\n\n; the port of the test bench\n[Link]\nPort = "
              "/dev/ttyACM3\nBaud=115200\n\n[Security]\nFixedIv=0011223344556677\n");
    EXPECT_EQ(s.intValue("LINK", "baud", 0), 115200);
    EXPECT_EQ(s.value("Link", "Port", ""), "/dev/ttyACM3");
    s.remove("Link", "Port");
    // Without a fallback argument an absent key tests false, which tells it apart from a key that
    // has a value.
    EXPECT_FALSE(s.value("Link", "Port"));
    EXPECT_EQ(s.value("Link", "Missing", "fallback"), "fallback");
}

TEST_F(AppSettingsTest, UnreadableFileKeepsTheDefaults) {
    fs::create_directories(appSettingsPath());  // a folder where the file should be
    const AppSettingsLoad load = loadAppSettings();
    EXPECT_EQ(load.messageKey, "IDS_616");
    EXPECT_NE(load.detail.find("config.ini"), std::string::npos);
    EXPECT_EQ(load.settings.language(), Language::Polish);
    EXPECT_EQ(load.settings.model(), DeviceModel::Nerim);

    AppSettings settings;
    settings.setLanguage(Language::Swedish);
    const AppSettingsSave save = saveAppSettings(settings);
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.messageKey, "IDS_610");
    EXPECT_EQ(save.captionKey, "IDS_611");
    // A failed save must leave what stood at the path in place.
    EXPECT_TRUE(fs::is_directory(appSettingsPath()));
}

TEST_F(AppSettingsTest, SaveReplacesTheWholeFile) {
    write(appSettingsPath(), "[LANGID]\nID=3\n[Old]\nkey=value\n");
    AppSettingsLoad load = loadAppSettings();
    load.settings.setModel(DeviceModel::Quadrim);
    ASSERT_TRUE(saveAppSettings(load.settings).ok);
    // Sections the program does not know survive a load and save; the missing [HARDID] is
    // appended.
    EXPECT_EQ(read(appSettingsPath()), "[LANGID]\nID=3\n[Old]\nkey=value\n\n[HARDID]\nID=1\n");
    // Counts the entries beside the settings file, itself included.
    EXPECT_EQ(std::distance(fs::directory_iterator(appSettingsPath().parent_path()),
                            fs::directory_iterator()),
              1)
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace nerim
