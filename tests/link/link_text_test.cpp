// Texts and decisions of the module commands: number list, net-monitor text, write plan,
// identity and status records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/commands.h"
#include "link/number_list_text.h"
#include "settings/inputs.h"

namespace nerim {
namespace {

using namespace std::string_literals;

// The view takes its length from what is passed: a std::string keeps the NULs inside it, a plain
// literal ends at its first. Tests about bytes after a NUL therefore pass a std::string with an
// explicit length.
std::vector<std::uint8_t> bytesOf(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

template <std::size_t N>
std::string textOf(const TextField<N>& f) {
    // A field filled to its last byte has no closing NUL, so the search is limited to N.
    return std::string(f.data(), strnlen(f.data(), N));
}

struct Entry {
    std::string name, phone;
    char group;
};

std::vector<NumberListEntry> entriesOf(const std::vector<Entry>& list) {
    // Always the full capacity, however short the list. The copies below write no NUL and check no
    // length, so the texts must fit their fields.
    std::vector<NumberListEntry> e(kNumberListCapacity);
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::memcpy(e[i].name.data(), list[i].name.data(), list[i].name.size());
        std::memcpy(e[i].phone.data(), list[i].phone.data(), list[i].phone.size());
        e[i].group[0] = list[i].group;
    }
    return e;
}

TEST(NumberListTextTest, ParsesLinesIntoEntriesInLineOrder) {
    auto entries = entriesOf(
        {{"old0", "000", 'h'}, {"old1", "111", 'h'}, {"old2", "222", 'h'}, {"keep", "333", 'h'}});
    // The length of 47 takes in the 43 bytes of the three lines, the NUL and three letters behind
    // it, which must not become a fourth entry.
    const auto text =
        bytesOf(std::string("7,Jan,+48600100200,b\n1,Anna,123,c\n1001,,,a\n\0junk", 47));
    EXPECT_EQ(parseNumberListText(text, entries), 3u);
    EXPECT_EQ(textOf(entries[0].name), "Jan");
    EXPECT_EQ(textOf(entries[0].phone), "+48600100200");
    EXPECT_EQ(entries[0].group[0], 'b');
    EXPECT_EQ(textOf(entries[1].name), "Anna");
    EXPECT_EQ(textOf(entries[2].name), "");
    EXPECT_EQ(entries[2].group[0], 'a');
    EXPECT_EQ(textOf(entries[3].name), "keep");  // after the text: untouched
}

TEST(NumberListTextTest, StopsWhereTheTextGoesWrong) {
    struct Case {
        const char* text;
        std::size_t lines;
        const char* name1;  // entry 1's name afterwards
    };
    const std::string longLine = "2," + std::string(60, 'x') + ",1,a\n";
    const std::string longText = "1,A,1,a\n" + longLine;
    for (const Case c : {
             Case{"1,A,1,a\n2,B,2\n3,C,3,c\n", 2, "B"},     // too few fields: B kept, stop
             Case{"1,A,1,a\n-2,B,2,b\n3,C,3,c\n", 2, "B"},  // negative number: stop after it
             Case{longText.c_str(), 1, "old1"},             // too long: untouched, stop
         }) {
        SCOPED_TRACE(c.text);
        auto entries = entriesOf({{"old0", "0", 'a'}, {"old1", "1", 'a'}, {"old2", "2", 'a'}});
        // The count includes a line that was stored and then stopped the parsing, but not one
        // refused for its length. The long line has 67 characters.
        EXPECT_EQ(parseNumberListText(bytesOf(c.text), entries), c.lines);
        EXPECT_EQ(textOf(entries[1].name), c.name1);
        // In the first two cases a sound third line follows, and it must not be read after the
        // stop.
        EXPECT_EQ(textOf(entries[2].name), "old2");
    }
}

TEST(NumberListTextTest, KeepsAtMost30NameBytesAnd16PhoneCharacters) {
    auto entries = entriesOf({});
    const std::string line = "1," + std::string(40, 'n') + "," + std::string(20, '5') + ",d\n";
    // A 54-character limit per line would refuse this one; so keep it short enough.
    const std::string shortLine = "1," + std::string(31, 'n') + "," + std::string(17, '5') + ",d\n";
    // This line has exactly 54 characters with its newline: 2 + 31 + 1 + 17 + 3. It is taken, and
    // the name loses its 31st byte and the phone its 17th.
    EXPECT_EQ(parseNumberListText(bytesOf(shortLine), entries), 1u);
    EXPECT_EQ(textOf(entries[0].name), std::string(30, 'n'));
    EXPECT_EQ(textOf(entries[0].phone), std::string(16, '5'));
    // With 66 characters the line is refused as a whole instead of being cut to fit.
    EXPECT_EQ(parseNumberListText(bytesOf(line), entries), 0u);
}

TEST(NumberListTextTest, WritesMessagesOfAbout4000BytesEndedByTheClosingLine) {
    std::vector<Entry> list;
    for (int i = 0; i < 200; ++i) {
        // The 200 lines come to 5582 bytes, enough to need a second message.
        list.push_back({"Osoba " + std::to_string(i), "+4850000" + std::to_string(1000 + i),
                        static_cast<char>('a' + i % 8)});
    }
    const auto entries = entriesOf(list);
    const auto messages = numberListMessages(entries, list.size());
    ASSERT_GE(messages.size(), 2u);
    std::string all;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // A message is closed once it has passed 4000 bytes, always after a whole line. With lines
        // of at most 54 characters it ends between 4001 and 4054; the last message may be shorter.
        if (i + 1 < messages.size()) {
            EXPECT_GT(messages[i].size(), 4000u);
            EXPECT_LT(messages[i].size(), 4000u + 55);
        }
        all.append(messages[i].begin(), messages[i].end());
    }
    EXPECT_TRUE(all.starts_with("1,Osoba 0,+48500001000,a\n"));
    EXPECT_TRUE(all.ends_with("200,Osoba 199,+48500001199,h\n1001,,,a\n\0"s));

    // And back: the closing line is taken as one more entry.
    auto parsed = entriesOf({});
    EXPECT_EQ(parseNumberListText(bytesOf(all), parsed), 201u);
    // Only the 200 real entries are compared, because the closing line has put its group 'a' into
    // the one after them.
    EXPECT_TRUE(std::equal(entries.begin(), entries.begin() + 200, parsed.begin()));
}

TEST(NumberListTextTest, EmptyListIsTheClosingLineAlone) {
    const auto messages = numberListMessages(entriesOf({}), 0);
    ASSERT_EQ(messages.size(), 1u);
    // Nine characters and the closing NUL, which is sent as part of the message.
    EXPECT_EQ(messages[0], bytesOf(std::string("1001,,,a\n\0", 10)));
}

TEST(NumberListTextTest, ServiceNumberTravelsAsUser1sPhone) {
    SettingsStore store;
    // A full field has no NUL; the bytes after a NUL are not part of the number.
    const std::pair<std::string, std::string> cases[] = {
        {"+48500600700", "+48500600700"},
        {"+486001002001234", "+486001002001234"},
        {"112\0garbage"s, "112"},
    };
    // The store is kept from case to case, so "112" is written over a number of 16 characters, and
    // nothing of the longer one may show behind it.
    for (const auto& [wire, number] : cases) {
        std::array<std::uint8_t, kServiceNumberField> field{};
        std::memcpy(field.data(), wire.data(), std::min(wire.size(), field.size()));
        setServiceNumberField(store, field);
        EXPECT_EQ(serviceNumber(store), number) << wire;
        EXPECT_EQ(store.get<UsersSection>().users[0].phoneUtf8(), number) << wire;
        const auto back = serviceNumberField(store);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()),
                              strnlen(reinterpret_cast<const char*>(back.data()), back.size())),
                  number)
            << wire;
    }
}

TEST(NetMonitorTextTest, RemovesTheModemsNoiseInOrder) {
    const std::string reply =
        "AT+QENG?\r\r\n+QENG: \"servingcell\",260 1,1\r\r\nOK\r\nX";  // X: becomes the end
    const auto bytes = bytesOf(reply);
    // The command echo, the "+QENG:" tag, the "1,1" and the OK disappear, the quotes become
    // spaces, and the given stamp is put in front.
    EXPECT_EQ(cleanNetMonitorText(bytes, static_cast<int>(bytes.size()), "[t]"),
              "[t] \r\n   servingcell ,260 \r\n ");
    // A length of zero or below, as a failed transfer reports it, gives an empty text without even
    // the stamp.
    EXPECT_EQ(cleanNetMonitorText(bytes, 0, "[t]"), "");
    EXPECT_EQ(cleanNetMonitorText(bytes, -2, "[t]"), "");
    std::vector<std::uint8_t> big(600, 'a');
    // A length of 513 is refused too, although the buffer really holds that many bytes.
    EXPECT_EQ(cleanNetMonitorText(big, 513, "[t]"), "");
}

TEST(NetMonitorTextTest, StampWritesTheDateAsTheLanguageDoes) {
    // 17 December 2026, 14:05:09 UTC; the month-first "12/17/26" of the C locale is wrong
    // in every language.
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ, so that the expected times do not depend on the
    // machine's own zone.
    tzset();
    const std::time_t when = 1797516309;
    const struct {
        Language lang;
        const char* stamp;
    } cases[] = {
        {Language::Polish, " 17.12.2026 14:05:09"},  {Language::English, " 17/12/2026 14:05:09"},
        {Language::Italian, " 17/12/2026 14:05:09"}, {Language::German, " 17.12.2026 14:05:09"},
        {Language::Czech, " 17.12.2026 14:05:09"},   {Language::Swedish, " 2026-12-17 14:05:09"},
        {Language::Slovak, " 17.12.2026 14:05:09"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(netMonitorStamp(when, c.lang), c.stamp) << languageCode(c.lang);
    }
}

TEST(ModuleRecordsTest, IdentityAndStatusFields) {
    std::vector<std::uint8_t> id(20, 0);
    id[0] = 3;
    id[1] = 23;
    id[2] = 10;
    id[3] = 14;
    // The 16 characters fill bytes 4 to 19 completely, so the identifier has no closing NUL and
    // must be read by its length.
    std::memcpy(&id[4], "ABCDEFGHIJKLMNOP", 16);
    const auto identity = ModuleIdentity::parse(id);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->model, DeviceModel::Quadrim);
    EXPECT_EQ(identity->firmwareVersion, 23);
    EXPECT_EQ(identity->moduleId, "ABCDEFGHIJKLMNOP");
    // An empty reply gives no identity at all rather than one filled with zeros.
    EXPECT_FALSE(ModuleIdentity::parse({}));

    ModuleStatus s;
    // The low four bits are 14, and with bit 3 as the sign that means 14 - 16 = -2.
    s.raw[50] = 0x0E;  // signed 4-bit: -2
    s.raw[51] = static_cast<std::uint8_t>(-71);
    // The voltage has its low byte first: 0x3138 is 12600.
    s.raw[64] = 0x38;
    s.raw[65] = 0x31;  // 12600 mV
    s.raw[4] = 0x40;
    s.raw[49] = 0x80;
    EXPECT_EQ(s.signalLevel(), -2);
    EXPECT_EQ(s.rssiDbm(), -71);
    EXPECT_EQ(s.dcMillivolts(), 12600);
    EXPECT_TRUE(s.fullWriteDemanded());
    EXPECT_TRUE(s.netMonitorFollows());
}

// A field has a fixed length behind the command code: shorter text is filled with zeros, longer
// text is cut and then has no closing NUL. Numbers go low byte first, so 1500 (0x05DC) becomes DC
// 05 and 0xBEEF becomes EF BE.
TEST(RequestTest, FieldsArePaddedAndCut) {
    EXPECT_EQ(textRequest(Command::ReadSettings, "1234567", 6),
              (std::vector<std::uint8_t>{3, '1', '2', '3', '4', '5', '6'}));
    EXPECT_EQ(textRequest(Command::TestSms, "hi", 50).size(), 51u);
    EXPECT_EQ(voiceRequest(1500, "3.amr"),
              (std::vector<std::uint8_t>{79, 0xDC, 0x05, '3', '.', 'a', 'm', 'r', 0, 0, 0, 0}));
    EXPECT_EQ(writeSettingsRequest(0xBEEF), (std::vector<std::uint8_t>{2, 0x0C, 0x30, 0xEF, 0xBE}));
    EXPECT_EQ(setClockRequest().size(), 9u);
}

// A typed SMS reaches the module in its code page, cut after whole characters, with the
// field's closing NUL kept.
TEST(RequestTest, SmsTextsAreCutInCharactersOfTheCodePage) {
    const struct {
        std::string text;
        // The limit counts characters, not UTF-8 bytes: three of the five "ą" give three bytes,
        // although each takes two in the source text.
        std::size_t characters;
        std::string field;  // the bytes after the command code, up to the first NUL
    } cases[] = {
        {"żółw", 49, "\xBF\xF3\xB3w"},
        {"ąąąąą", 3, "\xB9\xB9\xB9"},
        {"abc€", 4, "abc\x80"},
        {"日本", 1, "?"},  // a character the code page lacks is one '?'
    };
    for (const auto& c : cases) {
        const auto r = smsRequest(Command::TestSms, c.text, c.characters, kTestTextField);
        ASSERT_EQ(r.size(), 1 + kTestTextField) << c.text;
        EXPECT_EQ(r[0], 19);
        // Reads up to the first NUL, so it also checks that zeros follow the text in the field.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 1)), c.field) << c.text;
    }
    EXPECT_EQ(
        smsRequest(Command::TestSms, std::string(60, 'x'), kTestSmsLength, kTestTextField).back(),
        0)
        << "the field keeps its closing NUL";
}

TEST(WritePlanTest, ShortWriteOnlyForSmallChangesInTheFirst10000Bytes) {
    SettingsStore store;
    SettingsImage image;
    // The image compares each build with the one before it. The second build of the same settings
    // is what leaves nothing changed.
    image.buildFromSettings(store);
    image.buildFromSettings(store);
    EXPECT_EQ(planSettingsWrite(image, false, false).kind, WriteKind::NothingChanged);
    // The second argument asks for a full write even when nothing differs; the third, used further
    // down, does so although a short one would do.
    EXPECT_EQ(planSettingsWrite(image, true, false).kind, WriteKind::Full);

    store.bytes(SectionId::Input)[5] ^= 1;
    image.buildFromSettings(store);
    const WritePlan one = planSettingsWrite(image, false, false);
    // Each change takes three bytes: the offset in the image, low byte first, and the new value.
    // Offset 597 is 0x0255, so the list starts with 55 02.
    EXPECT_EQ(one.kind, WriteKind::Changes);
    EXPECT_EQ(one.changes, (ChangeList{static_cast<std::uint8_t>(597 & 0xFF), 597 >> 8,
                                       store.bytes(SectionId::Input)[5]}));
    EXPECT_EQ(planSettingsWrite(image, false, true).kind, WriteKind::Full);

    // These 70 bytes lie near the first change, far below offset 10000, so it is their number and
    // not their place that forces the full write.
    for (int i = 0; i < 70; ++i) {
        store.bytes(SectionId::Input)[100 + i] ^= 0xFF;
    }
    image.buildFromSettings(store);
    EXPECT_EQ(planSettingsWrite(image, false, false).kind, WriteKind::Full);
}

}  // namespace
}  // namespace nerim
