// Checks the shipped UI text table: every key the program asks for, every language filled,
// the same format items everywhere, and no key in the code that the table lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "source/text/ui_text.h"

namespace nerim {
namespace {

namespace fs = std::filesystem;

// The keys the program looks up: the table's own keys and those it asks for without an entry.
const std::vector<std::string> kKeys = {
    "IDS_0",    "IDS_00",   "IDS_1",    "IDS_2",    "IDS_3",    "IDS_4",    "IDS_5",    "IDS_6",
    "IDS_7",    "IDS_8",    "IDS_9",    "IDS_10",   "IDS_11",   "IDS_11a",  "IDS_12",   "IDS_13",
    "IDS_14",   "IDS_15",   "IDS_16",   "IDS_17",   "IDS_18",   "IDS_19",   "IDS_20",   "IDS_21",
    "IDS_22",   "IDS_22e",  "IDS_23",   "IDS_24",   "IDS_25",   "IDS_26",   "IDS_27",   "IDS_28",
    "IDS_29",   "IDS_30",   "IDS_31",   "IDS_32",   "IDS_33",   "IDS_33e",  "IDS_34",   "IDS_35",
    "IDS_36",   "IDS_37",   "IDS_38",   "IDS_39",   "IDS_40",   "IDS_41",   "IDS_42",   "IDS_43",
    "IDS_44",   "IDS_44a",  "IDS_45",   "IDS_46",   "IDS_47",   "IDS_48",   "IDS_49",   "IDS_50",
    "IDS_51",   "IDS_52",   "IDS_53",   "IDS_54",   "IDS_55",   "IDS_55e",  "IDS_56",   "IDS_57",
    "IDS_58",   "IDS_59",   "IDS_60",   "IDS_61",   "IDS_62",   "IDS_63",   "IDS_64",   "IDS_65",
    "IDS_66",   "IDS_66a",  "IDS_67",   "IDS_68",   "IDS_69",   "IDS_70",   "IDS_71",   "IDS_72",
    "IDS_74",   "IDS_75",   "IDS_76",   "IDS_77",   "IDS_78",   "IDS_79",   "IDS_80",   "IDS_81",
    "IDS_82",   "IDS_83",   "IDS_84",   "IDS_85",   "IDS_86",   "IDS_86a",  "IDS_87",   "IDS_88",
    "IDS_89",   "IDS_90",   "IDS_91",   "IDS_92",   "IDS_93",   "IDS_94",   "IDS_95",   "IDS_96",
    "IDS_97",   "IDS_98",   "IDS_99",   "IDS_100",  "IDS_101",  "IDS_102",  "IDS_103",  "IDS_104",
    "IDS_105",  "IDS_106",  "IDS_107",  "IDS_108",  "IDS_109",  "IDS_110",  "IDS_111",  "IDS_112",
    "IDS_113",  "IDS_114",  "IDS_115",  "IDS_116",  "IDS_117",  "IDS_118",  "IDS_119",  "IDS_120",
    "IDS_121",  "IDS_122",  "IDS_123",  "IDS_124",  "IDS_125",  "IDS_126",  "IDS_127",  "IDS_128",
    "IDS_129",  "IDS_130",  "IDS_131",  "IDS_132",  "IDS_133",  "IDS_134",  "IDS_135",  "IDS_136",
    "IDS_137",  "IDS_138",  "IDS_139",  "IDS_140",  "IDS_141",  "IDS_142",  "IDS_143",  "IDS_144",
    "IDS_145",  "IDS_146",  "IDS_147",  "IDS_148",  "IDS_149",  "IDS_150",  "IDS_151",  "IDS_152",
    "IDS_153",  "IDS_154",  "IDS_155",  "IDS_156",  "IDS_157",  "IDS_158",  "IDS_159",  "IDS_160",
    "IDS_161",  "IDS_162",  "IDS_163",  "IDS_164",  "IDS_165",  "IDS_166",  "IDS_167",  "IDS_168",
    "IDS_169",  "IDS_170",  "IDS_171",  "IDS_172",  "IDS_173",  "IDS_174",  "IDS_175",  "IDS_176",
    "IDS_177",  "IDS_178",  "IDS_179",  "IDS_180",  "IDS_181",  "IDS_182",  "IDS_183",  "IDS_184",
    "IDS_185",  "IDS_186",  "IDS_187",  "IDS_188",  "IDS_189",  "IDS_190",  "IDS_191",  "IDS_192",
    "IDS_193",  "IDS_194",  "IDS_195",  "IDS_196",  "IDS_197",  "IDS_198",  "IDS_199",  "IDS_200",
    "IDS_201",  "IDS_202",  "IDS_203",  "IDS_204",  "IDS_205",  "IDS_206",  "IDS_207",  "IDS_208",
    "IDS_209",  "IDS_210",  "IDS_211",  "IDS_212",  "IDS_213",  "IDS_214",  "IDS_216",  "IDS_217",
    "IDS_218",  "IDS_219",  "IDS_220",  "IDS_221",  "IDS_222",  "IDS_223",  "IDS_224",  "IDS_225",
    "IDS_226",  "IDS_227",  "IDS_228",  "IDS_229",  "IDS_230",  "IDS_231",  "IDS_232",  "IDS_233",
    "IDS_234",  "IDS_235",  "IDS_236",  "IDS_237",  "IDS_238",  "IDS_239",  "IDS_240",  "IDS_241",
    "IDS_242",  "IDS_243",  "IDS_244",  "IDS_245",  "IDS_247",  "IDS_248",  "IDS_249",  "IDS_255",
    "IDS_256",  "IDS_257",  "IDS_258",  "IDS_259",  "IDS_260",  "IDS_261",  "IDS_262",  "IDS_263",
    "IDS_265",  "IDS_266",  "IDS_268",  "IDS_271",  "IDS_273",  "IDS_276",  "IDS_277",  "IDS_279",
    "IDS_280",  "IDS_281",  "IDS_282",  "IDS_283",  "IDS_285",  "IDS_287",  "IDS_288",  "IDS_291",
    "IDS_292",  "IDS_293",  "IDS_295",  "IDS_297",  "IDS_298",  "IDS_299",  "IDS_300",  "IDS_301",
    "IDS_304",  "IDS_305",  "IDS_307",  "IDS_308",  "IDS_309",  "IDS_311",  "IDS_312",  "IDS_314",
    "IDS_317",  "IDS_320",  "IDS_321",  "IDS_322",  "IDS_323",  "IDS_324",  "IDS_337",  "IDS_338",
    "IDS_339",  "IDS_340",  "IDS_343",  "IDS_344",  "IDS_345",  "IDS_347",  "IDS_349",  "IDS_350",
    "IDS_353",  "IDS_358",  "IDS_362",  "IDS_363",  "IDS_367",  "IDS_368",  "IDS_369",  "IDS_370",
    "IDS_378",  "IDS_381",  "IDS_383",  "IDS_386",  "IDS_388",  "IDS_393",  "IDS_395",  "IDS_397",
    "IDS_398",  "IDS_401",  "IDS_402",  "IDS_404",  "IDS_405",  "IDS_408",  "IDS_409",  "IDS_410",
    "IDS_411",  "IDS_412",  "IDS_420",  "IDS_422",  "IDS_423",  "IDS_426",  "IDS_427",  "IDS_428",
    "IDS_429",  "IDS_430",  "IDS_431",  "IDS_432",  "IDS_433",  "IDS_434",  "IDS_435",  "IDS_436",
    "IDS_438",  "IDS_439",  "IDS_478",  "IDS_479",  "IDS_480",  "IDS_481",  "IDS_482",  "IDS_483",
    "IDS_484",  "IDS_485",  "IDS_486",  "IDS_492",  "IDS_494",  "IDS_495",  "IDS_496",  "IDS_499",
    "IDS_500",  "IDS_502",  "IDS_503",  "IDS_504",  "IDS_505",  "IDS_506",  "IDS_507",  "IDS_508",
    "IDS_509",  "IDS_510",  "IDS_511",  "IDS_512",  "IDS_513",  "IDS_514",  "IDS_515",  "IDS_516",
    "IDS_519",  "IDS_520",  "IDS_524",  "IDS_525",  "IDS_526",  "IDS_528",  "IDS_529",  "IDS_530",
    "IDS_531",  "IDS_532",  "IDS_534",  "IDS_534a", "IDS_537",  "IDS_538",  "IDS_541",  "IDS_542",
    "IDS_545",  "IDS_546",  "IDS_547",  "IDS_551",  "IDS_552",  "IDS_553",  "IDS_554",  "IDS_556",
    "IDS_557",  "IDS_558",  "IDS_559",  "IDS_560",  "IDS_561",  "IDS_562",  "IDS_563",  "IDS_564",
    "IDS_565",  "IDS_568",  "IDS_569",  "IDS_570",  "IDS_571",  "IDS_572",  "IDS_573",  "IDS_578",
    "IDS_579",  "IDS_580",  "IDS_582",  "IDS_583",  "IDS_584",  "IDS_585",  "IDS_586",  "IDS_588",
    "IDS_588a", "IDS_589",  "IDS_590",  "IDS_591",  "IDS_592",  "IDS_598",  "IDS_600",  "IDS_601",
    "IDS_602",  "IDS_603",  "IDS_604",  "IDS_608",  "IDS_610",  "IDS_611",  "IDS_616",  "IDS_636",
    "IDS_638",  "IDS_639",  "IDS_648",  "IDS_659",  "IDS_665",  "IDS_675",  "IDS_675a", "IDS_677",
    "IDS_679",  "IDS_682",  "IDS_683",  "IDS_684",  "IDS_686",  "IDS_687",  "IDS_688",  "IDS_693",
    "IDS_694",  "IDS_695",  "IDS_696",  "IDS_697",  "IDS_698",  "IDS_705",  "IDS_707",  "IDS_709",
    "IDS_711",  "IDS_712",  "IDS_728",  "IDS_729",  "IDS_730",  "IDS_731",  "IDS_733",  "IDS_739",
    "IDS_745",  "IDS_746",  "IDS_747",  "IDS_748",  "IDS_749",  "IDS_754",  "IDS_755",  "IDS_757",
    "IDS_758",  "IDS_766",  "IDS_772",  "IDS_774",  "IDS_777",  "IDS_778",  "IDS_791",  "IDS_807",
    "IDS_810",  "IDS_813",  "IDS_815",  "IDS_816",  "IDS_818",  "IDS_820",  "IDS_821",  "IDS_822",
    "IDS_823",  "IDS_824",  "IDS_901",  "IDS_902",  "IDS_903",  "IDS_906",  "IDS_907",  "IDS_908",
    "IDS_909",  "IDS_1000", "IDS_1001", "IDS_1002", "IDS_1003", "IDS_1008", "IDS_1010", "IDS_1011",
};

// The build has to define NERIM_SOURCE_DIR as the path of the source tree. The table and the code
// scan both start from it, so the two are checked against each other within one tree.
const fs::path kSourceDir = NERIM_SOURCE_DIR;
// Has to stay below kSourceDir: globals in one file are initialised from top to bottom.
const fs::path kTablePath = kSourceDir / "data" / "lang" / "uitext.tsv";

// The order is that of the language numbers, so kLanguages[n - 1] is language n, and
// NumbersAndCodes relies on this. A new language needs an entry here: with too few the array still
// compiles and fills up with zero values.
const std::array<Language, kLanguageCount> kLanguages = {
    Language::Polish, Language::English, Language::Italian, Language::German,
    Language::Czech,  Language::Swedish, Language::Slovak};

// Loads the table on the first call and keeps it for the rest of the run, so references to its
// cells stay valid in the tests below.
const UiTextTable& shippedTable() {
    static const UiTextTable table = [] {
        std::string error;
        auto loaded = UiTextTable::load(kTablePath, &error);
        // The load runs once, so a failure is reported in whichever test calls first. Later tests
        // get the default table without a second report.
        EXPECT_TRUE(loaded.has_value()) << error;
        // Falling back to a default table spares the callers a check for a failed load.
        return loaded ? std::move(*loaded) : UiTextTable{};
    }();
    return table;
}

// printf-style items as the program formats them ("%s", "%i", "%1.1f", "%04u", "%c").
std::multiset<std::string> formatItems(const std::string& text) {
    // Optional flags, width and precision, then one letter: "%04u" is flag 0, width 4 and u;
    // "%1.1f" is width 1, precision 1 and f. Of "%%" nothing matches at the first sign, because no
    // letter follows it. Compiled once, as building a regex is slow and this runs for each cell.
    static const std::regex item(R"(%[-+ 0#]*[0-9]*(?:\.[0-9]+)?[a-zA-Z])");
    // A multiset compares how often each item occurs but not the order, so "%s %i" equals "%i %s",
    // while a second "%s" makes a difference.
    std::multiset<std::string> items;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), item);
         it != std::sregex_iterator(); ++it) {
        items.insert(it->str());
    }
    return items;
}

// A line feed counts as a blank because texts such as IDS_135 begin with one to set themselves off
// from the text before.
bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t';
}

// Names a cell in failure messages, for example "IDS_4 [de]".
std::string describe(const std::string& key, Language lang) {
    return key + " [" + std::string(languageCode(lang)) + "]";
}

TEST(UiTextTable, HoldsEveryKeyTheProgramAsksFor) {
    const UiTextTable& table = shippedTable();
    // Collects the keys first, so that one run names all the missing ones instead of stopping at
    // the first.
    std::vector<std::string> missing;
    for (const std::string& key : kKeys) {
        if (!table.contains(key)) {
            missing.push_back(key);
        }
    }
    EXPECT_TRUE(missing.empty()) << "missing: " << ::testing::PrintToString(missing);
}

TEST(UiTextTable, EveryRowAppearsOnce) {
    // Reads the raw file and not the loaded table, because finding a repeated key and its two
    // places takes the line numbers.
    std::ifstream in(kTablePath, std::ios::binary);
    ASSERT_TRUE(in) << kTablePath;
    std::map<std::string, int> firstLine;
    std::string line;
    // The counter also moves on for skipped lines, so the numbers match those of an editor.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The key ends at the first tab. Without a tab, find gives npos and the whole line is
        // taken as the key.
        const std::string key = line.substr(0, line.find('\t'));
        // emplace leaves an existing entry alone, so on a repeat it->second is still the first
        // line and number is the later one.
        const auto [it, inserted] = firstLine.emplace(key, number);
        EXPECT_TRUE(inserted) << key << " on lines " << it->second << " and " << number;
    }
}

TEST(UiTextTable, EveryLanguageHasItsOwnTextWherePolishHasOne) {
    const UiTextTable& table = shippedTable();
    for (const std::string& key : table.keys()) {
        // A row without Polish text has nothing to translate, so its other cells may be empty as
        // well.
        if (table.cell(key, Language::Polish)->empty()) {
            continue;
        }
        for (const Language lang : kLanguages) {
            // Asks cell() and not text(): text() falls back to Polish, which would hide the very
            // gap this test looks for. The pointer can be followed because the key comes from the
            // table itself.
            EXPECT_FALSE(table.cell(key, lang)->empty()) << describe(key, lang) << " is empty";
        }
    }
}

// Messages are composed from these texts: a format item or a blank at either end that one
// language lacks breaks the message in that language.
TEST(UiTextTable, EveryLanguageKeepsFormatItemsAndOuterBlanksOfPolish) {
    const UiTextTable& table = shippedTable();
    for (const std::string& key : table.keys()) {
        const std::string& polish = *table.cell(key, Language::Polish);
        for (const Language lang : kLanguages) {
            const std::string& text = *table.cell(key, lang);
            // An empty cell shows the Polish text when looked up, so it has no items or blanks of
            // its own to compare.
            if (text.empty()) {
                continue;
            }
            // Stands before the check for empty Polish text, so a translation with a format item
            // is also reported where Polish has no text at all.
            EXPECT_EQ(formatItems(text), formatItems(polish))
                << describe(key, lang) << ": " << text;
            // front() and back() may not be called on an empty string. The translation was checked
            // above, the Polish text is checked here.
            if (polish.empty()) {
                continue;
            }
            // Compares whether a blank is there, not which or how many: a text that begins with
            // "\n " agrees with one that begins with a single space.
            EXPECT_EQ(isBlank(text.front()), isBlank(polish.front()))
                << describe(key, lang) << " leading blank: '" << text << "'";
            EXPECT_EQ(isBlank(text.back()), isBlank(polish.back()))
                << describe(key, lang) << " trailing blank: '" << text << "'";
        }
    }
}

TEST(UiTextTable, ComposedMessagesReadRight) {
    const UiTextTable& table = shippedTable();
    struct Case {
        const char* key;
        Language lang;
        const char* expected;
    };
    // Several of these texts are pieces to be joined with a number or another text, so their outer
    // blanks are part of what is checked: "Zone " ends in one and " bytes" begins with one.
    const Case cases[] = {
        {"IDS_4", Language::Polish, "Błąd"},
        {"IDS_4", Language::English, "Error"},
        {"IDS_481", Language::English, "Zone "},
        {"IDS_482", Language::English, "Output "},
        {"IDS_242", Language::English, " bytes"},
        {"IDS_135", Language::English, "\n Are you sure to write full configuration ?"},
        {"IDS_136", Language::German, "Konfigurationsdatei (*.nmc)|*.nmc"},
        {"IDS_409", Language::Polish, "wyjście nr:%i"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.text(c.key, c.lang), c.expected) << describe(c.key, c.lang);
    }
    // No blanks are added in the code; they all come from the table. IDS_683 gives "Script size:",
    // IDS_684 gives " bytes, left " and IDS_242 gives " bytes", so trimming a cell would run the
    // words together.
    EXPECT_EQ(table.text("IDS_683", Language::English) + "1234" +
                  table.text("IDS_684", Language::English) + "814" +
                  table.text("IDS_242", Language::English),
              "Script size:1234 bytes, left 814 bytes");
}

// Each test passes a name of its own, so tests do not overwrite each other's file; a file left by
// an earlier run is replaced.
fs::path writeFixture(const std::string& name, const std::string& content) {
    const fs::path path = fs::path(::testing::TempDir()) / name;
    // Binary mode keeps the CR LF of a fixture as written. The temporary stream closes at the end
    // of the statement, so the file is complete before it is loaded.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(UiTextLoader, EmptyCellFallsBackToPolishAndCellsAreUnescaped) {
    // A row is a key and seven cells, hence seven tabs even where cells are empty. The doubled
    // backslashes put a backslash and a letter into the file, which the loader has to turn into a
    // line feed, a tab or a single backslash. The comment, the empty line and the CR LF must not
    // upset the load.
    const fs::path path =
        writeFixture("ui_text_fallback.tsv",
                     "# comment line\n"
                     "IDS_1\tTylko polski\t\t\t\t\t\t\n"
                     "IDS_2\tA\\nB\tA\\tB\tA\\\\B\t\t\t\t\r\n"
                     "\n"
                     "Tokno.read.hint\tOdczyt\tRead\tLeggi\tLesen\tČíst\tLäs\tČítať\n");
    std::string error;
    const auto table = UiTextTable::load(path, &error);
    ASSERT_TRUE(table.has_value()) << error;

    EXPECT_EQ(table->text("IDS_1", Language::English), "Tylko polski");
    EXPECT_EQ(table->text("IDS_1", Language::Slovak), "Tylko polski");
    // cell() gives what the file holds, here an empty string, while text() for the same cell gave
    // the Polish words.
    EXPECT_EQ(*table->cell("IDS_1", Language::English), "");
    EXPECT_EQ(table->text("IDS_2", Language::Polish), "A\nB");
    EXPECT_EQ(table->text("IDS_2", Language::English), "A\tB");
    EXPECT_EQ(table->text("IDS_2", Language::Italian), "A\\B");
    // The fallback text is unescaped too: the Swedish cell is empty, and the Polish "A\nB" arrives
    // with a real line feed.
    EXPECT_EQ(table->text("IDS_2", Language::Swedish), "A\nB");
    EXPECT_EQ(table->text("Tokno.read.hint", Language::Czech), "Číst");
    EXPECT_EQ(table->text("IDS_999", Language::English), "");
    // Null tells an unknown key from an empty cell; text() gives an empty string for an unknown
    // key and cannot show the difference.
    EXPECT_EQ(table->cell("IDS_999", Language::English), nullptr);
    EXPECT_FALSE(table->contains("IDS_999"));
    EXPECT_EQ(table->keys(), (std::vector<std::string>{"IDS_1", "IDS_2", "Tokno.read.hint"}));
}

TEST(UiTextLoader, RowWithWrongCellCountNamesFileAndLine) {
    const fs::path path =
        writeFixture("ui_text_short_row.tsv", "IDS_1\ta\tb\tc\td\te\tf\tg\nIDS_2\tonly\ttwo\n");
    std::string error;
    EXPECT_FALSE(UiTextTable::load(path, &error).has_value());
    EXPECT_NE(error.find(path.string() + ":2"), std::string::npos) << error;

    // The same string is passed again, so the check below also shows that the second failure
    // writes its own message; the first one named another file.
    EXPECT_FALSE(UiTextTable::load(path.parent_path() / "no_such_table.tsv", &error));
    EXPECT_NE(error.find("no_such_table.tsv"), std::string::npos) << error;
}

TEST(UiLanguage, NumbersAndCodes) {
    // In the order of the language numbers, like kLanguages; the loop reads both arrays at number
    // - 1.
    const char* codes[] = {"pl", "en", "it", "de", "cs", "sv", "sk"};
    for (int number = 1; number <= kLanguageCount; ++number) {
        const auto lang = languageFromNumber(number);
        ASSERT_TRUE(lang.has_value()) << number;
        EXPECT_EQ(*lang, kLanguages[number - 1]);
        EXPECT_EQ(languageCode(*lang), codes[number - 1]);
        // Closes the circle: number to language, language to code, and code back to the same
        // language.
        EXPECT_EQ(languageFromCode(codes[number - 1]), lang);
    }
    // 0 and 8 are the neighbours of the valid range 1 to 7. They give no value instead of falling
    // back to a language.
    EXPECT_EQ(languageFromNumber(0), std::nullopt);
    EXPECT_EQ(languageFromNumber(8), std::nullopt);
    // Codes are matched in lower case as listed, so "PL" is unknown although "pl" is valid.
    EXPECT_EQ(languageFromCode("PL"), std::nullopt);
    EXPECT_EQ(languageFromCode(""), std::nullopt);
    EXPECT_EQ(languageFromCode("ru"), std::nullopt);
}

TEST(UiLanguage, ActiveLanguageSelectsTheColumn) {
    // The process-wide table comes from the data folder; point it at the source tree when
    // the test runs outside ctest.
    setenv("NERIM_DATA_DIR", (kSourceDir / "data").c_str(), 0);
    // The last argument of setenv, 0, keeps a folder that is already set, so the one chosen by the
    // test runner wins. The active language is shared by the whole process, so it is remembered
    // here for the tests that run later.
    const Language before = uiLanguage();
    setUiLanguage(Language::German);
    EXPECT_EQ(uiText("IDS_207"), "Frage");
    setUiLanguage(Language::English);
    EXPECT_EQ(uiText("IDS_207"), "Question");
    EXPECT_EQ(uiText("IDS_no_such_key"), "");
    // Reached even when a check above fails, because EXPECT macros do not leave the test; an
    // ASSERT here could skip the restore.
    setUiLanguage(before);
}

// Every key literal in the code must have a row, so a new message cannot ship untranslated.
TEST(UiTextTable, EveryKeyInTheCodeHasARow) {
    const UiTextTable& table = shippedTable();
    // IDS_ literals anywhere; dotted keys ("Registry.check") where a text is asked for by
    // them: uiText/tr/ids/text calls, messages of the link front end, and nerimctl's own.
    static const std::regex literal(
        R"re("(IDS_[A-Za-z0-9_]+)")re"
        R"re(|\b(?:uiText|tr|ids|text)\(\s*"([A-Za-z]\w*(?:\.[A-Za-z]\w*)+)")re"
        R"re(|\b(?:showMessage|showPopup|say)\(\{"([A-Za-z]\w*(?:\.[A-Za-z]\w*)+)")re"
        R"re(|"(nerimctl(?:\.[A-Za-z]\w*)+)")re");
    std::vector<std::string> missing;
    // Counts the files read, since a wrong source path would otherwise find no keys and let the
    // test pass.
    int filesScanned = 0;
    // The tests folder is not in the list, so made-up keys such as "IDS_no_such_key" above are not
    // reported as missing. A new folder with program code has to be added here to be checked.
    for (const char* folder : {"source", "app", "tools", "updater"}) {
        const fs::path root = kSourceDir / folder;
        // recursive_directory_iterator throws on a folder that does not exist, so an absent one is
        // passed over.
        if (!fs::exists(root)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() ||
                (path.extension() != ".cpp" && path.extension() != ".h")) {
                continue;
            }
            ++filesScanned;
            std::ifstream in(path, std::ios::binary);
            std::string line;
            // Matching goes line by line, so a dotted key is found when the call and its literal
            // stand on the same line. Keys that begin with IDS_ need just their own quotes.
            for (int number = 1; std::getline(in, line); ++number) {
                for (auto it = std::sregex_iterator(line.begin(), line.end(), literal);
                     it != std::sregex_iterator(); ++it) {
                    std::string key;
                    // Each of the four alternatives has its own capture group, and one of them is
                    // filled per match: tr("Registry.check") fills group 2. Group 0 is the whole
                    // match with the call and quotes, so the search starts at 1.
                    for (std::size_t group = 1; group < it->size() && key.empty(); ++group) {
                        key = (*it)[group].str();
                    }
                    if (!table.contains(key)) {
                        // Gives entries such as "source/a.cpp:12: IDS_5", with the path relative
                        // to the source tree.
                        missing.push_back(fs::relative(path, kSourceDir).string() + ":" +
                                          std::to_string(number) + ": " + key);
                    }
                }
            }
        }
    }
    // Checked apart from the missing keys, because an empty scan leaves that list empty too.
    EXPECT_GT(filesScanned, 0) << "no code found under " << kSourceDir;
    EXPECT_TRUE(missing.empty()) << "keys without a row in " << kTablePath << ":\n"
                                 << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace nerim
