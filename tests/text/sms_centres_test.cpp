/*
 * Checks a list of SMS centres kept as text, where # ends the number and each name after it.
 * Parsing turns the lines into items to choose from, so the number of items and of lines can
 * differ. Further tests load the list found by default and a file that does not exist.
 */
#include "text/sms_centres.h"

#include <gtest/gtest.h>

#include "text/paths.h"

namespace nerim {
namespace {

TEST(SmsCentres, Parsing) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
        std::vector<std::string> numbers;  // the field after choosing each item
        // Lines are counted, not items: "+48601#Plus#Plush#" is one line with two items that share
        // a number, and "+48601#" is one line with none.
        std::size_t lines;
    };
    // Text after the last # is not a name, so "tail" gives no item. Bytes such as \xe6 and \xbf
    // come out as the UTF-8 letters ć and ż.
    const Case cases[] = {
        {"one name per line",
         "#none#\n+48601#Plus#\n+48501#Orange#\n",
         {"none", "Plus", "Orange"},
         {"", "+48601", "+48501"},
         3},
        {"last line without a line break",
         "#none#\n+48601#Plus#\n+48790#Play#",
         {"none", "Plus", "Play"},
         {"", "+48601", "+48790"},
         3},
        {"CR LF line ends", "#none#\r\n+48601#Plus#\r\n", {"none", "Plus"}, {"", "+48601"}, 2},
        {"two names on a line",
         "#none#\n+48601#Plus#Plush#\n",
         {"none", "Plus", "Plush"},
         {"", "+48601", "+48601"},
         2},
        {"a line without a name",
         "#none#\n+48601#\n+48501#Orange#\n",
         {"none", "Orange"},
         {"", "+48501"},
         3},
        {"text after the last #", "#none#\n+48601#Plus#tail", {"none", "Plus"}, {"", "+48601"}, 2},
        {"8-bit names",
         "#brak#\n+48600#Sie\xe6 \xbf\xf3\xb3ta#\n",
         {"brak", "Sieć żółta"},
         {"", "+48600"},
         2},
        {"empty file", "", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SmsCentres centres = parseSmsCentres(c.text);
        // Guards the indexing below, which takes its bounds from the expected names.
        ASSERT_EQ(centres.items.size(), c.names.size());
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            EXPECT_EQ(centres.items[k].name, c.names[k]);
            EXPECT_EQ(centres.numberForItem(k), c.numbers[k]);
        }
        EXPECT_EQ(centres.lineCount, c.lines);
        // A line without a name keeps its entry here too.
        EXPECT_EQ(centres.lineNumbers.size(), c.lines);
    }
}

TEST(SmsCentres, ShippedListNamesThePolishOperators) {
    const SmsCentresLoad load = loadSmsCentres();
    ASSERT_TRUE(load.ok) << load.detail;
    const auto& items = load.centres.items;
    // The four operators below and the first item, which has no number.
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(load.centres.numberForItem(0), "");
    for (const char* name : {"Plus", "Orange", "T-Mobile", "Play"}) {
        // Searching by name leaves the order of the operators in the file free.
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&](const SmsCentreItem& i) { return i.name == name; });
        ASSERT_NE(it, items.end()) << name;
        EXPECT_TRUE(it->number.starts_with("+48")) << name;
        // "+48" and nine more characters.
        EXPECT_EQ(it->number.size(), 12u) << name;
    }
}

TEST(SmsCentres, MissingFileLeavesTheListEmpty) {
    // The explicit path takes the place of the default one, so the result does not depend on the
    // shipped file.
    const SmsCentresLoad load = loadSmsCentres("/nonexistent/smscenter.txt");
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.messageKey, "IDS_229");
    EXPECT_EQ(load.statusKey, "IDS_636");
    EXPECT_TRUE(load.centres.items.empty());
}

}  // namespace
}  // namespace nerim
