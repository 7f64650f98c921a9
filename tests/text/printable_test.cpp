#include "text/printable.h"

#include <gtest/gtest.h>

namespace nerim {
namespace {

TEST(PrintableText, ShowsWhatATerminalWouldActOnAsBytes) {
    const struct {
        std::string_view in;
        bool keepLines;
        std::string_view out;
    } cases[] = {
        {"NRM0001A2B3C4D5E", false, "NRM0001A2B3C4D5E"},
        {"Łódź żółw", false, "Łódź żółw"},
        {"\x1B]0;owned\x07title", false, "\\x1B]0;owned\\x07title"},
        {"red\x1B[31m", false, "red\\x1B[31m"},
        {std::string_view("a\0b", 3), false, "a\\x00b"},
        {"del\x7F", false, "del\\x7F"},
        {"two\nlines\tand\r", false, "two\\x0Alines\\x09and\\x0D"},
        {"two\nlines\tand\r", true, "two\nlines\tand\\x0D"},
        // A C1 control in UTF-8 and as a raw byte: both act as CSI on some terminals.
        {"\xC2\x9B"
         "2J",
         false, "\\xC2\\x9B2J"},
        {"\x9B"
         "2J",
         false, "\\x9B2J"},
        // CP1250 bytes, overlong forms, surrogates and cut sequences are not UTF-8.
        {"Pi\xB9tek", false, "Pi\\xB9tek"},
        {"\xC0\xAF", false, "\\xC0\\xAF"},
        {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"},
        {"cut \xC5", false, "cut \\xC5"},
        {"\xF0\x9F\x94\x94", false, "\xF0\x9F\x94\x94"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printableText(c.in, c.keepLines), c.out) << c.out;
        EXPECT_EQ(isPrintableText(c.in), c.in == c.out && !c.keepLines) << c.out;
    }
}

}  // namespace
}  // namespace nerim
