/*
 * Checks the conversions between UTF-8 and code page 1250 and where fieldText ends a field.
 */
#include "common/cp1250.h"

#include <gtest/gtest.h>

namespace nerim {
namespace {

TEST(Cp1250, PolishLettersBothWays) {
    const std::string utf8 = "Zażółć gęślą jaźń ŁÓDŹ";
    const std::string cp = utf8ToCp1250(utf8);
    // D is written \x44 because a hex escape takes in every hex digit after it: \xD3D would be one
    // escape.
    EXPECT_EQ(cp, "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1 \xA3\xD3\x44\x8F");
    EXPECT_EQ(cp1250ToUtf8(cp), utf8);
}

TEST(Cp1250, UnmappableAndInvalidBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToCp1250("€ ß Ω 漢"), "\x80 \xDF ? ?");
    EXPECT_EQ(utf8ToCp1250("a\xC3"), "a?");         // truncated sequence
    EXPECT_EQ(utf8ToCp1250("\xFF\xC3xb"), "??xb");  // stray lead bytes
    EXPECT_EQ(cp1250ToUtf8("\x98"), "?");           // undefined in the code page
}

TEST(Cp1250, FieldTextStopsAtNulOrWidth) {
    // The explicit length carries the text past the NUL.
    EXPECT_EQ(fieldText(std::string_view("ab\0cd", 5)), "ab");
    EXPECT_EQ(fieldText("abcd"), "abcd");
}

}  // namespace
}  // namespace nerim
