/*
 * Checks the path between a settings file and its JSON text from the bottom up: the text reader
 * and writer, the layouts that map named fields to bytes, single sections, and whole files. A
 * whole file goes out through settingsFileToJson and writeJson and comes back through parseJson
 * and settingsFileFromJson; encoding the result and comparing bytes shows whether anything was
 * lost. A value with no faithful readable form travels as a plain number or in a hex form.
 * Refusals are judged by a part of the error text, which names the text position or the field
 * path, with array elements counted from 1.
 */
#include "configuration/settings_json.h"
#include "configuration/section_layouts.h"

#include <gtest/gtest.h>

#include <random>

#include "common/bytes.h"
#include "configuration/new_configuration.h"
#include "configuration/settings_diff.h"
#include "settings/inputs.h"
#include "settings/number_list.h"

namespace nerim {
namespace {

TEST(Json, ParsesAndWritesBackEveryKindOfValue) {
    const std::string text =
        R"({"a": [1, -2, 3.5, true, false, null], "s": "\u0142\"\\\n\ud83d\ude00", "o": {}})";
    std::string error;
    const auto v = parseJson(text, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->at("s"), "ł\"\\\n😀");
    EXPECT_EQ(jsonInteger(v->at("a")[1]), -2);
    EXPECT_FALSE(jsonInteger(v->at("a")[2]));
    // The written text may differ from the input, since the escapes need not come back as escapes,
    // so the parsed values are compared.
    const auto again = parseJson(writeJson(*v), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, *v);
}

// The export's layout: members in their order, two-space indentation, arrays of scalars on
// one line.
TEST(Json, WritesTheExportLayout) {
    Json doc = Json::object();
    doc["z"] = Json::array({1, 3});
    doc["a"] = Json::object();
    doc["list"] = Json::array({Json::object({{"n", "x"}}), Json::array()});
    doc["empty"] = Json::array();
    doc["s"] = "tab\there \x01";
    EXPECT_EQ(writeJson(doc), R"({
  "z": [1, 3],
  "a": {},
  "list": [
    {
      "n": "x"
    },
    []
  ],
  "empty": [],
  "s": "tab\there \u0001"
})");
    doc["s"] = "\xb9";  // CP1250 'ą': not UTF-8, so never written
    EXPECT_THROW(writeJson(doc), nlohmann::json::type_error);
}

TEST(Json, RejectsMalformedTextNamingLineAndColumn) {
    struct Case {
        std::string text;
        std::string_view fault;
    };
    // In the first case the second line is a space and then "a", so the repeated name ends at
    // column 4. In the second case the k of the first object does not count against the second
    // object, which repeats its own k, ending at column 33.
    const Case cases[] = {
        {"{\"a\": 1,\n \"a\": 2}", "line 2, column 4: member \"a\" appears twice"},
        {"{\"o\": {\"k\": 1}, \"p\": {\"k\": 2, \"k\": 3}}",
         "line 1, column 33: member \"k\" appears twice"},
        {"[1, 2", "line 1, column 5: syntax error while parsing array"},
        {"{\"a\" 1}", "line 1, column 7: syntax error while parsing object separator"},
        {"[\n\"abc",
         "line 2, column 4: syntax error while parsing value - invalid string: missing closing "
         "quote"},
        {"01", "line 1, column 2: syntax error while parsing value - unexpected number literal"},
        {"[1] x", "line 1, column 5: syntax error while parsing value - invalid literal"},
        {"\"\\ud800\"",
         "line 1, column 8: syntax error while parsing value - invalid string: surrogate"},
        // A stray continuation byte counts as a character.
        {"\"ż\xb9\"",
         "line 1, column 3: syntax error while parsing value - invalid string: ill-formed UTF-8"},
        // Columns count characters: "żółć" is four, in eight bytes. The parser finds a word
        // wrong at the byte after it.
        {"{\"żółć\": tru}",
         "line 1, column 13: syntax error while parsing value - invalid literal"},
        {"3E1615", "line 1, column 6: number overflow"},  // would be written back as no JSON
        {"[-1e400]", "line 1, column 8: number overflow"},
        {"", "line 1, column 1: syntax error while parsing value - unexpected end of input"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseJson(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << " -> " << error;
    }
}

// A byte order mark, as some editors write before UTF-8 text, is no part of the document;
// anywhere else it is a fault named where it stands.
TEST(Json, ReadsADocumentAfterAByteOrderMark) {
    std::string error;
    const auto doc = parseJson("\xEF\xBB\xBF{\"a\": [1, \"ż\"]}", &error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(*doc, Json::parse(R"({"a": [1, "ż"]})"));
    EXPECT_FALSE(parseJson("{\"a\": \xEF\xBB\xBF 1}", &error));
    EXPECT_NE(error.find("line 1, column 7"), std::string::npos) << error;
}

// Hostile text is refused before it takes the memory or the time: nesting, object size and
// text size have bounds well beyond any export.
TEST(Json, RefusesTextBeyondTheReadersBounds) {
    std::string error;
    const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parseJson(deepest, &error)) << error;
    const std::string deeper = "[" + deepest + "]";
    EXPECT_FALSE(parseJson(deeper, &error));
    EXPECT_NE(error.find("line 1, column 201: nested deeper than 200 levels"), std::string::npos)
        << error;

    // Gives {"0":0,"1":0} for n = 2. The names differ, so a refusal comes from their number and
    // not from a repeated member.
    const auto members = [](std::size_t n) {
        std::string text = "{";
        for (std::size_t i = 0; i < n; ++i) {
            text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
        }
        return text + "}";
    };
    EXPECT_TRUE(parseJson(members(kMaxJsonMembers), &error)) << error;
    EXPECT_FALSE(parseJson(members(kMaxJsonMembers + 1), &error));
    EXPECT_NE(error.find("an object of more than 8192 members"), std::string::npos) << error;

    // The two quotes count as well: 4194302 letters and 2 quotes make the 4194304 bytes allowed.
    // The extra letter goes in after the opening quote, so the text remains valid JSON and fails
    // by its size alone.
    std::string big = "\"" + std::string(kMaxJsonTextBytes - 2, 'x') + "\"";
    EXPECT_TRUE(parseJson(big, &error)) << error;
    big.insert(1, "x");
    EXPECT_FALSE(parseJson(big, &error));
    EXPECT_NE(error.find("the text has 4194305 bytes"), std::string::npos) << error;
}

TEST(Json, IntegersAreExactIn64Bits) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> value;
    };
    // Whole numbers are taken also with a point or an exponent, 1e3 as 1000, as long as they fit a
    // signed 64-bit integer. 9223372036854775808 is 2 to the 63rd, one above the largest. A number
    // in quotes is text and gives no integer, though it parses as JSON.
    const Case cases[] = {
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},  // beyond, though exact as unsigned
        {"18446744073709551616", std::nullopt},
        {"4.0", 4},
        {"1e3", 1000},
        {"4.5", std::nullopt},
        {"\"4\"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto v = parseJson(c.text, &error);
        ASSERT_TRUE(v) << error;
        EXPECT_EQ(jsonInteger(*v), c.value) << c.text;
    }
}

TEST(Fields, EveryRegisteredLayoutLiesInsideItsSectionWithoutOverlaps) {
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        const auto id = static_cast<SectionId>(i);
        // Sections without a layout are passed over here; the check for INPUT at the end keeps the
        // loop from passing with nothing to look at.
        if (const Layout* l = sectionLayout(id)) {
            const auto faults = checkLayout(*l, sectionSize(id));
            // The message is built only when the expectation fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(faults.empty()) << sectionName(id) << ": " << faults.front();
        }
    }
    EXPECT_TRUE(checkLayout(numberListLayout(), kNumberListBlockSize).empty());
    ASSERT_NE(sectionLayout(SectionId::Input), nullptr);
}

TEST(Fields, CheckLayoutFindsOverlapsAndOverruns) {
    Layout l;
    // Bit 3 of byte 0, which the next field runs into. The u16 c then takes bytes 7 and 8 of a
    // record whose last byte is 7. Both faults are reported by one call, in the order the fields
    // were added.
    l.flag("a", 0, 3);
    l.bits("b", 0, 1, 2, 2);  // bits 2..3: bit 3 is a's
    l.u16("c", 7);            // past an 8-byte record
    const auto faults = checkLayout(l, 8);
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("b overlaps"), std::string::npos);
    EXPECT_NE(faults[1].find("c lies outside"), std::string::npos);
}

TEST(Fields, BitFieldsWriteOnlyTheirBits) {
    Layout l;
    Field& f = l.bits("mode", 1, 2, 4, 3);  // bits 4..6 of a u16 at 1
    std::vector<std::uint8_t> rec = {0xAA, 0xFF, 0xFF, 0x55};
    EXPECT_EQ(readInteger(f, rec), 7);
    // The u16 is little-endian, so bits 4..6 lie in byte 1. Writing 2 clears 0x70 from 0xFF and
    // sets 0x20, which gives 0xAF and leaves the neighbouring bits alone.
    ASSERT_TRUE(writeInteger(f, rec, 2));
    EXPECT_EQ(rec, (std::vector<std::uint8_t>{0xAA, 0xAF, 0xFF, 0x55}));
    EXPECT_FALSE(writeInteger(f, rec, 8));
    Field& s = l.i8("t", 3);
    EXPECT_EQ(readInteger(s, rec), 0x55);
    ASSERT_TRUE(writeInteger(s, rec, -90));
    EXPECT_EQ(readInteger(s, rec), -90);
}

TEST(SettingsJson, InputsAreExportedByNameInReadableForm) {
    std::vector<std::uint8_t> bytes(sectionSize(SectionId::Input), 0);
    InputSection sec{};
    InputRecord& in = sec.inputs[1];
    in.setName("Drzwi wejściowe");
    in.type = 4;
    in.polarity = 7;  // beyond the list: stays a number
    in.delayTime = 250;
    // Bits 0 and 2 are set, and the export counts bits from 1, so the list reads [1,3].
    in.onViolation.smsTo = 0x05;
    in.onViolation.setFlag(InputNotification::kPush, true);
    in.onViolation.pushClass = 3;
    std::memcpy(bytes.data(), &sec, sizeof sec);
    // An input record has 1184 / 8 = 148 bytes, so this is byte 30 of the second. Its key in the
    // export is the offset in the whole section, 178.
    bytes[30 + 148] = 0x42;  // an unused byte of input 2

    const Json j = sectionToJson(SectionId::Input, bytes);
    const Json& input2 = j.at("inputs")[1];
    EXPECT_EQ(input2.at("name"), "Drzwi wejściowe");
    EXPECT_EQ(input2.at("type"), "ARM/DISARM");
    EXPECT_EQ(input2.at("polarity"), 7);
    EXPECT_EQ(input2.at("onViolation").at("smsTo").dump(), "[1,3]");
    EXPECT_EQ(input2.at("onViolation").at("push"), true);
    EXPECT_EQ(input2.at("onViolation").at("pushClass"), "failure");
    EXPECT_EQ(j.at("inputs").size(), 2u);  // all-zero inputs 3..8 are left out
    EXPECT_EQ(j.at(kUnusedBytesKey).at("178"), "42");

    // The 0xEE filling shows up wherever the import fails to write, so the inputs left out of the
    // JSON must come back as zeroes by the import's own doing.
    std::vector<std::uint8_t> back(bytes.size(), 0xEE);
    std::string error;
    ASSERT_TRUE(sectionFromJson(SectionId::Input, j, back, &error)) << error;
    EXPECT_EQ(back, bytes);
}

TEST(SettingsJson, ImportNamesTheFaultyField) {
    struct Case {
        std::string_view json;
        std::string_view fault;
    };
    // Some bounds come from storage and some from the editor. 70000 is above the 65535 of 16 bits,
    // while 10001 would fit but passes the editor's 10000. A name can likewise fail in two ways:
    // 24 bytes do not fit its field, and 21 characters do but are more than the 20 allowed. A
    // section of 1184 bytes ends at 1183, so an unused byte at 1184 has no place.
    const Case cases[] = {
        {R"({"inputs": [{"type": "Alarm"}]})", "inputs[1].type: \"Alarm\" is not one of"},
        {R"({"inputs": [{}, {"lockMinutes": 70000}]})",
         "inputs[2].lockMinutes: 70000 does not fit"},
        {R"({"inputs": [{"nmae": "x"}]})", "inputs[1].nmae: no such field"},
        {R"({"inputs": [{"name": "123456789012345678901234"}]})", "24 bytes do not fit"},
        {R"({"inputs": [{"onViolation": {"smsTo": [9]}}]})", "9 is not a bit"},
        {R"({"unusedBytes": {"1184": "00"}})", "runs past the end"},
        // Within the integer's width but beyond what the editor takes.
        {R"({"inputs": [{}, {}, {"lockMinutes": 10001}]})",
         "inputs[3].lockMinutes: 10001 is outside 0..10000"},
        {R"({"inputs": [{"delayTime": 1000001}]})",
         "inputs[1].delayTime: 1000001 is outside 1..1000000"},
        {R"({"inputs": [{"name": "ABCDEFGHIJKLMNOPQRSTU"}]})",
         "inputs[1].name: \"ABCDEFGHIJKLMNOPQRSTU\" has more than 20 characters"},
        {R"({"inputs": [{"onRestore": {"text": "0123456789012345678901234567890"}}]})",
         "inputs[1].onRestore.text: \"0123456789012345678901234567890\" has more than 30"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto j = parseJson(c.json, &error);
        ASSERT_TRUE(j) << error;
        std::vector<std::uint8_t> bytes(sectionSize(SectionId::Input), 0);
        EXPECT_FALSE(sectionFromJson(SectionId::Input, *j, bytes, &error)) << c.json;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

// The limits of the editors hold in every section; a field left all zero, as a module keeps
// a section it was never given, is taken.
TEST(SettingsJson, ImportRefusesValuesBeyondTheEditorsLimits) {
    struct Case {
        SectionId section;
        std::string_view json;
        std::string_view fault;  // empty: accepted
    };
    // The end values themselves are taken, such as 15, 60000 and -55. A zero testPeriod is taken
    // although it is below 15, and so is the timer entry whose month, left out, is zero. Floats
    // are given lowest byte first: 0000f242 is 0x42F20000, with exponent 133 - 127 = 6 and
    // significand 1.890625, so 64 * 1.890625 = 121.
    const Case cases[] = {
        {SectionId::GprsCfg, R"({"testPeriod": 14})", "testPeriod: 14 is outside 15..600"},
        {SectionId::GprsCfg, R"({"testPeriod": 601})", "testPeriod: 601 is outside 15..600"},
        {SectionId::GprsCfg, R"({"testPeriod": 15})", ""},
        {SectionId::GprsCfg, R"({"testPeriod": 0})", ""},
        {SectionId::Timr, R"({"timers": [{"entries": [{}, {"year": 141}]}]})",
         "timers[1].entries[2].year: 141 is outside 113..140"},
        {SectionId::Timr, R"({"timers": [{}, {"entries": [{"month": 13}]}]})",
         "timers[2].entries[1].month: 13 is outside 1..12"},
        {SectionId::Timr, R"({"timers": [{"entries": [{"year": 140, "day": 31}]}]})", ""},
        {SectionId::Aninp, R"({"channels": [{}, {"delay": 199}]})",
         "channels[2].delay: 199 is outside 200..60000"},
        {SectionId::Aninp, R"({"channels": [{"delay": 60000, "interval": 1440}]})", ""},
        {SectionId::Aninp, R"({"channels": [{"interval": 1441}]})",
         "channels[1].interval: 1441 is outside 1..1440"},
        // Floats travel as their bytes: 121.0, NaN, -55.0 and 0.25.
        {SectionId::Wire, R"({"thresholdA": "0000f242"})", "thresholdA: 121 is outside -55..120"},
        {SectionId::Wire, R"({"thresholdB": "0000c07f"})", "thresholdB: NaN is outside -55..120"},
        {SectionId::Wire, R"({"thresholdB": "00005cc2"})", ""},
        {SectionId::Wire, R"({"hysteresis": "0000803e"})", "hysteresis: 0.25 is outside 0.5..20"},
        {SectionId::Wire, R"({"offset": -11})", "offset: -11 is outside -10..10"},
        {SectionId::Opt, R"({"simNumber": "+4860010020030040"})",
         "simNumber: \"+4860010020030040\" has more than 16 characters"},
        {SectionId::Opt, R"({"minCredit": 4})", "minCredit: 4 is outside 5..100"},
        {SectionId::Opt, R"({"clockCorrection": -91})", "clockCorrection: -91 is outside -90..90"},
        {SectionId::Ptq1, R"({"delay": 31})", "delay: 31 is outside 0..30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        const auto j = parseJson(c.json, &error);
        ASSERT_TRUE(j) << error;
        // Zeroes stand for a section that was never given, so fields the case does not mention
        // bring no fault of their own.
        std::vector<std::uint8_t> bytes(sectionSize(c.section), 0);
        const bool taken = sectionFromJson(c.section, *j, bytes, &error);
        if (c.fault.empty()) {
            EXPECT_TRUE(taken) << error;
        } else {
            EXPECT_FALSE(taken);
            EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        }
    }

    // Bytes beyond the limits in a file (damaged, or from elsewhere) are exported as their
    // bytes, which the import takes back as they were.
    std::vector<std::uint8_t> wire(sectionSize(SectionId::Wire), 0);
    // 50 is outside -10..10, so the export gives the raw byte 0x32 instead of a number, which the
    // import would refuse.
    wire[254] = 50;                           // offset
    std::fill_n(wire.begin() + 36, 4, 0x7F);  // hysteresis: NaN
    std::fill_n(wire.begin(), 20, 'x');       // name: 20 characters fit...
    wire[20] = 'y';                           // ...21 do not
    const Json exported = sectionToJson(SectionId::Wire, wire);
    EXPECT_EQ(exported.at("offset").dump(), R"({"hex":"32"})");
    EXPECT_EQ(exported.at("hysteresis").dump(), R"({"hex":"7f7f7f7f"})");
    EXPECT_TRUE(exported.at("name").is_object());
    std::vector<std::uint8_t> back(wire.size(), 0xEE);
    std::string error;
    ASSERT_TRUE(sectionFromJson(SectionId::Wire, exported, back, &error)) << error;
    EXPECT_EQ(back, wire);
}

// What a module gives before it was ever configured, and a new configuration: zeroes and
// defaults beyond several editors' floors, which the import must take back unchanged.
TEST(SettingsJson, ExportsOfZeroedAndNewImagesImportBack) {
    const FileSecrets secrets = defaultFileSecrets();
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        for (const bool fresh : {false, true}) {
            SettingsStore store;
            store.model = model;
            if (fresh) {
                newConfiguration(store, model);
            }
            SettingsImage image;
            ASSERT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
            SettingsFile file;
            file.model = model;
            file.image = image.bytes();
            const auto warnings = settingsRangeWarnings(file);
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            std::string error;
            const auto back =
                settingsFileFromJson(settingsFileToJson(file, SecretFields::Included), &error);
            ASSERT_TRUE(back) << error;
            EXPECT_EQ(encodeSettingsFile(*back, secrets), encodeSettingsFile(file, secrets));
        }
    }
}

// A file whose every byte, unused areas included, carries something.
SettingsFile noisyFile(DeviceModel model, unsigned seed) {
    // The standard fixes the output of this generator for a given seed, so a failure reported with
    // its model and seed can be repeated.
    std::mt19937 rng(seed);
    auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
    SettingsStore store;
    store.model = model;
    for (std::size_t i = 0; i < kSectionIdCount; ++i) {
        for (auto& b : store.bytes(static_cast<SectionId>(i))) {
            b = byte();
        }
    }
    // Readable texts in some fields, so the text path is taken as well as the hex one.
    auto inputs = store.get<InputSection>();
    inputs.inputs[0].setName("Zone ąę 1");
    inputs.inputs[0].onViolation.text.fill(0);
    store.set(inputs);
    SettingsImage image;
    // This noise must go in before the build. The build overwrites just the sections it owns and
    // then sums the result, so bytes changed later would leave the checksum wrong. For Nerim the
    // PTQ1 area keeps this noise.
    for (std::size_t at = kSectionAreaOffset; at < kSectionCountOffset; ++at) {
        image.bytes()[at] = byte();  // gaps, second USERS, tail
    }
    image.bytes()[6] = 0x11;  // unused header bytes
    image.bytes()[12299] = 0x22;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a file.
    EXPECT_EQ(image.buildFromSettings(store), static_cast<int>(kImageSize));
    SettingsFile file;
    file.model = model;
    file.moduleId = {'N', 'R', '0', '1', '2', '3', '4', '5',
                     '6', '7', '8', '9', 'A', 'B', 'C', 'D'};
    file.image = image.bytes();
    for (auto& b : file.numberList) {
        b = byte();
    }
    // Set after the filling, which would overwrite it; the first entry is then readable and the
    // rest stays noise.
    setNumberEntry(file.numberList, 0, {"Jan Kowalski", "+48600100200", 'c'});
    file.numberCount = 417;
    file.notes = "Notatka: łódź\nsecond line";
    return file;
}

TEST(SettingsJson, FileRoundTripsByteForByteForBothModels) {
    const FileSecrets secrets = defaultFileSecrets();
    for (const DeviceModel model : {DeviceModel::Nerim, DeviceModel::Quadrim}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const SettingsFile original = noisyFile(model, seed);
            const std::vector<std::uint8_t> bytes = encodeSettingsFile(original, secrets);
            // The export works from the decoded file and not from the original, so the whole way
            // is tested: encode, decode, JSON text, parse, import, encode.
            const DecodedFile decoded = decodeSettingsFile(bytes, secrets);
            ASSERT_EQ(decoded.result, FileResult::Ok);

            const std::string text =
                writeJson(settingsFileToJson(decoded.file, SecretFields::Included));
            std::string error;
            const auto parsed = parseJson(text, &error);
            ASSERT_TRUE(parsed) << error;
            const auto back = settingsFileFromJson(*parsed, &error);
            ASSERT_TRUE(back) << error;
            // Comparing the encoded bytes covers all that the file format stores, so no field has
            // to be listed here.
            EXPECT_EQ(encodeSettingsFile(*back, secrets), bytes)
                << "model " << static_cast<int>(model) << " seed " << seed;
        }
    }
}

// Notes written by a program with another encoding, or broken, are no UTF-8: they travel in
// the hex form, so that the export is JSON to any reader and the file comes back byte for
// byte.
TEST(SettingsJson, NotesThatAreNotUtf8TravelAsHex) {
    const FileSecrets secrets = defaultFileSecrets();
    struct Case {
        std::string notes;
        bool asText;
    };
    // The surrogate and the overlong slash have well-formed lead and continuation bytes, so a
    // reader that checks only the bit patterns would let them through.
    const Case cases[] = {
        {"Notatka: łódź\r\nkoniec", true},
        {"Notatka: \xbf\xf3\xb3w i \xb9\r\nkoniec", false},  // CP1250
        {"\xed\xa0\x80", false},                             // an encoded surrogate
        {"\xc0\xaf", false},                                 // an overlong '/'
        {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        SettingsFile original = noisyFile(DeviceModel::Quadrim, 4);
        original.notes = c.notes;
        const std::vector<std::uint8_t> bytes = encodeSettingsFile(original, secrets);
        const DecodedFile decoded = decodeSettingsFile(bytes, secrets);
        ASSERT_EQ(decoded.file.notes, c.notes);

        const std::string text =
            writeJson(settingsFileToJson(decoded.file, SecretFields::Included));
        // A second, plain reader takes the text, so the check does not rest on parseJson alone.
        const nlohmann::json plain = nlohmann::json::parse(text);  // throws on invalid JSON
        if (c.asText) {
            EXPECT_EQ(plain.at("notes"), c.notes);
        } else {
            std::string hex;
            for (const char ch : c.notes) {
                // Without the cast a char above 0x7F could be negative and give an index below
                // zero. The byte 0xBF becomes b and then f.
                hex += "0123456789abcdef"[static_cast<unsigned char>(ch) >> 4];
                hex += "0123456789abcdef"[ch & 15];
            }
            EXPECT_EQ(plain.at("notes"), nlohmann::json({{"hex", hex}}));
        }
        std::string error;
        const auto back = settingsFileFromJson(*parseJson(text, &error), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(encodeSettingsFile(*back, secrets), bytes);
    }

    Json doc = settingsFileToJson(noisyFile(DeviceModel::Nerim, 5), SecretFields::Included);
    // 4100 is well-formed hex but holds a zero byte, 4 is half a byte, and zz has no hex digits,
    // so these three are refused.
    for (const std::string_view hex : {"4100", "4", "zz", ""}) {
        doc["notes"] = {{"hex", hex}};
        std::string error;
        const auto back = settingsFileFromJson(doc, &error);
        if (hex.empty()) {
            ASSERT_TRUE(back) << error;
            EXPECT_EQ(back->notes, "");
        } else {
            EXPECT_FALSE(back) << hex;
            EXPECT_NE(error.find("notes: expected a UTF-8 text or {\"hex\""), std::string::npos)
                << error;
        }
    }
    doc["notes"] = std::string(kNotesFieldSize, 'n');
    std::string error;
    EXPECT_FALSE(settingsFileFromJson(doc, &error));
    EXPECT_NE(error.find("at most 7999 bytes"), std::string::npos) << error;
}

// A text of a Windows-1250 field is stored only when every character has a place there;
// the hex form carries any bytes as they are.
TEST(SettingsJson, TextsTheFieldCannotHoldAreRefusedNamingTheField) {
    struct Case {
        Json name;
        std::string fault;  // empty: taken
        std::string stored;
    };
    // The expected bytes are split before the d because a hex escape takes all the hex digits that
    // follow, and \xf3d would be one value. The euro sign has a place in Windows-1250 and the
    // telephone has none, and a single such character refuses the whole name.
    const Case cases[] = {
        {"Łódź Żółw", "",
         "\xa3\xf3"
         "d\x9f \xaf\xf3\xb3w"},
        {"東京", "users[1].name: \"東京\" holds characters the field cannot store (Windows-1250)",
         ""},
        {"Jan € ☎", "users[1].name: \"Jan € ☎\" holds characters the field cannot store", ""},
        {Json{{"hex", "3f3f"}}, "", "??"},
        // Built in memory, not read from text: the parser never lets such bytes through.
        {"Nowak \xb9", "users[1].name: \"Nowak \ufffd\" is not UTF-8 text", ""},
    };
    for (const Case& c : cases) {
        // The replacing handler is needed for the last case: the default one throws on bytes that
        // are not UTF-8.
        SCOPED_TRACE(c.name.dump(-1, ' ', false, Json::error_handler_t::replace));
        Json doc = {{"users", Json::array({Json{{"name", c.name}}})}};
        std::vector<std::uint8_t> bytes(sectionSize(SectionId::Users), 0);
        std::string error;
        const bool taken = sectionFromJson(SectionId::Users, doc, bytes, &error);
        EXPECT_EQ(taken, c.fault.empty()) << error;
        if (taken) {
            // The first user's name begins the section, and the zeroed bytes after it end the
            // string.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), c.stored);
        } else {
            EXPECT_NE(error.find(c.fault), std::string::npos) << error;
        }
    }
}

// A UTF-8 field holding what no reader takes as UTF-8 is exported in the hex form too.
TEST(SettingsJson, TextFieldsThatAreNotUtf8TravelAsHex) {
    // In turn: a surrogate encoded after a letter, an overlong slash, a code above U+10FFFF, and a
    // continuation byte with no lead. The last name is valid and must stay readable beside the
    // others.
    const std::string_view names[] = {"A\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80", "\xb9",
                                      "ok"};
    InputSection sec{};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        std::memcpy(sec.inputs[i].name.data(), names[i].data(), names[i].size());
    }
    std::vector<std::uint8_t> bytes(sectionSize(SectionId::Input), 0);
    std::memcpy(bytes.data(), &sec, sizeof sec);

    const Json exported = sectionToJson(SectionId::Input, bytes);
    for (std::size_t i = 0; i + 1 < std::size(names); ++i) {
        EXPECT_TRUE(exported.at("inputs")[i].at("name").contains("hex")) << i;
    }
    EXPECT_EQ(exported.at("inputs")[4].at("name"), "ok");
    std::string error;
    // Going through the writer matters here: it throws on text that is not UTF-8, so a bad name
    // left as text would fail the test.
    const auto parsed = parseJson(writeJson(exported), &error);
    ASSERT_TRUE(parsed) << error;
    std::vector<std::uint8_t> back(bytes.size(), 0xEE);
    ASSERT_TRUE(sectionFromJson(SectionId::Input, *parsed, back, &error)) << error;
    EXPECT_EQ(back, bytes);
}

TEST(SettingsJson, AnEditedFieldChangesOnlyItsBytesAndTheCrc) {
    const SettingsFile original = noisyFile(DeviceModel::Nerim, 9);
    Json doc = settingsFileToJson(original, SecretFields::Included);
    doc["sections"]["INPUT"]["inputs"][0]["delayTime"] = 1234;
    std::string error;
    const auto edited = settingsFileFromJson(doc, &error);
    ASSERT_TRUE(edited) << error;
    // 294 + 592 + 24 = 910; 1234 is 0x04D2 and is stored as D2 04 00 00.
    const std::size_t at = kSectionAreaOffset + 592 + 24;  // INPUT, input 1, delayTime
    EXPECT_EQ(readLe32(edited->image, at), 1234u);
    for (std::size_t i = 0; i < kImageSize; ++i) {
        // Outside the four bytes of the field just the two checksum bytes may differ; that they
        // were brought up to date is checked after the loop.
        if ((i < at || i >= at + 4) && i != kImageCrcOffset && i != kImageCrcOffset + 1) {
            ASSERT_EQ(edited->image[i], original.image[i]) << "byte " << i;
        }
    }
    SettingsImage check;
    check.bytes() = edited->image;
    EXPECT_EQ(check.computeCrc(), check.storedCrc());
}

// The diff names a field by its path; the value there is the one the export writes, and a
// path that names no single field has none.
TEST(SettingsJson, ValueAtADiffPathIsTheExportsValue) {
    SettingsStore store;
    newConfiguration(store, DeviceModel::Quadrim);
    SettingsImage image;
    image.reset(23, 10);
    image.buildFromSettings(store);
    SettingsFile fresh;
    fresh.model = DeviceModel::Quadrim;
    fresh.image = image.bytes();
    fresh.numberCount = 7;
    Json doc = settingsFileToJson(fresh, SecretFields::Included);
    doc["sections"]["INPUT"]["inputs"][0]["delayTime"] = 1234;
    std::string error;
    const auto edited = settingsFileFromJson(doc, &error);
    ASSERT_TRUE(edited) << error;

    // Paths count from 1, so inputs[1] is the element 0 edited above and inputs[8] the last; 0 and
    // 9 name no input. A path that stops at a record or a section, goes on past a field, or points
    // to unused bytes or the image header gives no value.
    const struct {
        const char* path;
        std::optional<Json> value;
    } cases[] = {
        {"model", Json("Quadrim")},
        {"numberCount", Json(7)},
        {"INPUT.inputs[1].delayTime", Json(1234)},
        {"INPUT.inputs[8].name", doc["sections"]["INPUT"]["inputs"][7]["name"]},
        {"INPUT.inputs[0].name", std::nullopt},
        {"INPUT.inputs[9].name", std::nullopt},
        {"INPUT.inputs[x].name", std::nullopt},
        {"INPUT.inputs[1]", std::nullopt},
        {"INPUT.inputs[1].name.more", std::nullopt},
        {"INPUT.unusedBytes[3]", std::nullopt},
        {"INPUT", std::nullopt},
        {"image.header", std::nullopt},
        {"NOSUCH.name", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settingsValueAt(*edited, c.path), c.value) << c.path;
    }
    // Every field the diff of a blank and a new configuration names, against the export.
    SettingsFile blank = fresh;
    // Reset to the same versions as the new configuration's image, so they bring no changes of
    // their own.
    SettingsImage zeroed;
    zeroed.reset(23, 10);
    blank.image = zeroed.bytes();
    const Json exported = settingsFileToJson(fresh, SecretFields::Included);
    std::size_t compared = 0;
    for (const FieldChange& change : diffSettingsFiles(blank, fresh)) {
        // Whole-file values, the image's own parts and unused bytes have no field below a section
        // for the pointer to reach.
        if (change.path.find('.') == std::string::npos || change.path.starts_with("image.") ||
            change.path.find("unusedBytes") != std::string::npos) {
            continue;
        }
        // The export's JSON pointer: /sections/SECTION/a/0/b for SECTION.a[1].b.
        std::string pointer = "/sections/";
        // INPUT.inputs[1].delayTime becomes /sections/INPUT/inputs/0/delayTime: dots turn into
        // slashes and the 1-based index into a 0-based one.
        for (std::size_t i = 0; i < change.path.size(); ++i) {
            if (change.path[i] == '.') {
                pointer += '/';
            } else if (change.path[i] == '[') {
                // stoul reads the digits and stops at the bracket. Moving i to that bracket lets
                // the loop's own step go past it, so the digits are not copied a second time.
                pointer += '/' + std::to_string(std::stoul(change.path.substr(i + 1)) - 1);
                i = change.path.find(']', i);
            } else {
                pointer += change.path[i];
            }
        }
        const auto value = settingsValueAt(fresh, change.path);
        ASSERT_TRUE(value) << change.path;
        EXPECT_EQ(*value, exported.at(Json::json_pointer(pointer))) << change.path;
        ++compared;
    }
    // Keeps the test from passing when the diff is nearly empty or the filter above skips too
    // much.
    EXPECT_GT(compared, 50u);
}

}  // namespace
}  // namespace nerim
