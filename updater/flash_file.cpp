/*
 * Loads a firmware text into a list of lines, checks it once, then serves it line by line through
 * a cursor or as a CRC over a memory image. open() hands the text to fromText(), which still
 * returns a file with bad content, but with problem() set. The check and the CRC both walk the
 * records through forEachDataRecord(), which uses nextRecord() and so moves the same cursor and
 * counter; a caller must rewind() after computeImageCrc() before reading records.
 */
#include "updater/flash_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/crc16.h"

namespace nerim::updater {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%d": optional blanks, optional sign, digits.
std::optional<int> parseDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // The clamp at 2^31 keeps long digit strings from overflowing and still allows the lowest
        // int: "9999999999" gives 2147483647, "-9999999999" gives -2147483648.
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 31);
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return static_cast<int>(negative ? -value : std::min<long long>(value, 0x7FFFFFFF));
}

// Up to the first 4 characters as a hexadecimal number, stopping at a non-digit.
std::optional<std::uint16_t> parseCrc(std::string_view text) {
    unsigned value = 0;
    std::size_t digits = 0;
    for (; digits < 4 && digits < text.size() && hexValue(text[digits]) >= 0; ++digits) {
        value = value * 16 + static_cast<unsigned>(hexValue(text[digits]));
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeHexRecord(std::string_view line,
                                                         HexRecordError* error) {
    auto fail = [&](const char* reason) {
        if (error) {
            error->reason = reason;
        }
        return std::nullopt;
    };
    if (line.empty() || line[0] != ':') {
        return fail("brak dwukropka");
    }
    const std::string_view digits = line.substr(1);
    for (char c : digits) {
        if (hexValue(c) < 0) {
            return fail("niepoprawna cyfra szesnastkowa");
        }
    }
    // The shortest record has five bytes: count, two for the address, type and checksum. This
    // check also makes reading bytes[0] below valid.
    if (digits.size() % 2 != 0 || digits.size() < 10) {
        return fail("liczba bajtów niezgodna z długością linii");
    }
    std::vector<std::uint8_t> bytes(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] =
            static_cast<std::uint8_t>(hexValue(digits[2 * i]) * 16 + hexValue(digits[2 * i + 1]));
    }
    if (bytes[0] + 5u != bytes.size()) {
        return fail("liczba bajtów niezgodna z długością linii");
    }
    if (bytes[0] > kMaxRecordData) {
        return fail("za dużo danych w rekordzie (ponad 124 bajty)");
    }
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    // The checksum byte brings the 8-bit sum of the whole record to 0: in ":00000001FF", 1 + 0xFF
    // = 0x100, which wraps to 0.
    if (sum != 0) {
        return fail("błędna suma kontrolna rekordu");
    }
    return bytes;
}

std::unique_ptr<FlashFile> FlashFile::open(const std::string& path, std::string* whyNot) {
    auto fail = [&](std::string why) {
        if (whyNot) {
            *whyNot = std::move(why);
        }
        return nullptr;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return fail(std::strerror(errno));
    }
    // Tested before opening, because opening a pipe that has no writer would block.
    if (!S_ISREG(info.st_mode)) {
        return fail("to nie jest zwykły plik");
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFlashFileSize) {
        return fail("plik ma " + std::to_string(info.st_size) + " bajtów, więcej niż " +
                    std::to_string(kMaxFlashFileSize / (1024 * 1024)) +
                    " MB, które może mieć plik flsh");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets failbit on text, not badbit on in, so it passes here and checkRecords()
    // reports it.
    if (in.bad()) {
        return fail("błąd odczytu");
    }
    return fromText(text.str(), path);
}

std::unique_ptr<FlashFile> FlashFile::fromText(std::string_view text, std::string path) {
    std::unique_ptr<FlashFile> file(new FlashFile);
    file->path_ = std::move(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Blank lines are kept so that index + 1 is the line number shown in messages. A final
        // newline adds no extra line, since start then equals the text size.
        file->lines_.emplace_back(line);
        start = end + 1;
    }
    file->scan();
    file->checkRecords();
    file->rewind();
    return file;
}

void FlashFile::scan() {
    for (const std::string& line : lines_) {
        if (line.empty()) {
            continue;
        }
        const std::string_view rest = std::string_view(line).substr(1);
        switch (line[0]) {
            case '?':
                fileVersion_ = std::string(rest.substr(0, 10));
                hasVersion_ = true;
                break;
            case '+':
                // A number that does not parse leaves the earlier or default value in place; of
                // several valid lines the last wins.
                if (auto number = parseDecimal(rest)) {
                    productNumber_ = *number;
                }
                break;
            case '=':
                if (auto crc = parseCrc(rest)) {
                    expectedCrc_ = crc;
                }
                break;
            default:
                break;
        }
    }
}

// Only type 0 records reach visit; types 2 and 4 set the base added to later addresses, and other
// types clear it. Lines for which nextRecord() gives 0 are skipped.
template <typename Visit>
void FlashFile::forEachDataRecord(Visit visit) {
    rewind();
    std::uint32_t segmentBase = 0;
    std::uint32_t linearBase = 0;
    std::uint8_t record[kMaxRecordBytes];
    while (!atEnd()) {
        const std::size_t lineIndex = nextLine_;
        const std::size_t size = nextRecord(record, sizeof record);
        if (size == 0) {
            continue;
        }
        const std::uint8_t* data = record + 4;
        switch (record[3]) {
            case 0: {
                // Setting the top bit turns a physical address into its KSEG0 alias and leaves a
                // KSEG0 address unchanged: base 0x1D000000 plus 0x0100 gives 0x9D000100.
                const std::uint32_t address =
                    ((record[1] << 8 | record[2]) + linearBase + segmentBase) | 0x80000000u;
                visit(address, std::span<const std::uint8_t>(data, record[0]), lineIndex);
                break;
            }
            case 2:  // the bootloader takes the segment 256 times, not 16 times
                // Data bytes 0x12 0x34 give base 0x00123400. Setting one kind of base clears the
                // other, so the two never add up.
                segmentBase = record[0] >= 2 ? (data[0] << 16) + (data[1] << 8) : 0;
                linearBase = 0;
                break;
            case 4:
                linearBase = record[0] >= 2 ? (std::uint32_t{data[0]} << 24) + (data[1] << 16) : 0;
                segmentBase = 0;
                break;
            default:
                segmentBase = 0;
                linearBase = 0;
                break;
        }
    }
}

// Keeps the first problem found, in two passes: line order and record syntax, then addresses. The
// second pass needs the first, because nextRecord() skips malformed records silently.
void FlashFile::checkRecords() {
    if (std::all_of(lines_.begin(), lines_.end(), [](const std::string& l) { return l.empty(); })) {
        problem_ = "Plik flsh jest pusty";
        return;
    }
    bool extraLineSeen = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const bool isRecord = !lines_[i].empty() && lines_[i][0] == ':';
        const std::string where = "linia " + std::to_string(i + 1);
        if (!isRecord) {
            if (i == 0) {
                problem_ = "Pierwsza linia pliku flsh nie jest rekordem HEX";
                return;
            }
            // A blank line counts as an extra line too, so no record may follow one.
            extraLineSeen = true;
            continue;
        }
        if (extraLineSeen) {
            problem_ = "Rekord HEX po liniach dodatkowych pliku flsh (" + where + ")";
            return;
        }
        HexRecordError error;
        if (!decodeHexRecord(lines_[i], &error)) {
            problem_ = "Błędny rekord HEX (" + where + "): " + error.reason;
            return;
        }
    }
    bool programData = false;
    forEachDataRecord(
        [&](std::uint32_t address, std::span<const std::uint8_t> data, std::size_t line) {
            // The walk cannot be stopped from here, so records after the first problem are
            // ignored. Boot flash data is accepted but does not count as program data.
            if (!problem_.empty() || address >= kBootFlashBase) {
                return;
            }
            // Compares the offset with the room left for the record: for 16 bytes, 0x4FFFF0 is the
            // last offset that fits. The subtraction cannot wrap, as a record holds at most 124
            // data bytes.
            if (address < kFlashImageBase ||
                address - kFlashImageBase > kFlashImageSize - data.size()) {
                problem_ = "Rekord HEX poza pamięcią programu (linia " + std::to_string(line + 1) +
                           ", adres " + hex32(address) + ")";
                return;
            }
            // A record without data bytes programs nothing.
            programData = programData || !data.empty();
        });
    if (problem_.empty() && !programData) {
        problem_ = "Plik flsh nie zawiera danych dla pamięci programu";
    }
}

void FlashFile::rewind() {
    nextLine_ = 0;
    recordsRead_ = 0;
}

// A result of 0 does not mean the end, so callers must loop on atEnd(). Until then each call
// consumes one line, whatever it returns; buffer is written only when a record is returned.
std::size_t FlashFile::nextRecord(std::uint8_t* buffer, std::size_t capacity) {
    if (atEnd()) {
        return 0;
    }
    const std::string& line = lines_[nextLine_++];
    if (line.empty()) {
        return 0;
    }
    if (line[0] == '=') {
        if (auto crc = parseCrc(std::string_view(line).substr(1))) {
            expectedCrc_ = crc;
        }
        return 0;
    }
    if (line[0] != ':') {
        return 0;
    }
    const auto bytes = decodeHexRecord(line);
    if (!bytes || bytes->size() > capacity) {
        return 0;
    }
    std::copy(bytes->begin(), bytes->end(), buffer);
    ++recordsRead_;
    return bytes->size();
}

ImageCrc FlashFile::computeImageCrc() {
    // Erased flash reads as 0xFF, so gaps between records count as erased bytes. Where records
    // overlap, the later one wins.
    std::vector<std::uint8_t> image(kFlashImageSize, 0xFF);
    std::uint32_t lowest = 0xFFFFFFFF;
    std::uint32_t highestEnd = 0;
    forEachDataRecord([&](std::uint32_t address, std::span<const std::uint8_t> data, std::size_t) {
        if (address >= kBootFlashBase) {
            return;
        }
        // Checked files never get here with data outside the image; others are bounded.
        if (address < kFlashImageBase ||
            address - kFlashImageBase > kFlashImageSize - data.size()) {
            return;
        }
        highestEnd = std::max<std::uint32_t>(highestEnd, address + data.size());
        lowest = std::min(lowest, address);
        std::copy(data.begin(), data.end(), image.begin() + (address - kFlashImageBase));
    });
    ImageCrc result;
    // Still 0 when no data record fell into program flash; the result then stays all zeros and is
    // remembered all the same.
    if (highestEnd != 0) {
        // Rounds down to a multiple of 4: 0x9D000102 becomes 0x9D000100, and the bytes added in
        // front are 0xFF.
        result.start = lowest - lowest % 4;
        const std::uint32_t end =
            std::min(highestEnd + highestEnd % 4, kFlashImageBase + kFlashImageSize);
        result.length = end - result.start;
        result.crc = crc16Xmodem(image.data() + (result.start - kFlashImageBase), result.length);
    }
    lastImageCrc_ = result;
    return result;
}

}  // namespace nerim::updater
