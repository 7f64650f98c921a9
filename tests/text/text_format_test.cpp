// Numbers and key texts with the separators of the UI language.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/text_format.h"

namespace nerim {
namespace {

// A value is rounded once, at the coarser of two places: the first decimal or the last of "digits"
// significant digits. With 3 digits, 21.46 is cut at the tenths and gives 21.5, while 1234.56 is
// cut at the tens and gives 1230, still shown with one decimal.
struct NumberCase {
    double value;
    int digits;
    Language lang;
    const char* shown;
    // What roundOneDecimal returns; it must agree with the shown text.
    double number;
};

// "\u00A0" is the no-break space that groups digits in Polish, Czech, Slovak and Swedish.
const NumberCase kNumbers[] = {
    {21.46, 3, Language::English, "21.5", 21.5},
    {2.549, 3, Language::English, "2.5", 2.5},  // one rounding, not 2.55 -> 2.6
    {1234.56, 3, Language::English, "1,230.0", 1230.0},
    {1234.56, 3, Language::Polish, "1\u00A0230,0", 1230.0},
    {1234.56, 3, Language::German, "1.230,0", 1230.0},
    {-12.34, 3, Language::English, "-12.3", -12.3},
    {-12.34, 3, Language::Slovak, "-12,3", -12.3},
    {1235.0, 3, Language::English, "1,240.0", 1240.0},  // half away from zero
    {-1235.0, 3, Language::English, "-1,240.0", -1240.0},
    {999.6, 3, Language::English, "1,000.0", 1000.0},
    {0.0, 3, Language::English, "0.0", 0.0},
    {-0.04, 3, Language::English, "0.0", 0.0},  // no "-0.0"
    {0.05, 3, Language::English, "0.1", 0.1},
    {123456789.0, 3, Language::English, "123,000,000.0", 123000000.0},
    {-999.0, 3, Language::English, "-999.0", -999.0},
};

TEST(FormatOneDecimal, RoundsOnceAndGroupsDigits) {
    for (const auto& c : kNumbers) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatOneDecimal(c.value, c.digits, c.lang), c.shown);
        // This comparison treats 0.0 and -0.0 as equal, so for -0.04 it is the text check above
        // that catches a stray minus sign.
        EXPECT_DOUBLE_EQ(roundOneDecimal(c.value, c.digits), c.number);
    }
}

TEST(FormatOneDecimal, ShowsValuesThatAreNoNumbers) {
    // Values that are not finite appear as fixed words, without grouping or decimals.
    EXPECT_EQ(formatOneDecimal(std::numeric_limits<double>::quiet_NaN(), 3, Language::English),
              "NaN");
    EXPECT_EQ(formatOneDecimal(-std::numeric_limits<double>::infinity(), 3, Language::Polish),
              "-INF");
    // NaN never equals itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(roundOneDecimal(std::numeric_limits<double>::quiet_NaN(), 3)));
    // The largest float still rounds to three digits followed by zeros.
    const std::string huge = formatOneDecimal(3.4e38, 3, Language::English);
    // The start and the end are compared, not the digits between them.
    EXPECT_TRUE(huge.starts_with("340,000,000,")) << huge;
    EXPECT_TRUE(huge.ends_with(",000.0")) << huge;
}

// One call of formatText: the values fill the items from left to right, and their types need not
// match the item letters.
struct TextCase {
    const char* format;
    std::vector<FormatArg> args;
    Language lang;
    const char* expected;
};

// An item without a value leaves nothing behind, so "IP:%i.%i" ends as "IP:.". Items the formatter
// does not support, such as %n and %p, are copied as they stand, and so is a lone % at the end.
// The language sets the decimal sign: 3.27 with %.1f is "3,3" in Polish.
const TextCase kTexts[] = {
    {"zone No:%i", {std::int64_t{3}}, Language::English, "zone No:3"},
    {"%s %i", {std::string("Zone number"), std::int64_t{4}}, Language::English, "Zone number 4"},
    {"input:%i %.1f", {std::int64_t{2}, 3.27}, Language::Polish, "input:2 3,3"},
    {"%1.1f°C", {21.46}, Language::English, "21.5°C"},
    {"grupa %c", {std::int64_t{'a' + 2}}, Language::Polish, "grupa c"},
    {"%c", {std::int64_t{0xEA}}, Language::Polish, "ę"},  // Windows-1250 character code
    {"100%% at %d", {std::int64_t{7}}, Language::English, "100% at 7"},
    {"%5i|%-4i|%03d",
     {std::int64_t{42}, std::int64_t{5}, std::int64_t{9}},
     Language::English,
     "   42|5   |009"},
    // A translation with more items than values, or of the wrong kind, shows what it can.
    {"user:%i IP:%i.%i", {std::int64_t{1}}, Language::English, "user:1 IP:."},
    {"%s and %s", {std::int64_t{5}, 2.5}, Language::English, "5 and 2.5"},
    {"%i", {std::string("text")}, Language::English, "text"},
    {"%n%p%*d", {std::int64_t{1}}, Language::English, "%n%p%*d"},
    {"trailing %", {}, Language::English, "trailing %"},
    {"%.2s", {std::string("abcdef")}, Language::English, "ab"},
};

TEST(FormatText, FillsItemsFromTypedValues) {
    for (const auto& c : kTexts) {
        // Adds the format to a failure message, since the expected text alone may not show which
        // row failed.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatText(c.format, c.args, c.lang), c.expected);
    }
}

}  // namespace
}  // namespace nerim
