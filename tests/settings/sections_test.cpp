/*
 * Checks the rules between what a user types and what the module stores: cutting and converting
 * cell texts, limits and scaling of fields, the values of a new configuration, and the phone
 * number list with its CSV and line formats. Sections live in a SettingsStore; a test gets a typed
 * record, changes it and puts it back with set, or hands the store to a function that does the
 * work. Some tests carry data the whole way and back, through a settings file on disk or by
 * running the nerimctl program, and compare the results. Those two write to the system's temporary
 * directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "configuration/new_configuration.h"
#include "configuration/section_layouts.h"
#include "configuration/settings_file.h"
#include "os/process.h"
#include "settings/device_model.h"
#include "settings/editor_rules.h"
#include "settings/fields.h"
#include "settings/number_list.h"
#include "settings/options.h"
#include "settings/outputs.h"
#include "text/ui_text.h"

namespace nerim {
namespace {

// Two limits work one after the other: the cell keeps 20 characters, then the record keeps 20
// bytes. They agree for ASCII, but 25 two-byte letters are first cut to 20 letters, which is 40
// bytes, and then to 10 letters.
TEST(EditorRules, NamesAreCutToTwentyBytesWithoutSplittingACharacter) {
    InputRecord in{};
    const std::string ascii25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    in.setName(inputNameCell(ascii25));
    EXPECT_EQ(in.nameUtf8(), "ABCDEFGHIJKLMNOPQRST");
    const std::string polish25 = "ąąąąąąąąąąąąąąąąąąąąąąąąą";  // 2 bytes each
    EXPECT_EQ(utf8Length(inputNameCell(polish25)), 20u);
    in.setName(inputNameCell(polish25));
    EXPECT_EQ(in.nameUtf8(), "ąąąąąąąąąą");  // 10 characters, 20 bytes
    // The byte after the 20 name bytes has to stay zero, since a name of full length has its
    // terminator there.
    EXPECT_EQ(in.name[20], 0);
    // Nine two-byte letters and the X take 19 bytes. The last letter would be the 20th and 21st
    // byte, so it is dropped whole and one byte stays unused; storing half of it would leave
    // invalid UTF-8.
    in.setName("ąąąąąąąąąXą");  // the last ą would need bytes 20..21
    EXPECT_EQ(in.nameUtf8(), "ąąąąąąąąąX");
}

TEST(EditorRules, NotificationCellsFollowTheStoringRules) {
    // A code of one character is stored as no code at all, and a longer one keeps its first two
    // characters.
    EXPECT_EQ(tcpCodeFromCell("7"), (std::array<char, 2>{0, 0}));
    EXPECT_EQ(tcpCodeFromCell("7A9"), (std::array<char, 2>{'7', 'A'}));
    // Entries that are no message code do not make room for later ones: x and Z are left out, and
    // the 3 at the end does not move up although two places stay zero. Commas are optional on
    // input, as the next case shows, but are written between the codes when shown.
    EXPECT_EQ(voiceMessagesFromCell("1,2,m,x,Z,9,3"), (std::array<char, 5>{'1', '2', 'm', 0, 0}));
    EXPECT_EQ(voiceMessagesFromCell("abcdef<m0"), (std::array<char, 5>{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(voiceMessagesToCell({'1', '2', 'm', 0, 0}), "1,2,m");
    EXPECT_EQ(replacePolishLetters("Zażółć gęślą jaźń ŁÓDŹ Śń"), "Zazolc gesla jazn LODZ Sn");

    NotificationEditor e;
    e.text = "Włamanie w łazience, strefa numer 1";
    // Recipient n is bit n of the stored byte, counted from zero, so the first and the eighth give
    // 0x01 + 0x80 = 0x81.
    e.smsTo[0] = e.smsTo[7] = true;
    e.tcpCode = "7";
    e.push = true;
    e.pushClass = 2;
    InputNotification r{};
    // A marker in a byte the editor does not know: storing has to change the record in place and
    // not build it anew.
    r.unused39[0] = 0x5A;
    storeNotification(e, r);
    // The Polish letters are replaced first, then the text is cut to 30 characters, which ends it
    // inside the word "numer".
    EXPECT_EQ(r.textUtf8(), "Wlamanie w lazience, strefa nu");
    EXPECT_EQ(r.smsTo, 0x81);
    EXPECT_EQ(r.tcpCode[0], 0);
    // The whole flags byte is compared, so the push class must be stored elsewhere and no other
    // flag may be set.
    EXPECT_EQ(r.flags, InputNotification::kPush);
    EXPECT_EQ(r.unused39[0], 0x5A);
    EXPECT_EQ(showNotification(r).smsTo, e.smsTo);
    EXPECT_EQ(violationTextForName("Brama główna", 3), "Brama glowna (3)");
}

TEST(EditorRules, RangesOfTheSpinEditors) {
    struct Case {
        std::uint8_t unit;
        std::int64_t value;
        bool accepted;
    };
    // The permitted range depends on the unit: 10000 passes and 50000 fails for unit 1, while unit
    // 0 takes 1000000 but nothing as low as 99. A value must therefore be judged together with its
    // unit.
    const Case cases[] = {{1, 50000, false}, {1, 10000, true}, {1, 0, false},
                          {0, 99, false},    {0, 100, true},   {0, 1000000, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(delayTimeAccepted(c.unit, c.value), c.accepted) << int(c.unit) << " " << c.value;
    }
    // The other spin editors take the limits of their field descriptions.
    auto accepted = [](SectionId id, std::string_view name, double v) {
        const Field* f = findField(id, name);
        // A fatal ASSERT cannot be used here because it returns without a value, and this lambda
        // returns a bool. A missing field is therefore reported and the empty limits stand in, so
        // that no null pointer is followed.
        EXPECT_NE(f, nullptr) << name;
        const EditorLimits l = f ? editorLimits(*f) : EditorLimits{};
        return v >= l.minimum && v <= l.maximum;
    };
    EXPECT_FALSE(accepted(SectionId::Times, "smsWaitTime", 35));
    EXPECT_FALSE(accepted(SectionId::Times, "ringTime", 121));
    EXPECT_FALSE(accepted(SectionId::Times, "clipTime", 11));
    // 16777215 is 0xFFFFFF, the largest number three bytes can hold, and is still accepted; one
    // more is refused.
    EXPECT_FALSE(accepted(SectionId::Out, "outputs.onTime", 16777216));
    EXPECT_TRUE(accepted(SectionId::Out, "outputs.onTime", 16777215));
}

// The editors' limits as the pages must offer them, in the units the user sees.
TEST(FieldDescriptions, CarryTheLimitsOfTheirEditors) {
    // A row describes either a number or a text. Numbers have a range, a step and decimals with
    // chars at 0; texts have their greatest length in chars, and their range stays 0 to 0. Minimum
    // and maximum are shown values, not stored ones, as the year and the wire offset make plain.
    struct Case {
        SectionId section;
        std::string_view field;
        double minimum, maximum, step;
        int decimals, chars;
    };
    const Case cases[] = {
        {SectionId::GprsCfg, "testPeriod", 15, 600, 10, 0, 0},
        {SectionId::GprsCfg, "apnName", 0, 0, 1, 0, 32},
        {SectionId::Smtp, "port", 0, 65535, 1, 0, 0},
        {SectionId::Smtp, "server", 0, 0, 1, 0, 31},
        {SectionId::Smtp, "sender", 0, 0, 1, 0, 31},
        {SectionId::Timr, "timers.entries.year", 2013, 2040, 1, 0, 0},
        {SectionId::Timr, "timers.entries.month", 1, 12, 1, 0, 0},
        {SectionId::Timr, "timers.entries.day", 1, 31, 1, 0, 0},
        {SectionId::Aninp, "channels.thresholdA", -1000000, 100000000, 0.1, 1, 0},
        {SectionId::Aninp, "channels.thresholdB", -100000000, 10000000, 0.1, 1, 0},
        {SectionId::Aninp, "channels.gradient", -10000, 10000, 0.1, 1, 0},
        {SectionId::Aninp, "channels.hysteresis", -10000, 10000, 0.1, 1, 0},
        {SectionId::Aninp, "channels.ya", -1000000, 1000000, 0.1, 1, 0},
        {SectionId::Aninp, "channels.xb", 0, 10000, 1, 0, 0},
        {SectionId::Aninp, "channels.interval", 1, 1440, 1, 0, 0},
        {SectionId::Aninp, "channels.delay", 200, 60000, 1, 0, 0},
        {SectionId::Wire, "thresholdA", -55, 120, 0.1, 1, 0},
        {SectionId::Wire, "gradient", -100, 100, 0.1, 1, 0},
        {SectionId::Wire, "hysteresis", 0.5, 20, 0.1, 1, 0},
        {SectionId::Wire, "interval", 1, 1440, 1, 0, 0},
        {SectionId::Wire, "offset", -5, 5, 0.5, 1, 0},
        {SectionId::Opt, "simNumber", 0, 0, 1, 0, 19},
        {SectionId::Opt, "smsCentre", 0, 0, 1, 0, 15},
        {SectionId::Opt, "ussdCode", 0, 0, 1, 0, 8},
        {SectionId::Opt, "acLossDelay", 0, 65000, 60, 0, 0},
        {SectionId::Opt, "callAnswerTime", 0, 60, 1, 0, 0},
        {SectionId::Opt, "minCredit", 5, 100, 1, 0, 0},
        {SectionId::Opt, "clockCorrection", -90, 90, 1, 0, 0},
        {SectionId::Opt, "timeZone", -24, 24, 1, 0, 0},
        {SectionId::Times, "smsWaitTime", 10, 30, 1, 0, 0},
        {SectionId::Count, "callQueue", 0, 100, 1, 0, 0},
        {SectionId::Comm, "logEntries", 10, 1500, 1, 0, 0},
        {SectionId::Ptq1, "delay", 0, 30, 1, 0, 0},
        {SectionId::Ptq1, "speakerGain", 1, 100, 1, 0, 0},
        {SectionId::Input, "inputs.lockMinutes", 0, 10000, 1, 0, 0},
        {SectionId::Input, "inputs.onViolation.text", 0, 0, 1, 0, 30},
        {SectionId::Out, "outputs.dtmfOn", 0, 0, 1, 0, 4},
        {SectionId::Users, "users.phone", 0, 0, 1, 0, 16},
    };
    for (const Case& c : cases) {
        // The trace names the section and field in a failure message, since all rows share the
        // same checks.
        SCOPED_TRACE(std::string(sectionName(c.section)) + "." + std::string(c.field));
        const Field* f = findField(c.section, c.field);
        // Fatal, because the pointer is followed next. It also ends the test before the unchecked
        // lookups after the loop, whose two fields both have a row in the table.
        ASSERT_NE(f, nullptr);
        const EditorLimits l = editorLimits(*f);
        EXPECT_DOUBLE_EQ(l.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(l.maximum, c.maximum);
        EXPECT_DOUBLE_EQ(l.step, c.step);
        EXPECT_EQ(l.decimals, c.decimals);
        EXPECT_EQ(l.chars, c.chars);
    }
    // Shown and stored values convert both ways.
    const Field& year = *findField(SectionId::Timr, "timers.entries.year");
    // Years are stored counted from 1900: 2024 - 1900 = 124.
    EXPECT_EQ(storedValue(year, 2024), 124);
    const Field& offset = *findField(SectionId::Wire, "offset");
    // The offset is stored in half units, so -2.5 / 0.5 = -5 going in, and 3 * 0.5 = 1.5 coming
    // out.
    EXPECT_EQ(storedValue(offset, -2.5), -5);
    EXPECT_DOUBLE_EQ(shownValue(offset, 3), 1.5);
}

TEST(EditorRules, PinUssdAndPaste) {
    // A PIN counts when all four places hold digits. Three digits, or three and the underscore of
    // an unfilled place, give an empty PIN and not a shortened one.
    EXPECT_EQ(pinFromField("123"), "");
    EXPECT_EQ(pinFromField("123_"), "");
    EXPECT_EQ(pinFromField("1234"), "1234");
    // The text after the closing # is left out, so the operator's name in the example does not
    // become part of the code.
    EXPECT_EQ(ussdFromExample("*127*1# NJU"), "*127*1#");

    InputRecord a{}, b{};
    a.setName("Okno");
    a.delayTime = 500;
    a.userCannotLock = 1;
    b.userCannotLock = 0;
    // Pasting takes the name and the delay from the copied input but leaves the target its own
    // userCannotLock, which is why the two inputs start with different values.
    pasteInput(copyInput(a), b);
    EXPECT_EQ(b.nameUtf8(), "Okno");
    EXPECT_EQ(static_cast<std::uint32_t>(b.delayTime), 500u);
    EXPECT_EQ(b.userCannotLock, 0);
}

TEST(Sections, ClipUsersKeepOnlyBitsZeroToEight) {
    SettingsStore store;
    auto out = store.get<OutSection>();
    // All 16 bits are set so that the refresh has something to clear: 0xFFFF cut to bits 0 to 8 is
    // 0x1FF.
    out.outputs[2].clipUsers = 0xFFFF;
    store.set(out);
    clipUsersOnRefresh(store);
    EXPECT_EQ(static_cast<std::uint16_t>(store.get<OutSection>().outputs[2].clipUsers), 0x1FF);
}

TEST(Sections, OptByteTenIsWrittenForNerimOnly) {
    for (const DeviceModel m : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        SettingsStore store;
        newConfiguration(store, m);
        // Must come before the users grid is stored. The service number and the phone of user 1
        // share one place, so the grid's +48111 replaces this number for Nerim, while Quadrim has
        // to keep it.
        setServiceNumber(store, "+48500600700");
        storeUsersGrid(std::vector<UserRow>(8, UserRow{"Jan", "+48111", "j@x.pl", 'b'}), store);
        // The eight rows give 7 for Nerim; for Quadrim the byte keeps the 0 of the new
        // configuration.
        EXPECT_EQ(static_cast<std::uint16_t>(store.get<OptRecord>().userRowsMinus2),
                  m == DeviceModel::Nerim ? 7 : 0);
        // Quadrim keeps user 1's phone: it is the service number.
        EXPECT_EQ(serviceNumber(store), m == DeviceModel::Nerim ? "+48111" : "+48500600700");
    }
    EXPECT_EQ(modelTraits(DeviceModel::Quadrim).recipientHeaders[0], "a");
    EXPECT_EQ(modelTraits(DeviceModel::Nerim).recipientHeaders[7], "8");
    EXPECT_TRUE(modelTraits(DeviceModel::Quadrim).ptq1Travels);
    EXPECT_FALSE(modelTraits(DeviceModel::Nerim).ptq1Travels);
}

TEST(Sections, NewConfigurationValues) {
    // Set before the configuration is made, because the default names and the test text are taken
    // from the texts of the current language. "System ok", "Output 1" and "Zone 8" below depend on
    // it.
    setUiLanguage(Language::English);
    SettingsStore store;
    newConfiguration(store, DeviceModel::Nerim);
    const auto test = store.get<TestRecord>();
    EXPECT_EQ(test.testTextUtf8(), "System ok");
    EXPECT_EQ(test.testTo, 1);
    EXPECT_EQ(test.testHour, 24);
    EXPECT_EQ(test.testType, 0);
    const auto count = store.get<CountRecord>();
    // The counters are copied into arrays of int so that one check compares them all. The outer
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::array<int, 6>{count.dailySms, count.reserved1, count.dailyCalls,
                                  count.dailyEmails, count.callQueue, count.reserved7}),
              (std::array<int, 6>{40, 10, 40, 100, 1, 3}));
    const auto times = store.get<TimesRecord>();
    EXPECT_EQ(static_cast<int>(times.ringTime), 20);
    EXPECT_EQ(times.clipTime, 0);
    EXPECT_EQ(times.smsWaitTime, 15);
    const auto opt = store.get<OptRecord>();
    EXPECT_EQ(opt.flagsA, 0x06);
    EXPECT_EQ(opt.flagsB, 0x18);
    EXPECT_EQ(opt.reserved58, 90);
    const auto out = store.get<OutSection>().outputs[0];
    EXPECT_EQ(out.nameUtf8(), "Output 1");
    EXPECT_EQ(static_cast<std::int32_t>(out.onTime), 300);
    EXPECT_EQ(out.smsNeedsCode, 1);
    // Indexes count from zero and names from one, so input 7 is called "Zone 8".
    const auto in = store.get<InputSection>().inputs[7];
    EXPECT_EQ(in.nameUtf8(), "Zone 8");
    EXPECT_EQ(static_cast<std::uint32_t>(in.delayTime), 250u);
    EXPECT_EQ(store.get<UsersSection>().users[5].groupLetter(), 'a');
}

TEST(NumberList, QuadrimFileKeepsListCountAndServiceNumber) {
    SettingsStore store;
    newConfiguration(store, DeviceModel::Quadrim);
    NumberGrid grid;
    grid.rows = {{"Kowalski Jan", "+48600100200", 'a'}, {"Żółw ąę", "+48700", 'h'}};
    grid.serviceNumber = "+48123456789";
    SettingsFile extras;
    // Has to run before saving: it fills the list block, returns the count that belongs to it, and
    // puts the service number into the store and not into the block.
    extras.numberCount = gridToNumberList(grid, extras.numberList, store);
    SettingsImage image;
    image.reset(0, 0);
    const auto path = std::filesystem::temp_directory_path() / "sections_test_quadrim.nmc";
    ASSERT_EQ(saveSettings(path, extras, image, store, nullptr, defaultFileSecrets()).result,
              FileResult::Ok);
    SettingsStore loaded;
    SettingsImage loadedImage;
    const LoadOutcome outcome =
        loadSettingsFile(path, defaultFileSecrets(), std::nullopt, loadedImage, loaded);
    // Removed before the outcome is checked, so a failed load does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_EQ(outcome.result, FileResult::Ok) << outcome.detail;
    ASSERT_TRUE(outcome.numberList);
    // The rows come from the list block and the service number from the loaded store, so both
    // parts of the file are needed to rebuild the grid.
    const NumberGrid back = numberListToGrid(*outcome.numberList, outcome.numberCount, loaded);
    EXPECT_EQ(back.rows, grid.rows);
    EXPECT_EQ(back.serviceNumber, "+48123456789");
    // The list must not disturb the ordinary sections: these four are compared byte for byte with
    // the store that was saved.
    for (const SectionId id :
         {SectionId::Users, SectionId::Input, SectionId::Out, SectionId::Opt}) {
        EXPECT_TRUE(std::ranges::equal(store.bytes(id), loaded.bytes(id))) << sectionName(id);
    }
}

TEST(NumberList, GridEditingKeepsItsLimits) {
    NumberGrid grid;
    clearNumberGrid(grid);
    // The letter marks the row, so that it can be found again at index 1 after the insertion.
    grid.rows[0].group = 'c';
    ASSERT_TRUE(insertNumberRow(grid, 0));
    EXPECT_EQ(grid.rows[1].group, 'c');
    grid.rows.resize(kMaxNumberRows);
    EXPECT_FALSE(insertNumberRow(grid, 0));  // no 1000th entry row
    grid.rows.resize(1);
    grid.rows[0].name = "x";
    // Removing the last remaining row empties it and keeps it, so the grid does not run out of
    // rows to edit. An empty list block is shown as one blank row for the same reason.
    removeNumberRow(grid, 0);
    EXPECT_EQ(grid.rows, std::vector<NumberEntry>{NumberEntry{}});
    const NumberListBlock empty{};
    EXPECT_EQ(numberListToGrid(empty, 0, SettingsStore{}).rows.size(), 1u);
}

TEST(NumberList, CsvRoundTripAndRefusals) {
    NumberGrid grid;
    // These rows try the awkward cases: quotes inside a name, an entry that is empty but for its
    // group, and a letter beyond ASCII.
    grid.rows = {{"Nowak \"Szef\"", "+48600", 'b'}, {"", "", 'a'}, {"Łucja", "1", 'h'}};
    const std::string csv = numberGridToCsv(grid);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Nr,Nazwa,Numer tel.,Grupa");
    const auto back = numberGridFromCsv("telefony.csv", csv);
    ASSERT_TRUE(back.rows) << back.detail;
    EXPECT_EQ(*back.rows, grid.rows);

    EXPECT_EQ(numberGridFromCsv("telefony.txt", csv).messageKey, "IDS_112");
    std::string big = "Nr,Nazwa,Numer tel.,Grupa\r\n";
    // One row more than the list can hold. The whole import is refused and the message names the
    // limit of 999; the first 999 rows are not taken.
    for (int i = 1; i <= 1000; ++i) {
        big += std::to_string(i) + ",n,1,a\r\n";
    }
    const auto refused = numberGridFromCsv("big.csv", big);
    EXPECT_FALSE(refused.rows);
    EXPECT_EQ(refused.messageKey, kCsvTooManyRowsKey);
    EXPECT_NE(refused.detail.find("999"), std::string::npos);
    // Cuts the text where its last line begins, which leaves the header and exactly 999 rows.
    big.resize(big.rfind("1000,"));
    EXPECT_EQ(numberGridFromCsv("big.csv", big).rows->size(), 999u);
    // Groups run from a to h, so the z refuses the file.
    EXPECT_FALSE(numberGridFromCsv("g.csv", "h\r\n1,a,1,z\r\n").rows);
    const auto unclosed = numberGridFromCsv("q.csv", "h\r\n1,\"open,1,a\r\n");
    EXPECT_FALSE(unclosed.rows);
    EXPECT_EQ(unclosed.detail, "q.csv, line 2: a quoted field is not closed");
    // A byte order mark before the header is no part of it; a name on two lines would break
    // the module's list text.
    const auto twoLines =
        numberGridFromCsv("g.csv", "\xEF\xBB\xBFh\r\n1,a,1,b\r\n2,\"two\nlines\",1,a\r\n");
    EXPECT_EQ(twoLines.messageKey, "IDS_112");
    EXPECT_EQ(twoLines.detail,
              "g.csv, line 3: name \"two\nlines\" holds a comma or a line "
              "break, which the module's list cannot carry");
    // The grid's CSV is checked like the list lines: a name that does not fit is no entry.
    const auto longName = numberGridFromCsv("g.csv", "h\r\n1,Żak-Wiśniewska Łuc,1,a\r\n");
    EXPECT_EQ(longName.detail,
              "g.csv, line 2: name \"Żak-Wiśniewska Łuc\" has 21 bytes of "
              "UTF-8, the list keeps at most 20");
}

// Each entry is taken whole or the file is refused, naming the line: nothing is cut, no byte
// of another encoding is stored, and the module's list text keeps its commas and lines.
TEST(NumberList, ListLinesAreTakenWholeOrRefusedNamingTheLine) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<NumberEntry> entries;  // empty: refused with `fault`
        std::string fault;
    };
    const std::string name20 = "Żak-Wiśniewska Łu";  // 20 bytes in 17 characters
    // Some literals are split on purpose. After \xBF the E of Ewa would be read as another hex
    // digit, and after \0 the digits 00 would become part of the same octal escape. The text with
    // the NUL also needs its length, 9 + 1 + 5 = 15, because a string built from the literal alone
    // would end at the NUL.
    const Case cases[] = {
        {"comments, blank lines and an empty group",
         "# service number: +48\nAnna,+48600100200,b\n\nSerwis,112,\n",
         {{"Anna", "+48600100200", 'b'}, {"Serwis", "112", 'a'}},
         ""},
        {"CR LF as LF, and a byte order mark",
         "\xEF\xBB\xBF# list\r\nAnna,+48600100200,\r\nBob,1,h\r\n",
         {{"Anna", "+48600100200", 'a'}, {"Bob", "1", 'h'}},
         ""},
        {"a name that begins like a byte order mark or a comment",
         "\"\xEF\xBB\xBF"
         "Ewa\",2,b\n\"#1 Biuro\",1,a\n",
         {{"\xEF\xBB\xBF"
           "Ewa",
           "2", 'b'},
          {"#1 Biuro", "1", 'a'}},
         ""},
        {"quoted fields and the longest values",
         "\"" + name20 + "\",\"+486001002001234\",c\n\"Nowak \"\"Szef\"\"\",2,d\n",
         {{name20, "+486001002001234", 'c'}, {"Nowak \"Szef\"", "2", 'd'}},
         ""},
        {"a phone number one character too long",
         "Anna,+48600,a\nBob,+4860010020012345,b\n",
         {},
         "in.txt, line 2: phone number \"+4860010020012345\" has 17 characters, the list "
         "keeps at most 16"},
        {"a name one byte too long",
         "Żak-Wiśniewska Łuc,1,a\n",
         {},
         "in.txt, line 1: name \"Żak-Wiśniewska Łuc\" has 21 bytes of UTF-8, the list keeps "
         "at most 20"},
        {"a name in Windows-1250",
         "# list\n\xa3ukasz,1,a\n",
         {},
         "in.txt, line 2: name is not UTF-8 text"},
        {"a phone number with a character Windows-1250 lacks",
         "Anna,☎600,a\n",
         {},
         "in.txt, line 1: phone number \"☎600\" holds characters Windows-1250 cannot store"},
        {"a quoted name with a comma",
         "\"Nowak, Jan\",+48600,b\n",
         {},
         "in.txt, line 1: name \"Nowak, Jan\" holds a comma or a line break"},
        {"a NUL inside a phone number",
         std::string("Anna,+486\0"
                     "00,a\n",
                     15),
         {},
         "in.txt, line 1: phone number holds a NUL character, which would end it early"},
        {"too few fields",
         "Anna,+48600\n",
         {},
         "in.txt, line 1: expected name,phone,group, found 2 fields"},
        {"too many fields",
         "Anna,+48600,b,x\n",
         {},
         "in.txt, line 1: expected name,phone,group, found 4 fields"},
        {"a group past h",
         "Anna,1,b\r\nBob,2,i\r\n",
         {},
         "in.txt, line 2: group \"i\" is not a letter a..h"},
        {"an unclosed quote",
         "Anna,1,b\n\"Bob,2,c\n",
         {},
         "in.txt, line 2: a quoted field is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NumberCsvImport read = numberListFromLines("in.txt", c.text);
        // An empty fault marks a row that has to be accepted. Refused rows have no entries and are
        // judged by their message.
        if (c.fault.empty()) {
            ASSERT_TRUE(read.rows) << read.detail;
            EXPECT_EQ(*read.rows, c.entries);
            // Written back as "numbers read" writes it, the list reads the same.
            const NumberCsvImport again =
                numberListFromLines("out.txt", numberListLines(*read.rows));
            ASSERT_TRUE(again.rows) << again.detail;
            EXPECT_EQ(*again.rows, c.entries);
        } else {
            EXPECT_FALSE(read.rows);
            // Just the beginning is compared, so a row may leave out the end of a long message,
            // such as the reason given after "a comma or a line break".
            EXPECT_EQ(read.detail.substr(0, c.fault.size()), c.fault) << read.detail;
        }
    }
    std::string many;
    // List lines have no header, unlike the grid's CSV, so exactly kMaxNumberRows lines fit and a
    // single further one is refused.
    for (std::size_t i = 0; i < kMaxNumberRows; ++i) {
        many += "n,1,a\n";
    }
    EXPECT_EQ(numberListFromLines("in.txt", many).rows->size(), kMaxNumberRows);
    EXPECT_EQ(numberListFromLines("in.txt", many + "n,1,a\n").messageKey, kCsvTooManyRowsKey);
}

TEST(Nerimctl, FileNewExportImportGiveTheSameFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "sections_test_ctl";
    std::filesystem::create_directories(dir);
    const std::string ctl = std::string(NERIM_BIN_DIR) + "/nerimctl";
    // The program with an argument vector and its own config folder; its exit code.
    auto run = [&](const std::string& args) {
        std::vector<std::string> argv = {ctl, "--lang", "en"};
        std::istringstream words(args);
        // Arguments are split at white space and quotes mean nothing here, so a path with a space
        // in it would reach the program as two arguments.
        for (std::string w; words >> w;) {
            argv.push_back(w);
        }
        // Errors are silenced; the config folder is the test's own.
        const auto r = runProcess(argv, std::chrono::seconds(30),
                                  {.errors = ErrorsTo::Null,
                                   .environment = {"XDG_CONFIG_HOME=" + dir.string(),
                                                   std::string("NERIM_DATA_DIR=") +
                                                       (std::getenv("NERIM_DATA_DIR") ?: "")}});
        // A run that did not finish in time gives -1, which no check for exit code 0 can mistake
        // for success.
        return r.finished ? r.exitStatus : -1;
    };
    const std::string nmc = (dir / "a.nmc").string(), json = (dir / "a.json").string(),
                      back = (dir / "b.nmc").string();
    ASSERT_EQ(run("file new --model quadrim -o " + nmc), 0);
    ASSERT_EQ(run("settings export " + nmc + " --json --include-secrets -o " + json), 0);
    EXPECT_EQ(std::filesystem::status(json).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "a file with the secrets is its owner's only";
    ASSERT_EQ(run("settings import " + json + " -o " + back), 0);
    auto slurp = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // With the secrets included nothing is lost in the JSON, so the file made from it must equal
    // the first one byte for byte.
    EXPECT_EQ(slurp(nmc), slurp(back));
    EXPECT_NE(slurp(json).find("\"Zone 1\""), std::string::npos);
    EXPECT_EQ(slurp(json).find("\"commPassword\": null"), std::string::npos);
    // Without --include-secrets the passwords and keys are null, and the import of that
    // still makes a file (with a new transmission key).
    ASSERT_EQ(run("settings export " + nmc + " --json -o " + json), 0);
    EXPECT_NE(slurp(json).find("\"commPassword\": null"), std::string::npos);
    EXPECT_NE(slurp(json).find("\"transmissionKey\": null"), std::string::npos);
    ASSERT_EQ(run("settings import " + json + " -o " + back), 0);
    // The contents can no longer be equal because the key is a new one; the size still has to be.
    EXPECT_EQ(slurp(nmc).size(), slurp(back).size());
    const auto diff =
        runProcess({ctl, "--lang", "en", "settings", "diff", nmc, back}, std::chrono::seconds(30));
    // A difference is not an error for the diff command: it exits with 0 although the key has
    // changed.
    EXPECT_EQ(diff.exitStatus, 0) << diff.output;
    EXPECT_NE(diff.output.find("COMM.transmissionKey: (changed)\n"), std::string::npos)
        << diff.output;
    EXPECT_EQ(diff.output.find("->"), std::string::npos) << diff.output;
    EXPECT_NE(run("settings import " + nmc + " -o " + back), 0);  // not JSON
    // A value the editor would refuse is refused, naming the field and the value; the
    // new configuration's zero test period (never set) went through above.
    std::string text = slurp(json);
    const std::string period = "\"testPeriod\": 0";
    ASSERT_NE(text.find(period), std::string::npos);
    text.replace(text.find(period), period.size(), "\"testPeriod\": 700");
    // The stream is a temporary, so it is closed and its data written out at the end of this
    // statement, before the program below opens the file.
    std::ofstream(json, std::ios::binary) << text;
    const auto refused =
        runProcess({ctl, "settings", "import", json, "-o", back}, std::chrono::seconds(30));
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_NE(refused.output.find("sections.GPRSCFG.testPeriod: 700 is outside 15..600"),
              std::string::npos)
        << refused.output;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nerim
