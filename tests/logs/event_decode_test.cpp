// Decoding of event records into the texts of their grid rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/bytes.h"
#include "logs/event_record.h"

namespace nerim {
namespace {

// Field values for one event record. The defaults give a record dated 2024.03.07 14:05:09, so a
// case names only the fields it is about, in the order declared here, as designated initialisers
// require.
struct RecordSpec {
    // 255 puts "Events list begin" in place of the time stamp, for a code with an entry and for
    // one without.
    std::uint8_t marker = 0;
    // Counted from 2000, so 24 reads as 2024; 0 and 255 both give "Time not set".
    std::uint8_t year = 24;
    // Unsigned here but looked up as a signed byte: 0xC8 becomes -56 and finds no entry.
    std::uint8_t code = 1;
    // Byte 9. Its meaning depends on the code: an index, a reason, the low half of a number for
    // code 42 or a script error for code 77.
    std::uint8_t detail = 0;
    // Byte 10: the high half for code 42, the script line for code 77, the user counted from 0 for
    // code 79.
    std::uint8_t detail2 = 0;
    std::string text = {};  // written from textAt
    // The code 78 tests set this to 9, because there the text takes the place of the two detail
    // bytes.
    std::size_t textAt = 11;
    float value = 0;  // bytes 10..13 when set
    // A flag of its own, since 0.0 is a valid reading. The value covers detail2 and the start of a
    // text at byte 11, so a case should not set them together.
    bool hasValue = false;
};

// Lays the fields out at the byte offsets the decoder reads. Later writes win: the text goes over
// the detail bytes, and the value over both.
EventRecord makeRecord(const RecordSpec& s) {
    EventRecord r;
    r.bytes[0] = s.marker;
    r.bytes[1] = s.year;
    // Month, day, hour, minute and second are the same in each record, which is why the cases can
    // expect one fixed time stamp.
    r.bytes[2] = 3;
    r.bytes[3] = 7;
    r.bytes[4] = 14;
    r.bytes[5] = 5;
    r.bytes[6] = 9;
    r.bytes[7] = s.code;
    r.bytes[9] = s.detail;
    r.bytes[10] = s.detail2;
    // Clamped to the record's end and copied without a terminating NUL. textAt must not lie beyond
    // the record, or the subtraction would wrap round and the clamp would no longer hold.
    std::memcpy(r.bytes.data() + s.textAt, s.text.data(),
                std::min(s.text.size(), r.bytes.size() - s.textAt));
    if (s.hasValue) {
        std::uint32_t bits;
        // Copying the bits avoids reading a float through an integer pointer; writeLe32 then fixes
        // the byte order whatever the host uses.
        std::memcpy(&bits, &s.value, sizeof bits);
        writeLe32(r.bytes, 10, bits);
    }
    return r;
}

// One row of the table: a record, the model and language to decode it with, and the texts expected
// back. date and info are compared without a null check, so they must always be given.
struct Case {
    const char* what;
    RecordSpec record;
    // name and source: a text, "=KEY" for the key's text in lang, nullptr for no check
    DeviceModel model;
    // Used both for decoding and for looking up the expected keys, so the two cannot differ.
    Language lang;
    // Whether the code has an entry in the name table. It can be true with an empty name, as for
    // code 0.
    bool named;
    const char* date;
    const char* name;
    const char* source;
    const char* info;
};

// Some detail bytes are indexes from 0: detail 2 means zone 3 for code 1, and for code 46 group c
// on Quadrim but phone 3 on Nerim. The output number of code 10 is shown as stored. Code 42 joins
// its bytes low first, so 0x34 and 0x12 give 0x1234, or 4660, and two 0xFF bytes give -1. Code 79
// stores the IP's last octet first. Code 61 rounds 21.46 to 21.5 and takes -999 as a missing
// sensor.
const Case kCases[] = {
    {"time stamp and zone",
     {.code = 1, .detail = 2},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_9",
     "Zone number 3",
     ""},
    {"list begin marker with a known code",
     {.marker = 255, .code = 2, .detail = 0},
     DeviceModel::Nerim,
     Language::English,
     true,
     "Events list begin",
     "=IDS_70",
     "Zone number 1",
     ""},
    {"year 0: clock not set",
     {.year = 0, .code = 28},
     DeviceModel::Nerim,
     Language::English,
     true,
     "Time not set",
     "=IDS_47",
     "",
     ""},
    {"year 255: clock not set",
     {.year = 255, .code = 28},
     DeviceModel::Nerim,
     Language::English,
     true,
     "Time not set",
     "=IDS_47",
     "",
     ""},
    {"code 57 has no entry",
     {.code = 57, .detail = 1, .text = "123"},
     DeviceModel::Nerim,
     Language::English,
     false,
     "",
     "",
     "",
     ""},
    {"code 38 has no entry",
     {.code = 38},
     DeviceModel::Nerim,
     Language::English,
     false,
     "",
     "",
     "",
     ""},
    {"code 86 has no entry",
     {.code = 86},
     DeviceModel::Nerim,
     Language::English,
     false,
     "",
     "",
     "",
     ""},
    {"code 0xC8 is negative, no entry",
     {.code = 0xC8},
     DeviceModel::Nerim,
     Language::English,
     false,
     "",
     "",
     "",
     ""},
    {"unknown code keeps the list-begin date",
     {.marker = 255, .code = 57},
     DeviceModel::Nerim,
     Language::English,
     false,
     "Events list begin",
     "",
     "",
     ""},
    {"code 0: closing entry without a name",
     {.code = 0, .detail = 3},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "",
     "",
     ""},
    {"code 46 on Quadrim: group letter",
     {.code = 46, .detail = 2, .text = "+48600100200"},
     DeviceModel::Quadrim,
     Language::Polish,
     true,
     "2024.03.07 14:05:09",
     "=IDS_18",
     "telefon:+48600100200",
     "grupa c"},
    {"code 46 on Nerim: phone number",
     {.code = 46, .detail = 2, .text = "+48600100200"},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_18",
     "phone:+48600100200",
     "phone 3"},
    {"code 46 unknown number on Quadrim",
     {.code = 46, .detail = 9, .text = "600"},
     DeviceModel::Quadrim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_18",
     "phone:600",
     "unknown number"},
    {"code 46 unknown number on Nerim",
     {.code = 46, .detail = 9, .text = "600"},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_18",
     "phone:600",
     "unknown number"},
    {"code 42: signed 16-bit error code",
     {.code = 42, .detail = 0xFF, .detail2 = 0xFF},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_119",
     "error code:-1",
     ""},
    {"code 42: low and high byte",
     {.code = 42, .detail = 0x34, .detail2 = 0x12},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_119",
     "error code:4660",
     ""},
    {"code 61: no sensor",
     {.code = 61, .value = -999.0f, .hasValue = true},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_312",
     "no sensor",
     ""},
    {"code 61: one decimal",
     {.code = 61, .value = 21.46f, .hasValue = true},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_312",
     "21.5°C",
     ""},
    {"code 65: Polish decimal comma",
     {.code = 65, .value = -3.27f, .hasValue = true},
     DeviceModel::Nerim,
     Language::Polish,
     true,
     "2024.03.07 14:05:09",
     nullptr,
     "-3,3°C",
     ""},
    {"code 67: input and value",
     {.code = 67, .detail = 2, .value = 3.27f, .hasValue = true},
     DeviceModel::Quadrim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     nullptr,
     "input:2 3.3",
     ""},
    {"code 77: script line and error text",
     {.code = 77, .detail = 6, .detail2 = 12},
     DeviceModel::Nerim,
     Language::Polish,
     true,
     "2024.03.07 14:05:09",
     nullptr,
     "linia:12",
     "semicolon expected"},
    {"code 77: last error number",
     {.code = 77, .detail = 18, .detail2 = 1},
     DeviceModel::Nerim,
     Language::Polish,
     true,
     "2024.03.07 14:05:09",
     nullptr,
     "linia:1",
     "runtime"},
    {"code 77: detail 19 is unknown",
     {.code = 77, .detail = 19, .detail2 = 3},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_383",
     "?",
     "?"},
    {"code 79: bad code with IP",
     {.code = 79, .detail = 3, .text = {1, 2, (char)168, (char)192}},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     nullptr,
     "=IDS_261",
     "IP:192.168.2.1"},
    {"code 79: user and IP",
     {.code = 79, .detail = 0, .detail2 = 4, .text = {10, 0, 0, 127}},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     nullptr,
     nullptr,
     "user:5 IP:127.0.0.10"},
    {"code 26: named reason",
     {.code = 26, .detail = 3},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_56",
     "=IDS_426",
     ""},
    {"code 26: reason number",
     {.code = 26, .detail = 9},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_56",
     "Reason:9",
     ""},
    {"code 31: failure",
     {.code = 31, .detail = 1},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_60",
     "=IDS_438",
     ""},
    {"code 31: fine again",
     {.code = 31, .detail = 0},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_60",
     "=IDS_102",
     ""},
    {"code 82: phone and error",
     {.code = 82, .detail = 7, .text = "+4811"},
     DeviceModel::Nerim,
     Language::English,
     true,
     "2024.03.07 14:05:09",
     "=IDS_39",
     "phone:+4811",
     "error code:7"},
    {"code 10: output number",
     {.code = 10, .detail = 2, .detail2 = 1},
     DeviceModel::Nerim,
     Language::Polish,
     true,
     "2024.03.07 14:05:09",
     nullptr,
     nullptr,
     "wyjście nr:2"},
    {"code 20: signal level",
     {.code = 20, .detail = 17},
     DeviceModel::Nerim,
     Language::Polish,
     true,
     "2024.03.07 14:05:09",
     "=IDS_25",
     "poziom 17 dBm",
     ""},
};

// Turns a table text into the one to compare with: "=IDS_9" is looked up under IDS_9, "Zone number
// 3" is taken as it stands, and so is an empty string, whose first character is the NUL. The
// caller must rule out nullptr first.
std::string expected(const char* text, Language lang) {
    return text[0] == '=' ? uiTextTable().text(text + 1, lang) : std::string(text);
}

class EventDecode : public ::testing::TestWithParam<Case> {};

TEST_P(EventDecode, GivesTheRowTexts) {
    const Case& c = GetParam();
    // The table supplies the event names only in the language it was built for; decodeEvent gets
    // the language again for the source and info texts and the decimal sign.
    const EventNameTable names = EventNameTable::build(c.lang);
    const DecodedEvent e = decodeEvent(makeRecord(c.record), names, c.model, c.lang);
    EXPECT_EQ(e.named, c.named);
    EXPECT_EQ(e.date, c.date);
    if (c.name) {
        EXPECT_EQ(e.name, expected(c.name, c.lang));
    }
    if (c.source) {
        EXPECT_EQ(e.source, expected(c.source, c.lang));
    }
    EXPECT_EQ(e.info, c.info);
}

// gtest accepts only letters, digits and underscores here and needs distinct names, so two cases
// must differ in more than punctuation. "code 61: no sensor" becomes code_61__no_sensor.
INSTANTIATE_TEST_SUITE_P(Table, EventDecode, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
        // The cast is needed because isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// Code 78 carries its name in the record itself. Both records are decoded through one table, so a
// name kept from the first would show up in the second.
TEST(EventDecode, EachCode78RecordNamesItself) {
    const EventNameTable names = EventNameTable::build(Language::English);
    // Windows-1250 "ę" is 0xEA.
    const auto first = decodeEvent(makeRecord({.code = 78, .text = "Pompa ON", .textAt = 9}), names,
                                   DeviceModel::Nerim, Language::English);
    const auto second =
        decodeEvent(makeRecord({.code = 78, .text = "Brama zamkni\xEAta", .textAt = 9}), names,
                    DeviceModel::Nerim, Language::English);
    EXPECT_EQ(first.name, "Pompa ON");
    // The one byte 0xEA must come out as UTF-8, which takes two bytes, 0xC4 0x99.
    EXPECT_EQ(second.name, "Brama zamknięta");
    EXPECT_EQ(first.source, "");
    EXPECT_EQ(second.info, "");
}

TEST(EventDecode, TextsStopAtTheRecordEnd) {
    const std::string longText(60, '7');  // no NUL up to byte 63
    const auto e = decodeEvent(makeRecord({.code = 14, .text = longText}),
                               EventNameTable::build(Language::English), DeviceModel::Nerim,
                               Language::English);
    // Bytes 11 to 63 hold 53 of the 60 digits, and the decoder has to stop there without finding a
    // NUL.
    EXPECT_EQ(e.source, "phone:" + std::string(53, '7'));
}

// The X lands in byte 11 and the plus sign in byte 12, so a decoder that starts one byte early
// would show the X.
TEST(EventDecode, ArmingBySmsTakesThePhoneFromByte12) {
    const auto e = decodeEvent(makeRecord({.code = 3, .detail = 0, .text = "X+48123"}),
                               EventNameTable::build(Language::English), DeviceModel::Nerim,
                               Language::English);
    EXPECT_EQ(e.source, uiTextTable().text("IDS_67", Language::English));
    // Only the ending is checked, which leaves room for a label before the number.
    EXPECT_TRUE(e.info.ends_with("+48123")) << e.info;
    EXPECT_EQ(e.info.find('X'), std::string::npos);
}

TEST(EventNameTable, HasTheCodesInOrderAndThreeClosingEntries) {
    const auto entries = EventNameTable::entries();
    // Stops the test on a wrong size, since the loops below index up to entry 85.
    ASSERT_EQ(entries.size(), 86u);
    for (std::size_t i = 0; i < 83; ++i) {
        // 0 is kept for the closing entries, while 38 and 57 are gaps whose records must stay
        // unnamed.
        EXPECT_NE(entries[i].code, 0);
        EXPECT_NE(entries[i].code, 38);
        EXPECT_NE(entries[i].code, 57);
        if (i > 0) {
            // Strictly rising, which also rules out a code listed twice.
            EXPECT_LT(entries[i - 1].code, entries[i].code);
        }
    }
    for (std::size_t i = 83; i < 86; ++i) {
        EXPECT_EQ(entries[i].code, 0);
        EXPECT_TRUE(entries[i].key.empty());
    }
}

TEST(EventNameTable, CodesOfTheirOwnHaveNamesInEveryLanguage) {
    // Languages are numbered from 1, so the last one equals kLanguageCount.
    for (int lang = 1; lang <= kLanguageCount; ++lang) {
        const auto names = EventNameTable::build(static_cast<Language>(lang));
        for (std::int8_t code : {24, 37}) {
            // An assertion, because the next line dereferences the pointer.
            ASSERT_NE(names.find(code), nullptr);
            // An int8_t would be printed as a character, 37 as a percent sign, hence the int.
            EXPECT_FALSE(names.find(code)->empty()) << "code " << int(code) << " lang " << lang;
        }
    }
}

}  // namespace
}  // namespace nerim
