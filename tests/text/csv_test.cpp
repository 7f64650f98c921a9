/*
 * Covers CSV in both directions: fields and rows written as text, text parsed into rows, and a
 * round trip that joins the two. Parsed rows carry the line on which they start, which runs ahead
 * of the row index once a quoted field spans lines. Input with broken quoting gives no rows and an
 * error that names a line.
 */
#include "text/csv.h"

#include <gtest/gtest.h>

namespace nerim {
namespace {

using Fields = std::vector<std::string>;

TEST(Csv, FieldsAreQuotedOnlyWhereTheyNeedIt) {
    // A comma, a quote, CR or LF brings on quoting; outer blanks and non-ASCII letters do not.
    // Inner quotes are doubled, so a lone quote becomes four: two around the field and two for the
    // quote itself.
    const struct {
        std::string field;
        std::string written;
    } cases[] = {
        {"plain", "plain"},           {"", ""},
        {"Łódź ąę", "Łódź ąę"},       {" spaces kept ", " spaces kept "},
        {"a,b", "\"a,b\""},           {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},           {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\nonly", "\"lf\nonly\""}, {"cr\ronly", "\"cr\ronly\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csvField(c.field), c.written) << c.field;
    }
    std::string row;
    appendCsvRow(row, {"1", "a,b", ""});
    appendCsvRow(row, {""});
    // The row with one empty field is a bare CR LF, and the reader turns an empty line back into
    // one empty field.
    EXPECT_EQ(row, "1,\"a,b\",\r\n\r\n");
}

TEST(Csv, ReaderTakesTheUsualVariants) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Fields> rows;
        std::vector<std::size_t> lines;
    } cases[] = {
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"CR", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"no line end at the end", "a,b\r\nc", {{"a", "b"}, {"c"}}, {1, 2}},
        {"byte order mark", "\xEF\xBB\xBFNr,Nazwa\r\n", {{"Nr", "Nazwa"}}, {1}},
        {"empty", "", {}, {}},
        {"empty line", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}, {1, 2, 3}},
        {"empty fields", ",,\r\n", {{"", "", ""}}, {1}},
        {"quoted separator", "\"a,b\",c\n", {{"a,b", "c"}}, {1}},
        {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\n", {{"say \"hi\"", ""}}, {1}},
        {"quoted line breaks",
         "\"x\r\ny\",\"p\rq\"\nnext\n",
         {{"x\r\ny", "p\rq"}, {"next"}},
         {1, 4}},
        {"mixed line ends", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}, {1, 2, 3, 4}},
        {"UTF-8 kept", "Łucja,ż\n", {{"Łucja", "ż"}}, {1}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto rows = parseCsv(c.text, &error);
        ASSERT_TRUE(rows) << c.name << ": " << error;
        // Stops here on a mismatch, because the loop below indexes the expected rows and lines by
        // the parsed count.
        ASSERT_EQ(rows->size(), c.rows.size()) << c.name;
        for (std::size_t i = 0; i < rows->size(); ++i) {
            EXPECT_EQ((*rows)[i].fields, c.rows[i]) << c.name << ", row " << i;
            EXPECT_EQ((*rows)[i].line, c.lines[i]) << c.name << ", row " << i;
        }
    }
}

TEST(Csv, BrokenQuotingIsRefusedNamingTheLine) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"a\r\nb\r\n\"open,1\r\nmore\r\n", "line 3: a quoted field is not closed"},
        {"a\nab\"c\n", "line 2: a quote inside an unquoted field"},
        {"a\r\"b\"c\r", "line 2: text after a closing quote"},
        {"\"two\nlines\"\n\"x\" y\n", "line 3: text after a closing quote"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseCsv(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Csv, WrittenRowsReadBack) {
    const std::vector<Fields> rows = {
        {"Nr", "Nazwa"}, {"1", "Nowak, \"Szef\""}, {"2", "two\r\nlines"}, {"3", ""}};
    // The reader has to drop the mark again, or the first field would not equal "Nr".
    std::string text(kUtf8ByteOrderMark);
    for (const auto& r : rows) {
        appendCsvRow(text, r);
    }
    // A caller that does not want the error text may pass null.
    const auto back = parseCsv(text, nullptr);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ((*back)[i].fields, rows[i]);
    }
    EXPECT_EQ((*back)[3].line, 5u);
}

}  // namespace
}  // namespace nerim
