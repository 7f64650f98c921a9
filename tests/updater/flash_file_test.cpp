/*
 * Checks how FlashFile reads a firmware text made of Intel HEX records followed by extra lines for
 * version, product and CRC. The tests build that text with join and hexRecord and pass it to
 * fromText, or write it to a temporary folder and call open. A path that cannot be opened gives a
 * false result and a reason, while bad content still gives an object, whose problem() holds the
 * message. The CRC tests first assert that problem() is empty, then compare the image range and
 * CRC with values worked out from the same bytes.
 */
#include "updater/flash_file.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/crc16.h"
#include "test_support.h"

namespace nerim::updater {
namespace {

using test::hexRecord;
using testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Ends each line with CR LF, the last one too, so the parser has to drop the CR before it reads a
// value. An empty list gives an empty text.
std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l + "\r\n";
    }
    return text;
}

// A type 4 record sets the upper 16 address bits: 1D 00 gives base 0x1D000000, which the file
// reports as 0x9D000000.
const std::string kLinear1D = hexRecord(4, 0, {0x1D, 0x00});
const std::string kEof = ":00000001FF";

// Steps by 7 modulo 256, so neighbouring bytes differ and swapped or shifted data shows up in the
// CRC.
Bytes pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return b;
}

// When a kind of line repeats, the later one wins. A space after the plus sign is skipped, and
// just the first four digits after the equals sign count, so BEEF77 gives 0xBEEF. The line count
// includes the end record and the remark.
TEST(FlashFile, TakesTheExtraLinesLastOneCounting) {
    const auto file = FlashFile::fromText(
        join({kLinear1D, hexRecord(0, 0, pattern(16, 1)), kEof, "?1.0", "?2.15-beta-long", "+3",
              "+ 5", "=12ab", "=BEEF77", "# a remark"}));
    EXPECT_EQ(file->fileVersion(), "2.15-beta-");  // up to 10 characters
    EXPECT_TRUE(file->hasVersion());
    EXPECT_EQ(file->productNumber(), 5);
    EXPECT_EQ(file->expectedCrc(), 0xBEEF);
    EXPECT_EQ(file->lineCount(), 10);
    EXPECT_EQ(file->problem(), "");
}

// A missing product line means product 1, whereas a missing CRC line stays distinguishable from a
// CRC of zero.
TEST(FlashFile, DefaultsWithoutExtraLines) {
    const auto file = FlashFile::fromText(join({kLinear1D, hexRecord(0, 0, {1, 2, 3, 4})}));
    EXPECT_EQ(file->fileVersion(), "unknown");
    EXPECT_FALSE(file->hasVersion());
    EXPECT_EQ(file->productNumber(), 1);
    EXPECT_EQ(file->expectedCrc(), std::nullopt);
}

// A record comes back in binary as count, two address bytes, type, data and checksum, so two data
// bytes make 1 + 2 + 1 + 2 + 1 = 7. Zero is returned for an extra line as well as at the end, so a
// single zero does not tell a caller that the file is finished.
TEST(FlashFile, NextRecordGivesRecordBytesAndSkipsOtherLines) {
    const auto file =
        FlashFile::fromText(join({kLinear1D, hexRecord(0, 0x10, {0xAA, 0xBB}), "?v", "=0042"}));
    std::uint8_t buffer[kMaxRecordBytes];
    EXPECT_EQ(file->nextRecord(buffer, sizeof buffer), 7u);
    // The sum 0x02 + 0x04 + 0x1D is 0x23, and its negative in one byte is 0xDD.
    EXPECT_EQ(Bytes(buffer, buffer + 7), (Bytes{2, 0x00, 0x00, 4, 0x1D, 0x00, 0xDD}));
    EXPECT_EQ(file->nextRecord(buffer, sizeof buffer), 7u);
    EXPECT_EQ(file->nextRecord(buffer, sizeof buffer), 0u);  // "?"
    EXPECT_EQ(file->nextRecord(buffer, sizeof buffer), 0u);  // "="
    EXPECT_EQ(file->nextRecord(buffer, sizeof buffer), 0u);  // the end
    EXPECT_EQ(file->recordsRead(), 2);
    // Rewinding resets both the position and the record count, so a second pass starts from the
    // first record again.
    file->rewind();
    EXPECT_EQ(file->recordsRead(), 0);
    EXPECT_EQ(file->nextRecord(buffer, sizeof buffer), 7u);
}

// The 32 bytes are split over two records to show that the CRC runs across record borders. The
// record at 0x1FC00000 is accepted but changes neither length nor CRC.
TEST(FlashFile, ImageStartsAtProgramFlashAndLeavesBootFlashOut) {
    const Bytes data = pattern(32, 9);
    const Bytes boot = pattern(16, 77);
    const auto file = FlashFile::fromText(
        join({kLinear1D, hexRecord(0, 0, Bytes(data.begin(), data.begin() + 16)),
              hexRecord(0, 16, Bytes(data.begin() + 16, data.end())), hexRecord(4, 0, {0x1F, 0xC0}),
              hexRecord(0, 0, boot), kEof, "?1"}));
    ASSERT_EQ(file->problem(), "");
    const ImageCrc crc = file->computeImageCrc();
    EXPECT_EQ(crc.start, 0x9D000000u);
    EXPECT_EQ(crc.length, 32u);
    EXPECT_EQ(crc.crc, crc16Xmodem(data.data(), data.size()));
}

// With a remainder of 2, adding the remainder and rounding up to a multiple of 4 give the same
// end, 0x18, so this case does not tell the two rules apart.
TEST(FlashFile, LinearBaseRecordPlacesDataAndTheRangeIsRoundedAsTheBootloaderWants) {
    // 1D 00 and address 0x0010: image offset 0x10; 6 bytes end at 0x16, and 0x16 mod 4 = 2
    // more bytes make the range.
    const Bytes data = pattern(6, 3);
    const auto file = FlashFile::fromText(join({kLinear1D, hexRecord(0, 0x0010, data), "?1"}));
    ASSERT_EQ(file->problem(), "");
    const ImageCrc crc = file->computeImageCrc();
    EXPECT_EQ(crc.start, 0x9D000010u);
    EXPECT_EQ(crc.length, 8u);
    Bytes expected = data;
    // The two bytes that no record supplies enter the CRC as 0xFF, the value of erased flash.
    expected.insert(expected.end(), {0xFF, 0xFF});
    EXPECT_EQ(crc.crc, crc16Xmodem(expected.data(), expected.size()));
    EXPECT_EQ(file->lastImageCrc()->crc, crc.crc);
}

// Each text has one defect, and the expected message is matched as a substring, so a case can pin
// the line number or address without the full wording.
TEST(FlashFile, RefusesMalformedAndMisplacedRecordsNamingTheLine) {
    const std::string good = hexRecord(0, 0, {1, 2, 3, 4});
    std::string badDigit = good;
    // Index 5 is the third address digit, after the colon and the two count digits.
    badDigit[5] = 'G';
    std::string badSum = good;
    // Picks a digit that differs from the present one, so the checksum is wrong whatever the right
    // one was.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    // The checksum fits these bytes (05 + 01 + 02 + 03 + 04 = 0x0F, negated 0xF1), so the count is
    // the sole defect.
    const std::string shortCount = ":0500000001020304F1";  // says 5, holds 4
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    };
    // The accepted image range runs from 0x9D000000 up to, but not including, 0x9D500000. Four
    // bytes at 0x9D4FFFFE start inside it and end at 0x9D500002, so the whole record is refused.
    const Case cases[] = {
        {{kLinear1D, badDigit}, "linia 2): niepoprawna cyfra szesnastkowa"},
        {{kLinear1D, good + "0"}, "linia 2): liczba bajtów niezgodna z długością linii"},
        {{kLinear1D, shortCount}, "linia 2): liczba bajtów niezgodna z długością linii"},
        {{kLinear1D, badSum}, "linia 2): błędna suma kontrolna rekordu"},
        {{kLinear1D, hexRecord(0, 0, Bytes(125, 0))}, "ponad 124 bajty"},
        {{"?1", kLinear1D, good}, "Pierwsza linia pliku flsh nie jest rekordem HEX"},
        {{kLinear1D, "", good}, "po liniach dodatkowych pliku flsh (linia 3)"},
        // below the image, at its end, and across its end
        {{hexRecord(4, 0, {0x1C, 0xFF}), good}, "linia 2, adres 0x9CFF0000"},
        {{hexRecord(4, 0, {0x1D, 0x50}), good}, "adres 0x9D500000"},
        {{hexRecord(4, 0, {0x1D, 0x4F}), hexRecord(0, 0xFFFE, {1, 2, 3, 4})}, "adres 0x9D4FFFFE"},
        // the segment counts 256-fold: 12 34 gives 0x123400, not 0x12340
        {{hexRecord(2, 0, {0x12, 0x34}), good}, "adres 0x80123400"},
        // boot flash only
        {{hexRecord(4, 0, {0x1F, 0xC0}), good}, "nie zawiera danych dla pamięci programu"},
        {{kLinear1D, kEof}, "nie zawiera danych dla pamięci programu"},
        // program records, but none with a byte to program
        {{kLinear1D, hexRecord(0, 0, {}), hexRecord(0, 0x10, {}), "=0000"},
         "nie zawiera danych dla pamięci programu"},
        {{}, "Pierwsza linia"},
    };
    for (const auto& c : cases) {
        auto lines = c.lines;
        // A version line is added to every case so that its absence cannot be the problem
        // reported. It also means that the empty case starts with this line, and is therefore
        // refused for its first line and not as an empty file.
        lines.push_back("?1");
        const auto file = FlashFile::fromText(join(lines));
        EXPECT_THAT(file->problem(), HasSubstr(c.message)) << join(lines);
    }
}

TEST(FlashFile, OpenReadsFromDiskAndRefusesWhatIsNoFile) {
    test::TempDir dir;
    const std::string path = dir.file("fw.flsh");
    test::writeFile(path, join({kLinear1D, hexRecord(0, 0, {1, 2, 3, 4}), "?3.1", "+5"}));
    const auto file = FlashFile::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path(), path);
    EXPECT_EQ(file->fileVersion(), "3.1");
    EXPECT_EQ(file->productNumber(), 5);
    // A record without bytes beside one with bytes is harmless.
    EXPECT_EQ(
        FlashFile::fromText(join({kLinear1D, hexRecord(0, 0, {}), hexRecord(0, 4, {9}), "?1"}))
            ->problem(),
        "");
}

// The reason is written through the optional second argument and comes from the system or from the
// file's own checks.
TEST(FlashFile, SaysWhyAFileCannotBeOpened) {
    test::TempDir dir;
    const std::string big = dir.file("big.flsh");
    test::writeFile(big, join({kLinear1D, hexRecord(0, 0, {1, 2, 3, 4}), "?1"}));
    // Growing the file with truncate sets its size without writing 64 MB. The limit is inclusive:
    // 67108864 bytes open, one more does not.
    ASSERT_EQ(::truncate(big.c_str(), kMaxFlashFileSize + 1), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.file("missing.flsh"), "No such file or directory"},
        {dir.path(), "to nie jest zwykły plik"},
        {big, "plik ma 67108865 bajtów, więcej niż 64 MB, które może mieć plik flsh"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(FlashFile::open(c.path, &why)) << c.path;
        EXPECT_EQ(why, c.reason) << c.path;
    }
    // The same size is still taken.
    ASSERT_EQ(::truncate(big.c_str(), kMaxFlashFileSize), 0);
    EXPECT_TRUE(FlashFile::open(big));
}

// Line ends alone count as no content, so these texts get the message for an empty file and not
// the one about the first line.
TEST(FlashFile, EmptyOrBlankFileIsCalledEmpty) {
    for (const char* text : {"", "\n", "\r\n\r\n"}) {
        EXPECT_EQ(FlashFile::fromText(text)->problem(), "Plik flsh jest pusty") << text;
    }
}

}  // namespace
}  // namespace nerim::updater
